// Symbolic links in the content folder: one rule for every folder. A link is followed while what
// it leads to stays inside the folder it was asked from; a link out of the content never is.
#include <gtest/gtest.h>

#include <filesystem>

#include "http_exchange.h"
#include "server_harness.h"

namespace korvel::server::testing {
namespace {

namespace fs = std::filesystem;

class ContentLinks : public ::testing::Test {
  protected:
    // Builds a content folder whose links cover each case: to a neighbour, out of the content, out
    // and back in, and across to another content folder. The server is started last, once the
    // whole tree is in place.
    void SetUp() override {
        const fs::path content = dir_ / "content";
        fs::create_directories(content / "apps");
        fs::create_directories(content / "media" / "images");
        fs::create_directories(dir_ / "shared-markers");
        fs::create_directories(dir_ / "outside");
        writeFile(content / "apps" / "app.json", R"({"application_info":{"titre":"A"}})");
        writeFile(dir_ / "shared-markers" / "real.json", R"({"data":{"layouts":[]}})");
        writeFile(content / "media" / "images" / "real.png", "picture bytes");
        // Both outside files contain the word "secret", which is what the test looks for in the
        // answers.
        writeFile(dir_ / "outside" / "secret.json", R"({"secret":true})");
        writeFile(dir_ / "outside" / "secret.png", "secret bytes");
        // The publisher keeps the markers elsewhere: the folder itself may be a link.
        fs::create_directory_symlink(dir_ / "shared-markers", content / "markers");

        // Relative to the real folder behind the `markers` link, so the target stays beside the
        // alias and is served.
        fs::create_symlink("real.json", dir_ / "shared-markers" / "alias.json");
        fs::create_symlink(dir_ / "outside" / "secret.json", dir_ / "shared-markers" / "out.json");
        fs::create_symlink(dir_ / "outside" / "secret.json", content / "apps" / "out.json");
        // The path climbs out of `apps` and comes back into it. What counts is where it ends, so
        // this one is served.
        fs::create_symlink("../apps/app.json", content / "apps" / "up.json");
        fs::create_symlink("real.png", content / "media" / "images" / "alias.png");
        fs::create_symlink(dir_ / "outside" / "secret.png",
                           content / "media" / "images" / "out.png");
        fs::create_directory_symlink(dir_ / "outside", content / "media" / "elsewhere");
        // Ends inside the content but outside `media`, the folder it is asked from, so it is
        // refused like a link that leaves the content.
        fs::create_symlink("../apps/app.json", content / "media" / "app.json");

        server_ = std::make_unique<ServerProcess>(content, dir_ / "db.sqlite");
    }

    // Declared before the server, so the server is destroyed first, while its folder and database
    // still exist.
    TempDir dir_;
    std::unique_ptr<ServerProcess> server_;
    HttpExchange http_;
};

// Covers three ways to a file: marker descriptions, application records and plain media paths.
// Refusals are 404, the same as for a missing file.
TEST_F(ContentLinks, LinksAreFollowedOnlyWhileTheyStayInTheirFolder) {
    const struct {
        std::string target;
        long status;
    } cases[] = {
        {"index.php?/WSC/get_content/real/app/d/", 200},
        {"index.php?/WSC/get_content/alias/app/d/", 200},
        {"index.php?/WSC/get_content/out/app/d/", 404},
        {"index.php?WSC/get_app_info/app/", 200},
        {"index.php?WSC/get_app_info/out/", 404},
        {"index.php?WSC/get_app_info/up/", 200},
        {"media/images/real.png", 200},
        {"media/images/alias.png", 200},
        {"media/images/out.png", 404},
        {"media/elsewhere/secret.png", 404},
        {"media/app.json", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const HttpAnswer answer = http_.get(server_->url(c.target));
        EXPECT_EQ(answer.status, c.status) << answer.body;
        // Checked on every answer, so a refusal may not repeat the outside file's text, nor the
        // requested name "secret.png".
        EXPECT_EQ(answer.body.find("secret"), std::string::npos);
    }
}

}  // namespace
}  // namespace korvel::server::testing
