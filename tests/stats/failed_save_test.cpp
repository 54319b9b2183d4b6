// A statistics folder that stops taking writes mid-session: turned read-only, or its disk full.
// The final save that fails is reported as an error, nothing is sent from memory while an older
// save of the same visit is still on disk, and the document is written once the folder takes
// writes again, in place of that older save.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/curl/curl_http_client.h"
#include "platform/files.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "stats_world.h"
#include "support/test_http_server.h"

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;

enum class Fault { ReadOnly, DiskFull };

// A small file system of its own for the statistics folder, so that it can be made read-only or
// filled up. Where the test may not mount one, a folder without write permission stands in for
// the read-only case (only for a user that permissions bind).
class FaultyFolder {
  public:
    explicit FaultyFolder(fs::path path) : path_(std::move(path)) {
        fs::create_directories(path_);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, kOptions) == 0;
    }
    ~FaultyFolder() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
        else
            fs::permissions(path_, fs::perms::owner_all);
    }
    bool canInject(Fault fault) const {
        return mounted_ || (fault == Fault::ReadOnly && ::geteuid() != 0);
    }
    void inject(Fault fault) {
        if (fault == Fault::DiskFull) {
            const int fd = ::open((path_ / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            const std::vector<char> block(4096, 'x');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            EXPECT_EQ(errno, ENOSPC);
            ::close(fd);
        } else if (mounted_) {
            ASSERT_EQ(::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, kOptions), 0)
                << std::strerror(errno);
        } else {
            fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec);
        }
    }
    void repair(Fault fault) {
        if (fault == Fault::DiskFull)
            fs::remove(path_ / "filler");
        else if (mounted_)
            ASSERT_EQ(::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT, kOptions), 0);
        else
            fs::permissions(path_, fs::perms::owner_all);
    }

  private:
    static constexpr const char* kOptions = "size=256k,mode=0700";
    fs::path path_;
    bool mounted_ = false;
};

TEST(FailedSave, AFinalSaveThatFailsIsNotSentAndIsWrittenOnceTheFolderRecovers) {
    for (const Fault fault : {Fault::ReadOnly, Fault::DiskFull}) {
        SCOPED_TRACE(fault == Fault::ReadOnly ? "read-only" : "disk full");
        TempFolder dir;
        FaultyFolder folder(dir.path() / "data/stats");
        if (!folder.canInject(fault)) {
            ADD_FAILURE() << "cannot mount a small file system here";
            continue;
        }
        TestHttpServer server;
        server.setResponse("POST", "/index.php?WSC/send_json_stats",
                           {200, "{\"stored\":true}", "application/json"});
        StatsWorld w(dir.path() / "data");
        PngJpegImageCodec codec;
        CurlHttpClient http(w.world().mainThreadQueue(), codec);
        w.connect(http, server.baseUrl());
        ASSERT_TRUE(w.test().stepUntilReported([&] { return w.recorder().started(); }));
        w.findMarker("102");
        w.addContent("1002");
        w.test().stepFor(6);
        const std::string periodic = w.statsText();
        ASSERT_NE(periodic.find("\"markerClosedStatus\":\"31\""), std::string::npos);

        folder.inject(fault);
        w.contentEvent("1002", 1);
        w.closeMarker(false);
        ASSERT_TRUE(w.test().stepUntilReported([&] { return !w.recorder().markerStats; }));
        w.test().step(4);
        EXPECT_EQ(server.requestCount(), 0u);
        EXPECT_TRUE(w.test().log().contains(log::Level::Error, "102 not saved"))
            << w.test().log().text();
        EXPECT_FALSE(w.test().log().contains("##### Send stat complete!"));
        EXPECT_EQ(w.statsText(), periodic);
        EXPECT_EQ(w.recorder().folder().unsavedCount(), 1u);

        folder.repair(fault);
        w.findMarker("103");
        EXPECT_EQ(w.recorder().folder().unsavedCount(), 0u);
        const auto pending = w.recorder().folder().pendingFiles();
        ASSERT_EQ(pending.size(), 1u);
        const std::string kept = readFileText(pending[0]).value_or("");
        EXPECT_NE(kept.find("\"marker_ID\":\"102\""), std::string::npos) << kept;
        EXPECT_NE(kept.find("\"markerClosedStatus\":\"30\""), std::string::npos) << kept;
        EXPECT_NE(kept.find("\"isPlayed\":1"), std::string::npos) << kept;

        // The next marker saves and sends as usual; the kept document waits for the next start.
        w.addContent("1004");
        w.test().stepFor(2);
        w.closeMarker(false);
        ASSERT_TRUE(w.test().stepUntilReported([&] { return !w.recorder().markerStats; }));
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_NE(server.requests()[0].part("json_stats")->content.find("\"103\""),
                  std::string::npos);
        EXPECT_EQ(w.recorder().folder().pendingFiles(), pending);
    }
}

}  // namespace
}  // namespace korvel::testing
