/*
 * Checks the file helpers on real folders: atomic writing, tree removal and the vetting of child
 * names. Most cases build a small tree in a temporary folder, call one helper and then look at
 * what is left on disk. Symbolic links get special attention, because writing or deleting through
 * one would change files outside the folder that was named.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "temp_folder.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Sets up files without using the helper under test. The stream is a temporary, so it is flushed
// and closed before the function returns.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Files, AtomicWriteReplacesTheContentAndLeavesNoTemporaryFile) {
    TempFolder temp;
    const fs::path file = temp / "stats.json";
    ASSERT_TRUE(writeFileAtomic(file, "first"));
    ASSERT_TRUE(writeFileAtomic(file, "second, longer"));
    EXPECT_EQ(readFileText(file), "second, longer");
    // A single entry in the folder means that no temporary file stayed beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST(Files, AtomicWriteIntoAMissingFolderFailsAndKeepsNothing) {
    TempFolder temp;
    // Missing parent folders are not created; the write reports false instead.
    EXPECT_FALSE(writeFileAtomic(temp / "absent" / "x.json", "data"));
    EXPECT_FALSE(fs::exists(temp / "absent"));
}

TEST(Files, AtomicWriteOverALinkReplacesTheLinkNotItsTarget) {
    TempFolder temp;
    writeText(temp / "outside.txt", "keep me");
    fs::create_symlink(temp / "outside.txt", temp / "settings.json");
    // Opening the path for writing would go through the link and change outside.txt. The new file
    // has to take over the name itself.
    ASSERT_TRUE(writeFileAtomic(temp / "settings.json", "new"));
    EXPECT_EQ(readFileText(temp / "outside.txt"), "keep me");
    EXPECT_FALSE(fs::is_symlink(temp / "settings.json"));
    EXPECT_EQ(readFileText(temp / "settings.json"), "new");
}

TEST(Files, RemoveTreeDeletesEverythingButNeverFollowsALink) {
    TempFolder temp;
    const fs::path outside = temp / "outside";
    fs::create_directories(outside / "deep");
    writeText(outside / "precious.txt", "x");
    writeText(outside / "deep" / "more.txt", "y");

    const fs::path cache = temp / "cache";
    fs::create_directories(cache / "a" / "b" / "c");
    writeText(cache / "a" / "file.bin", "1");
    writeText(cache / "a" / "b" / "c" / "leaf", "2");
    // One link to a folder deep in the tree and one to a file at its top, so both kinds are met
    // during the walk.
    fs::create_directory_symlink(outside, cache / "a" / "link-to-outside");
    fs::create_symlink(outside / "precious.txt", cache / "file-link");
    EXPECT_TRUE(removeTree(cache));
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
    EXPECT_TRUE(fs::exists(outside / "deep" / "more.txt"));
}

TEST(Files, RemoveTreeOfALinkRemovesOnlyTheLinkAndAMissingPathIsFine) {
    TempFolder temp;
    fs::create_directories(temp / "real");
    writeText(temp / "real" / "kept", "k");
    fs::create_directory_symlink(temp / "real", temp / "alias");
    EXPECT_TRUE(removeTree(temp / "alias"));
    // symlink_status looks at the link itself, so even a link with no target would be noticed
    // here.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "alias")));
    EXPECT_TRUE(fs::exists(temp / "real" / "kept"));
    // A path that does not exist counts as removed, so callers need no check beforehand.
    EXPECT_TRUE(removeTree(temp / "never-existed"));
}

TEST(Files, ChildNamesFromOutsideAreCheckedBeforeUse) {
    for (const char* good : {"4f1c-guid", "model.fbx", ".hidden", "a.b.c", "x y"}) {
        EXPECT_TRUE(isSafeChildName(good)) << good;
        // An empty optional is unequal to any path, so this also proves that a value came back.
        EXPECT_EQ(safeChildPath("/data", good), fs::path("/data") / good);
    }
    // The explicit length keeps the NUL inside the string; without it the text would end at "ab",
    // an ordinary name.
    const std::string withNul("ab\0c", 4);
    // Two dots in a row are refused at either end of a name, as in "..x" and "x..", while the
    // single dots of "a.b.c" pass.
    const std::vector<std::string> bad = {"",    ".",    "..",   "../x", "..x",
                                          "a/b", "/abs", "a\\b", "x..",  withNul};
    for (const auto& name : bad) {
        EXPECT_FALSE(isSafeChildName(name)) << name;
        EXPECT_FALSE(safeChildPath("/data", name).has_value()) << name;
    }
}

}  // namespace
}  // namespace korvel
