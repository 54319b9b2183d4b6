// korvel-server targets add|remove|list on a data folder: what it refuses, and that a refusal
// changes nothing.
#include <gtest/gtest.h>

#include "camera_picture.h"
#include "server_harness.h"

namespace korvel::server::testing {
namespace {

namespace fs = std::filesystem;

class TargetsCommandTest : public ::testing::Test {
  protected:
    // Takes the arguments by value, so putting "targets" in front leaves the caller's list as it
    // was.
    CommandResult run(std::vector<std::string> args) {
        args.insert(args.begin(), "targets");
        return runServerCommand(args);
    }
    // The order of this list matters: RefusalsSayWhyAndChangeNothing replaces the width by its
    // position, so an argument added before it moves that index.
    std::vector<std::string> add(const std::string& id, const fs::path& picture) {
        return {"add", "--data",    (dir_ / "data").string(), "--app",   "demo", "--id",
                id,    "--picture", picture.string(),         "--width", "0.2",  "--height",
                "0.15"};
    }
    // The listing as plain text, which is empty once the app has no target left.
    std::string list() {
        return run({"list", "--data", (dir_ / "data").string(), "--app", "demo"}).out;
    }
    TempDir dir_;
};

TEST_F(TargetsCommandTest, AddListRemove) {
    writeGeneratedPoster(dir_ / "a.png", 11);
    const CommandResult added = run(add("affiche-a", dir_ / "a.png"));
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(list().find("affiche-a"), std::string::npos);
    const CommandResult removed =
        run({"remove", "--data", (dir_ / "data").string(), "--app", "demo", "--id", "affiche-a"});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(list(), "");
    // The features went with the only target that used them.
    EXPECT_TRUE(fs::is_empty(dir_ / "data" / "features"));
}

TEST_F(TargetsCommandTest, RefusalsSayWhyAndChangeNothing) {
    writeGeneratedPoster(dir_ / "a.png", 11);
    ASSERT_EQ(run(add("affiche-a", dir_ / "a.png")).exitCode, 0);
    // Taken with one target already present, so a refusal that removed or altered it would show in
    // the last comparison.
    const std::string before = list();
    // This picture decodes but has too little detail for features, while text.png has a picture's
    // name and no picture in it. The two must fail with different reasons.
    writeFile(dir_ / "plain.png", plainPicture(640, 480, ".png"));
    writeFile(dir_ / "text.png", "not a picture");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    auto withBadSize = add("affiche-b", dir_ / "a.png");
    // Index 10 is the value after "--width": "add" is 0, the picture's path 8 and "--width" itself
    // 9.
    withBadSize[10] = "-1";
    // Used as a file name, this id would lead out of the folder.
    auto withBadId = add("../escape", dir_ / "a.png");
    // Exit code 1 goes with a well-formed command that is refused, 2 with a wrong command line.
    // The size and id cases use the good picture, so only the one bad argument can cause the
    // refusal.
    const Case cases[] = {
        {"added twice", add("affiche-a", dir_ / "a.png"), 1, "already exists"},
        {"no features", add("plain", dir_ / "plain.png"), 1, "features"},
        {"not a picture", add("text", dir_ / "text.png"), 1, "not a PNG or JPEG"},
        {"missing picture", add("gone", dir_ / "gone.png"), 1, "cannot read"},
        {"bad size", withBadSize, 1, "positive"},
        {"bad id", withBadId, 1, "target id"},
        {"remove unknown",
         {"remove", "--data", (dir_ / "data").string(), "--app", "demo", "--id", "nope"},
         1,
         "no target"},
        {"no action", {"frobnicate", "--data", "x", "--app", "y"}, 2, "unknown action"},
        {"no app", {"list", "--data", (dir_ / "data").string()}, 2, "--app"},
    };
    // The cases run in turn on one data folder, and the listing after the loop answers for them
    // all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult result = run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
    EXPECT_EQ(list(), before);
}

}  // namespace
}  // namespace korvel::server::testing
