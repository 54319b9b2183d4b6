/*
 * Builds small tar archives, extracts them into a temporary folder and compares the resulting tree
 * with what is expected. Extraction is all or nothing: a good archive is merged into the
 * destination, while a refused one leaves the destination as it was, or absent if it did not
 * exist. Folder listings taken over the whole temporary folder also catch anything left beside the
 * destination. Limits, cut-off data and a missing archive are covered at the end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/archive/libarchive_extractor.h"
#include "platform/files.h"
#include "support/log_capture.h"
#include "tar_builder.h"
#include "temp_folder.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::TarBuilder;
using testing::TempFolder;

// Every regular file under `root` with its content, by relative path.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> files;
    // A missing folder gives an empty map, the same as an empty folder, so tests that care about
    // the difference check existence separately.
    if (!fs::exists(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        // Links must be tested first, because the two checks after this one follow them: a link to
        // a folder would otherwise be listed as a folder. The iterator does not descend into
        // linked folders by default.
        if (entry.is_symlink()) {
            files[relative] = "<link>";
        } else if (entry.is_regular_file()) {
            files[relative] = readFileText(entry.path()).value_or("?");
        } else if (entry.is_directory()) {
            // The trailing slash keeps an empty folder apart from an empty file of the same name.
            files[relative + "/"] = "";
        } else {
            files[relative] = "<special>";
        }
    }
    return files;
}

class ArchiveExtractorTest : public ::testing::Test {
  protected:
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in declaration order.
    TempFolder temp;
    const fs::path archive = temp / "tessdata.tgz";
    // Only a path. The folder is not created here, so a test can check whether the extractor made
    // it.
    const fs::path destination = temp / "data";
    LogCapture log;
};

TEST_F(ArchiveExtractorTest, AGoodArchiveExtractsExactly) {
    TarBuilder()
        .folder("tessdata/")
        .file("tessdata/eng.traineddata", std::string(3000, 'e'))
        .file("./readme.txt", "lisez-moi")
        .file("a/b/c.txt", "deep")
        .file("empty", "")
        .writeTgz(archive);

    LibarchiveExtractor extractor;
    const ExtractResult result = extractor.extractTgz(archive, destination);
    ASSERT_TRUE(result.ok()) << result.error;
    // Folders are not counted: five entries were added, one of them a folder.
    EXPECT_EQ(result.files, 4u);

    // The leading "./" is dropped from the name, and "a/" and "a/b/" appear although the archive
    // has no entries for them. That makes seven entries, nine with the archive and the destination
    // itself.
    const std::map<std::string, std::string> expected = {
        {"tessdata/", ""},
        {"tessdata/eng.traineddata", std::string(3000, 'e')},
        {"readme.txt", "lisez-moi"},
        {"a/", ""},
        {"a/b/", ""},
        {"a/b/c.txt", "deep"},
        {"empty", ""}};
    EXPECT_EQ(treeOf(destination), expected);
    // Nothing but the archive and the destination is left beside them.
    EXPECT_EQ(treeOf(temp.path()).size(), expected.size() + 2);
}

TEST_F(ArchiveExtractorTest, ExtractingIntoAnExistingFolderReplacesFilesAndKeepsOthers) {
    fs::create_directories(destination / "tessdata");
    std::ofstream(destination / "tessdata" / "eng.traineddata") << "old";
    std::ofstream(destination / "tessdata" / "fra.traineddata") << "other";
    std::ofstream(destination / "stats.json") << "{}";
    // Holds a single file, so the other two files in the destination have no counterpart in the
    // archive and must survive the merge.
    TarBuilder().file("tessdata/eng.traineddata", "new").writeTgz(archive);

    const ExtractResult result = LibarchiveExtractor().extractTgz(archive, destination);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(readFileText(destination / "tessdata" / "eng.traineddata"), "new");
    EXPECT_EQ(readFileText(destination / "tessdata" / "fra.traineddata"), "other");
    EXPECT_EQ(readFileText(destination / "stats.json"), "{}");
}

TEST_F(ArchiveExtractorTest, AFolderLinkInTheDestinationIsReplacedNotWrittenThrough) {
    const fs::path outside = temp / "outside";
    fs::create_directories(outside);
    fs::create_directories(destination);
    // The archive's folder name is already taken by a link leading out of the destination.
    // Following it would put the new file in the outside folder, which must stay empty.
    fs::create_directory_symlink(outside, destination / "tessdata");
    TarBuilder().file("tessdata/eng.traineddata", "new").writeTgz(archive);

    ASSERT_TRUE(LibarchiveExtractor().extractTgz(archive, destination).ok());
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::is_symlink(destination / "tessdata"));
    EXPECT_EQ(readFileText(destination / "tessdata" / "eng.traineddata"), "new");
}

TEST_F(ArchiveExtractorTest, UnsafeArchivesAreRefusedAsAWholeWithNothingWritten) {
    const fs::path outside = temp / "outside";
    fs::create_directories(outside);
    // A known file outside the destination: a changed, added or removed entry there shows up in
    // the comparison below.
    std::ofstream(outside / "sentinel") << "s";

    // The first case puts a good file before the bad one, so writing entries as they are read
    // would leave ok.txt behind. "a/../../x" goes down one level and up two, ending one above the
    // root. The huge size is eleven octal sevens, 2^33 - 1 bytes, declared for four bytes of
    // content. Names such as "..hidden" are refused too, although they take no step upwards.
    const struct {
        const char* name;
        TarBuilder archive;
    } cases[] = {
        {"parent step", TarBuilder().file("ok.txt", "1").file("../x", "escape")},
        {"hidden parent step", TarBuilder().file("a/../../x", "escape")},
        {"absolute", TarBuilder().file("/tmp/abs-korvel", "escape")},
        {"symlink then file through it",
         TarBuilder().symlink("link", outside.string()).file("link/payload", "escape")},
        {"relative symlink", TarBuilder().symlink("up", "../outside")},
        {"hard link", TarBuilder().file("a", "1").hardlink("h", "/etc/passwd")},
        {"device", TarBuilder().device("dev")},
        {"fifo", TarBuilder().fifo("pipe")},
        {"huge declared size", TarBuilder().lyingFile("big", 077777777777ULL, "tiny")},
        {"dot-dot name", TarBuilder().file("..hidden", "x")},
        {"backslash name", TarBuilder().file("a\\..\\b", "x")},
    };
    // The archive is overwritten for each case and the destination is never created, so the cases
    // do not affect each other. The three entries expected at the end are the archive, the outside
    // folder and its sentinel.
    for (const auto& c : cases) {
        c.archive.writeTgz(archive);
        const ExtractResult result = LibarchiveExtractor().extractTgz(archive, destination);
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_FALSE(fs::exists(destination)) << c.name;
        EXPECT_EQ(treeOf(outside), (std::map<std::string, std::string>{{"sentinel", "s"}}))
            << c.name;
        // Only the archive and the outside folder remain: no staging folder, no stray file.
        EXPECT_EQ(treeOf(temp.path()).size(), 3u) << c.name;
        EXPECT_FALSE(fs::exists("/tmp/abs-korvel")) << c.name;
    }
}

TEST_F(ArchiveExtractorTest, AFailedExtractionLeavesAnExistingDestinationUntouched) {
    fs::create_directories(destination / "tessdata");
    std::ofstream(destination / "tessdata" / "eng.traineddata") << "old";
    // The good entry comes before the link that causes the refusal. Replacing the old file as soon
    // as its entry was read would therefore be noticed.
    TarBuilder().file("tessdata/eng.traineddata", "new").symlink("evil", "/etc").writeTgz(archive);

    EXPECT_FALSE(LibarchiveExtractor().extractTgz(archive, destination).ok());
    EXPECT_EQ(treeOf(destination), (std::map<std::string, std::string>{
                                       {"tessdata/", ""}, {"tessdata/eng.traineddata", "old"}}));
}

TEST_F(ArchiveExtractorTest, LimitsAndCorruptDataAreReported) {
    TarBuilder many;
    for (int i = 0; i < 5; ++i)
        many.file("f" + std::to_string(i), "x");
    many.writeTgz(archive);
    // The third limit is the number of entries: five files against four allowed, with sizes far
    // below the other two limits.
    EXPECT_FALSE(LibarchiveExtractor(ArchiveLimits{1 << 20, 1 << 20, 4})
                     .extractTgz(archive, destination)
                     .ok());
    EXPECT_FALSE(fs::exists(destination));

    TarBuilder()
        .file("a", std::string(600, 'a'))
        .file("b", std::string(600, 'b'))
        .writeTgz(archive);
    // The first limit is the total unpacked size. Two files of 600 bytes make 1200, which fails
    // against 1000 and passes against exactly 1200, so the limit is inclusive. The second limit
    // stays at 1000 in both calls and therefore does not cap the total.
    EXPECT_FALSE(
        LibarchiveExtractor(ArchiveLimits{1000, 1000, 10}).extractTgz(archive, destination).ok());
    EXPECT_TRUE(
        LibarchiveExtractor(ArchiveLimits{1200, 1000, 10}).extractTgz(archive, destination).ok());

    const auto good = TarBuilder().file("x", std::string(5000, 'x')).tgz();
    const std::vector<std::uint8_t> truncated(good.begin(),
                                              good.begin() + static_cast<long>(good.size() / 2));
    // A fresh destination, because the successful extraction just above has created the usual one.
    const fs::path other = temp / "other";
    // Half of a valid archive, six bytes that are not gzip, and no bytes at all, passed from
    // memory instead of from a file.
    for (const auto& bytes : {truncated, std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'g', 'z'},
                              std::vector<std::uint8_t>{}}) {
        EXPECT_FALSE(LibarchiveExtractor().extractTgz(std::span(bytes), other).ok());
        EXPECT_FALSE(fs::exists(other));
    }
    EXPECT_FALSE(LibarchiveExtractor().extractTgz(temp / "missing.tgz", other).ok());
}

}  // namespace
}  // namespace korvel
