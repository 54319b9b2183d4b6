// Static media: content types, byte ranges for streaming, and no way out of the media folder.
#include <filesystem>
#include <string>

#include "sample_server.h"

namespace korvel::server::testing {
namespace {

namespace fs = std::filesystem;

class Media : public SampleServerTest {};

TEST_F(Media, FilesAreServedWholeWithTheirContentType) {
    const std::pair<const char*, const char*> cases[] = {
        {"posters/demo-image.png", "image/png"},
        {"video/demo.mp4", "video/mp4"},
        {"video/demo_chroma.mp4", "video/mp4"},
        {"audio/demo.mp3", "audio/mpeg"},
        {"models/totem.glb", "model/gltf-binary"},
        {"models/totem.fbx", "application/octet-stream"},
        {"vcards/elodie-dupre.vcf", "text/vcard; charset=utf-8"},
        {"slideshow/diaporama.zip", "application/zip"},
        {"game/reglement.html", "text/html; charset=utf-8"},
    };
    for (const auto& [path, type] : cases) {
        SCOPED_TRACE(path);
        const HttpAnswer answer = http_.get(url(std::string("media/") + path));
        // ASSERT ends the test at the first file that is not served, since its headers and body
        // would say nothing useful.
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(answer.header("content-type"), type);
        EXPECT_EQ(answer.header("accept-ranges"), "bytes");
        EXPECT_EQ(answer.body, readFile(sampleContent() / "media" / path));
    }
}

// For a 206, first and length also determine the expected Content-Range. For a 200 they cover the
// whole file.
struct RangeCase {
    std::string range;
    long status;
    std::uint64_t first;  // of the expected part
    std::uint64_t length;
};

TEST_F(Media, RangeRequestsAnswerTheClampedPart) {
    const std::string video = readFile(sampleContent() / "media" / "video" / "demo.mp4");
    const std::uint64_t size = video.size();
    // The table subtracts up to 100 from an unsigned size, which would wrap around for a tiny
    // file.
    ASSERT_GT(size, 1000u);
    // For a size of 5000, "bytes=-50" means the last 50 bytes, 4950 to 4999. A suffix longer than
    // the file is cut to the whole file yet remains a 206, and an end past the file is cut to
    // 4999.
    const RangeCase cases[] = {
        {"bytes=0-9", 206, 0, 10},
        {"bytes=100-", 206, 100, size - 100},
        {"bytes=-50", 206, size - 50, 50},
        {"bytes=-" + std::to_string(size + 10), 206, 0, size},
        {"bytes=" + std::to_string(size - 10) + "-" + std::to_string(size + 500), 206, size - 10,
         10},
        {"bytes=" + std::to_string(size - 1) + "-", 206, size - 1, 1},
        // A list of ranges is answered with the whole file.
        {"bytes=0-1,4-5", 200, 0, size},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        const HttpAnswer answer = http_.get(url("media/video/demo.mp4"), {"Range: " + c.range});
        ASSERT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, video.substr(c.first, c.length));
        EXPECT_EQ(answer.header("content-length"), std::to_string(c.length));
        if (c.status == 206) {
            EXPECT_EQ(answer.header("content-range"), "bytes " + std::to_string(c.first) + "-" +
                                                          std::to_string(c.first + c.length - 1) +
                                                          "/" + std::to_string(size));
        }
    }
}

TEST_F(Media, RangesPastTheEndOrUnreadableAre416) {
    const std::string size =
        std::to_string(fs::file_size(sampleContent() / "media" / "audio" / "demo.mp3"));
    // Both elements are std::string because a braced list in a range-for needs a single type. The
    // first range starts one past the last byte, and the second asks for the last zero bytes, so
    // neither selects anything.
    for (const std::string& range : {"bytes=" + size + "-", std::string("bytes=-0")}) {
        SCOPED_TRACE(range);
        const HttpAnswer answer = http_.get(url("media/audio/demo.mp3"), {"Range: " + range});
        EXPECT_EQ(answer.status, 416);
        EXPECT_EQ(answer.header("content-range"), "bytes */" + size);
    }
    // An end before its start, a unit other than bytes, and bounds that are not numbers. These too
    // must give 416 here, not the whole file.
    for (const char* unreadable : {"bytes=9-5", "items=0-9", "bytes=a-b"}) {
        SCOPED_TRACE(unreadable);
        const HttpAnswer answer =
            http_.get(url("media/audio/demo.mp3"), {std::string("Range: ") + unreadable});
        EXPECT_EQ(answer.status, 416);
        EXPECT_EQ(answer.json()["error"], "range not satisfiable");
    }
}

// A content folder with a secret beside media/ and links that point out of it.
class MediaTraversal : public ::testing::Test {
  protected:
    // The links and files are in place before the server starts. The application and marker
    // descriptions give the content folder something valid to load, and ok.txt shows that ordinary
    // files beside the forbidden ones are served.
    void SetUp() override {
        writeFile(content_ / "secret.txt", kSecret);
        writeFile(content_ / "apps" / "korvel-demo.json", R"({"application_info":{}})");
        writeFile(content_ / "markers" / "m1.json", R"({"type":"poster","data":{}})");
        writeFile(content_ / "media" / "ok.txt", "visible");
        writeFile(content_ / "media" / ".hidden", kSecret);
        fs::create_directories(content_ / "media" / "sub");
        fs::create_symlink(content_ / "secret.txt", content_ / "media" / "link.txt");
        // Through this link, media/up/secret.txt names the secret without any "..", so a check of
        // the path's text alone would let it through.
        fs::create_directory_symlink(content_.path(), content_ / "media" / "up");
        server_ = std::make_unique<ServerProcess>(content_.path(), db_ / "korvel.db");
    }

    // The same bytes go into secret.txt and the hidden file, so one search of an answer's body
    // detects a leak of either.
    static constexpr const char* kSecret = "TOP-SECRET-BYTES";
    // Members are destroyed in reverse order, so the server object goes before the two folders its
    // process works in. Keep the folders declared above it.
    TempDir content_;
    TempDir db_;
    std::unique_ptr<ServerProcess> server_;
    HttpExchange http_;
};

TEST_F(MediaTraversal, NothingOutsideTheMediaFolderIsEverRead) {
    const char* const targets[] = {
        "/media/../secret.txt",
        "/media/sub/../../secret.txt",
        "/media/%2e%2e/secret.txt",
        "/media/%2E%2E%2Fsecret.txt",
        "/media/sub/..%2f..%2fsecret.txt",
        "/media/..%5csecret.txt",
        "/media//etc/passwd",
        "/media/%2fetc%2fpasswd",
        "/media/ok.txt%00.png",
        "/media/%00",
        "/media/.hidden",
        "/media/link.txt",
        "/media/up/secret.txt",
        "/media/sub",
        "/media/",
        "/media/%zz",
        "/secret.txt",
        "/index.php?/WSC/get_content/..%2fsecret/korvel-demo/d/",
        "/index.php?/WSC/get_content/..%2F..%2Fsecret/korvel-demo/d/",
        "/index.php?/WSC/get_content/m1/korvel-demo/d/..%2f..%2fsecret",
        "/index.php?/WSC/get_content/m1/korvel-demo/d/%2e%2e",
        "/index.php?/WSC/get_content/%2fetc%2fpasswd/korvel-demo/d/",
        "/index.php?/WSC/get_content/m1%00/korvel-demo/d/",
        "/index.php?WSC/get_app_info/..%2fsecret/",
        "/index.php?WSC/get_app_info/..%5c..%5csecret/",
    };
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        const HttpAnswer answer = http_.getTarget(server_->baseUrl(), target);
        // Either refusal will do, since a target may count as malformed or as simply not found.
        // The body is searched as well, because an error answer could still quote what was read.
        EXPECT_TRUE(answer.status == 400 || answer.status == 404) << answer.status;
        EXPECT_EQ(answer.body.find(kSecret), std::string::npos);
    }
    // The folder itself is served as usual.
    EXPECT_EQ(http_.get(server_->url("media/ok.txt")).body, "visible");
}

}  // namespace
}  // namespace korvel::server::testing
