// The upload against the real korvel-server over loopback: the posted text, what a failed
// upload keeps, and the start-up resend of every pending document, oldest first, each stored
// once.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/curl/curl_http_client.h"
#include "platform/files.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "server/database_probe.h"
#include "server/server_harness.h"
#include "stats_world.h"

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;
using server::testing::DatabaseProbe;
using server::testing::ServerProcess;

// A document in the recorder's text form, told apart by its marker id.
std::string statsDocument(const std::string& markerId, const std::string& status = "31") {
    // Only the two arguments vary, so stored rows can be compared with this text exactly. Dates
    // and times are unpadded, and the duration agrees with them: 9h5m7 to 9h6m22 is 75 s, written
    // 1m15.
    return "{\"applicationID\":\"device-42\", \"applicationName\":\"korvel-demo\", "
           "\"applicationVersion\":\"0.1.0\", \"channel\":\"demo\", \"deviceOsFamily\":\"Linux\", "
           "\"deviceOsVersion\":\"Linux 6.1\", \"language\":\"French\", \"localisation\":\"0\", "
           "\"clickOnShowHideMarker\":\"0\", \"marker\":{\"marker_ID\":\"" +
           markerId +
           "\", \"markerFoundDate\":{\"date\":\"2023-7-4\", \"time\":\"9h5m7\"}, "
           "\"markerClosedDate\":{\"date\":\"2023-7-4\", \"time\":\"9h6m22\"}, "
           "\"markerClosedStatus\":\"" +
           status +
           "\", \"orientation\":\"21\", \"durationOnMarker\":\"1m15\", \"contents\":[ "
           "{\"id\":\"1002\", \"isPlayed\":1, \"isPaused\":1, \"isMuted\":0, \"isFullscreen\":1, "
           "\"orientation\":21, \"eventDuration\":\"0m42\"} ]}}";
}

// One run of the application: a recorder on the shared data folder, posting over real HTTP.
struct AppRun {
    // The body runs after all the members are built, so http is ready when it is connected.
    AppRun(const fs::path& data, const std::string& baseUrl) : w(data) { w.connect(http, baseUrl); }
    StatsWorld w;
    PngJpegImageCodec codec;
    // Built from w's queue and from codec, so it must stay declared after both.
    CurlHttpClient http{w.world().mainThreadQueue(), codec};
};

// Keeps the data folder and the database outside any AppRun, so destroying one run and making
// another acts as the next start of the application on the same files.
class Upload : public ::testing::Test {
  protected:
    Upload() {
        fs::create_directories(content_);
        fs::create_directories(data_);
        startServer();
    }
    // The new process is created before the assignment drops the old object, so a test that needs
    // the old server gone first calls reset() or stop() itself.
    void startServer() { server_ = std::make_unique<ServerProcess>(content_, dbFile_); }
    // The address is copied into the run here; a run made before startServer() does not learn the
    // new one.
    std::unique_ptr<AppRun> newRun() { return std::make_unique<AppRun>(data_, server_->baseUrl()); }
    // Sorted by id so that tests can check the order of arrival along with the text.
    std::vector<std::string> stored() {
        return DatabaseProbe(dbFile_).texts("SELECT document FROM stats_documents ORDER BY id");
    }
    fs::path statsFolder() const { return data_ / "stats"; }
    std::vector<std::string> remainingFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(statsFolder()))
            names.push_back(entry.path().filename().string());
        // directory_iterator promises no order, and the tests compare with fixed lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Tests read the database and the folder right after this, so they rely on started() turning
    // true only once the start-up resend has ended, delivered or not.
    static bool started(AppRun& run) {
        return run.w.test().stepUntilReported([&] { return run.w.recorder().started(); });
    }
    // A marker with a played video, saved once, then closed by the user.
    static void visitAndClose(AppRun& run, const std::string& markerId) {
        // A failed ASSERT below leaves only this helper; the calling test goes on.
        StatsWorld& w = run.w;
        ASSERT_TRUE(started(run));
        w.findMarker(markerId);
        w.addContent("1002");
        w.loaded("1002");
        w.contentEvent("1002", 1);
        // Six seconds are 24 frames of 0.25 s, enough for the recorder to save while the marker is
        // still open, as the next line checks.
        w.test().stepFor(6);
        ASSERT_TRUE(fs::exists(w.statsFile()));
        w.closeMarker(false);
    }
    // The record is dropped after a failed closing upload too, so true means the attempt is over,
    // not that the document was delivered.
    static bool sent(AppRun& run) {
        return run.w.test().stepUntilReported([&] { return !run.w.recorder().markerStats; });
    }

    TempFolder dir_;
    fs::path content_ = dir_ / "content";
    fs::path data_ = dir_ / "data";
    fs::path dbFile_ = dir_ / "korvel.db";
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(Upload, TheClosingUploadPostsTheFinalFileByteForByteAndDeletesIt) {
    auto run = newRun();
    visitAndClose(*run, "102");
    std::string final;
    // The closing text is on disk only from the final save until the answer deletes the file.
    // Reading it on each check catches it in between, and final keeps the text that matched.
    ASSERT_TRUE(run->w.test().stepUntil(
        [&] {
            final = run->w.statsText();
            return final.find("\"markerClosedStatus\":\"30\"") != std::string::npos;
        },
        10));
    ASSERT_TRUE(sent(*run));
    EXPECT_TRUE(run->w.test().log().contains("##### Send stat complete!"));
    EXPECT_EQ(stored(), std::vector<std::string>{final});
    EXPECT_FALSE(fs::exists(run->w.statsFile()));
}

TEST_F(Upload, AFailedUploadKeepsTheFileForTheNextStart) {
    const struct {
        const char* name;
        bool stopServer;  // else the server answers 500
    } cases[] = {{"server down", true}, {"server refuses", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture, so each gets an empty folder and its own database,
        // "down.db" or "refusing.db". With a shared database, the row stored in the first case
        // would also appear in the second.
        removeTree(statsFolder());
        server_.reset();
        dbFile_ = dir_ / (std::string(c.stopServer ? "down" : "refusing") + ".db");
        startServer();
        std::string kept;
        {
            // Made while the server is up and before the failure is set, so the run has a valid
            // address and it is the closing upload that fails.
            auto run = newRun();
            if (c.stopServer)
                server_->stop();
            else
                DatabaseProbe(dbFile_).execute(
                    "CREATE TRIGGER refuse BEFORE INSERT ON stats_documents"
                    " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
            visitAndClose(*run, "102");
            ASSERT_TRUE(sent(*run));
            // Exactly one error shows that the failed upload was not tried again during this run.
            EXPECT_EQ(run->w.test().log().count(log::Level::Error), 1u);
            kept = run->w.statsText();
            EXPECT_NE(kept.find("\"markerClosedStatus\":\"30\""), std::string::npos);
        }
        if (c.stopServer)
            startServer();
        else
            DatabaseProbe(dbFile_).execute("DROP TRIGGER refuse");
        auto next = newRun();
        ASSERT_TRUE(started(*next));
        // The resent text must equal what the first run left on disk, closing status included.
        EXPECT_EQ(stored(), std::vector<std::string>{kept});
        EXPECT_TRUE(remainingFiles().empty());
    }
}

TEST_F(Upload, TheNextStartSendsEveryPendingDocumentOldestFirstAndEachOnce) {
    fs::create_directories(statsFolder());
    // The good documents are written in the order they should arrive, a to d. Sorting by name
    // would give another order: "oldStats.json" first, and "pendingStats-12.json" before
    // "pendingStats-3.json".
    writeFileAtomic(statsFolder() / "pendingStats-3.json", statsDocument("a"));
    writeFileAtomic(statsFolder() / "pendingStats-12.json", statsDocument("b"));
    // Written between b and c, so the arrival of c and d shows that a damaged document does not
    // hold back later ones.
    writeFileAtomic(statsFolder() / "pendingStats-5.json", "{\"marker\":");
    writeFileAtomic(statsFolder() / "oldStats.json", statsDocument("c"));
    writeFileAtomic(statsFolder() / "stats.json", statsDocument("d"));
    writeFileAtomic(statsFolder() / ".stats.json.tmp-Ab12Cd", "{\"applicationID\":\"dev");
    {
        auto run = newRun();
        ASSERT_TRUE(started(*run));
        EXPECT_TRUE(
            run->w.test().log().contains(log::Level::Error, "Not a statistics document, kept"));
    }
    const std::vector<std::string> expected = {statsDocument("a"), statsDocument("b"),
                                               statsDocument("c"), statsDocument("d")};
    EXPECT_EQ(stored(), expected);
    // The damaged file is kept, unsent; the torn temporary file of a killed write is gone.
    EXPECT_EQ(remainingFiles(), std::vector<std::string>{"pendingStats-5.json"});

    // A document sent once already (its deletion lost in a crash) is stored once.
    writeFileAtomic(statsFolder() / "pendingStats-20.json", statsDocument("b"));
    // The new file repeats b's text. The table stays as it was and the file still goes, so a
    // duplicate counts as delivered.
    auto again = newRun();
    ASSERT_TRUE(started(*again));
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(remainingFiles(), std::vector<std::string>{"pendingStats-5.json"});
}

TEST_F(Upload, AnUnreachableServerAtStartKeepsEveryDocument) {
    fs::create_directories(statsFolder());
    writeFileAtomic(statsFolder() / "oldStats.json", statsDocument("c"));
    writeFileAtomic(statsFolder() / "stats.json", statsDocument("d"));
    server_->stop();
    {
        auto run = newRun();
        ASSERT_TRUE(started(*run));
        EXPECT_TRUE(run->w.test().log().contains("2 documents kept for the next start"));
    }
    // "stats.json" was moved aside under a pending name, which leaves its own name free for new
    // saves.
    EXPECT_EQ(remainingFiles(), (std::vector<std::string>{"oldStats.json", "pendingStats-1.json"}));
    startServer();
    auto next = newRun();
    ASSERT_TRUE(started(*next));
    // Here "oldStats.json" goes before a pending file, while in the test above it came after them,
    // so the order cannot rest on the kind of name.
    EXPECT_EQ(stored(), (std::vector<std::string>{statsDocument("c"), statsDocument("d")}));
    EXPECT_TRUE(remainingFiles().empty());
}

TEST_F(Upload, AFailedClosingUploadIsSentBeforeTheLaterMarkersDocument) {
    std::string first;
    std::string second;
    {
        auto run = newRun();
        server_->stop();
        visitAndClose(*run, "102");
        ASSERT_TRUE(sent(*run));
        // Read before the next marker is found, while "stats.json" still holds marker 102.
        first = run->w.statsText();
        // The next marker's saves go to a fresh "stats.json".
        run->w.findMarker("103");
        run->w.addContent("1004");
        run->w.test().stepFor(6);
        // The run ends with marker 103 still open, so the next start finds this periodic save. The
        // last comparison also needs the run's destruction to leave the file unchanged.
        second = run->w.statsText();
        ASSERT_NE(second.find("\"marker_ID\":\"103\""), std::string::npos);
    }
    startServer();
    auto next = newRun();
    ASSERT_TRUE(started(*next));
    EXPECT_EQ(stored(), (std::vector<std::string>{first, second}));
}

}  // namespace
}  // namespace korvel::testing
