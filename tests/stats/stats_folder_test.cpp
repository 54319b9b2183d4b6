// The statistics folder: the age order of pending documents, the cap, and the delete after an
// accepted upload that follows a document moved aside and spares a replaced one.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/temp_folder.h"
#include "stats/stats_folder.h"
#include "support/log_capture.h"

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;

// A small document that the folder can load. The id makes the texts differ, so a test can tell
// which document ended up under which name.
std::string document(const std::string& markerId) {
    return "{\"marker\":{\"marker_ID\":\"" + markerId + "\", \"contents\":[  ]}}";
}

// Drops the temporary folder's path but keeps the order, which is what the tests compare.
std::vector<std::string> names(const std::vector<fs::path>& paths) {
    std::vector<std::string> result;
    for (const fs::path& path : paths)
        result.push_back(path.filename().string());
    return result;
}

// Fixture around one real folder on disk. Tests put files in place directly, as an earlier run
// would have left them, then let the folder object list, move, load or delete them.
class StatsFolderTest : public ::testing::Test {
  protected:
    // Plain writes: hundreds of flushed files would make the test slow.
    void put(const std::string& name, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement and complete when the folder looks at it.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // A missing file reads as an empty string, so a comparison fails with a message instead of
    // stopping the test.
    std::string text(const std::string& name) { return readFileText(dir / name).value_or(""); }

    TempFolder dir;
    StatsFolder folder{dir.path()};
    LogCapture log;
};

TEST_F(StatsFolderTest, ALeftoverAndAnOlderOldStatsAreMovedAsideInAgeOrder) {
    put("pendingStats-2.json", document("a"));
    put("oldStats.json", document("b"));
    put("stats.json", document("c"));
    // Numbering goes on after the highest number in use. The older oldStats.json becomes 3 and
    // stats.json 4; taking the free number 1 would sort them before an older document.
    folder.keepLeftover();
    EXPECT_EQ(names(folder.pendingFiles()),
              (std::vector<std::string>{"pendingStats-2.json", "pendingStats-3.json",
                                        "pendingStats-4.json"}));
    EXPECT_EQ(text("pendingStats-3.json"), document("b"));
    EXPECT_EQ(text("pendingStats-4.json"), document("c"));
    folder.keepLeftover();  // nothing left over: nothing moves
    EXPECT_EQ(folder.pendingFiles().size(), 3u);
}

TEST_F(StatsFolderTest, AStartOrdersByNumberThenOldStats) {
    put("pendingStats-10.json", document("b"));
    // 9 comes before 10 by number, though not by text. The name with an x has no number and is
    // left out.
    put("pendingStats-9.json", document("a"));
    put("pendingStats-x.json", document("ignored"));
    put("stats.json", document("c"));
    // Taking the pending documents also renames stats.json to oldStats.json, which sorts after the
    // numbered ones as the newest.
    const auto pending = folder.takePending();
    ASSERT_EQ(pending.size(), 2u + 1u);
    EXPECT_EQ(pending[0]->path.filename(), "pendingStats-9.json");
    EXPECT_EQ(pending[1]->path.filename(), "pendingStats-10.json");
    EXPECT_EQ(pending[2]->path.filename(), "oldStats.json");
    // The list holds paths at first; the text is there once load has read the file.
    ASSERT_TRUE(folder.load(*pending[2]));
    EXPECT_EQ(pending[2]->text, document("c"));
    EXPECT_FALSE(fs::exists(folder.statsPath()));
}

TEST_F(StatsFolderTest, TheCapDropsTheOldestDocumentsWithAWarning) {
    for (int i = 1; i <= 503; ++i)
        put("pendingStats-" + std::to_string(i) + ".json", document(std::to_string(i)));
    put("oldStats.json", document("old"));
    const auto pending = folder.takePending();
    ASSERT_EQ(pending.size(), StatsFolder::kMaxDocuments);
    // 503 numbered files and oldStats.json make 504, four over the cap. Numbers 1 to 4 go, one
    // warning for each, and 5 is the oldest left.
    EXPECT_EQ(pending.front()->path.filename(), "pendingStats-5.json");
    EXPECT_EQ(pending.back()->path.filename(), "oldStats.json");
    EXPECT_EQ(log.count(log::Level::Warning), 4u);
    EXPECT_TRUE(log.contains(log::Level::Warning, "dropped the oldest, pendingStats-1.json"));
}

TEST_F(StatsFolderTest, TheCapHoldsTheBytesToo) {
    // Trailing spaces keep the JSON valid while bringing a document to just over a million bytes.
    // 53 of them are far below the cap on the count, so only the cap on bytes can drop one; it has
    // room for 52.
    const std::string large(1'000'000, ' ');
    for (int i = 1; i <= 53; ++i)
        put("pendingStats-" + std::to_string(i) + ".json", document(std::to_string(i)) + large);
    const auto pending = folder.takePending();
    EXPECT_EQ(pending.size(), 52u);
    EXPECT_FALSE(fs::exists(dir / "pendingStats-1.json"));
}

TEST_F(StatsFolderTest, AnAcceptedUploadDeletesItsDocumentWhereverItWasMoved) {
    ASSERT_TRUE(folder.save(document("a")));
    // The handle an upload holds while it runs. It follows its document, so moving the file aside
    // also changes the path in it.
    const auto inFlight = folder.saved(document("a"));
    folder.keepLeftover();  // a new marker is found while the upload runs
    EXPECT_EQ(inFlight->path.filename(), "pendingStats-1.json");
    ASSERT_TRUE(folder.save(document("b")));
    // Deleting by the name the upload started with would remove document b, which has taken over
    // stats.json.
    folder.accepted(*inFlight);
    EXPECT_EQ(names(folder.pendingFiles()), std::vector<std::string>{"stats.json"});
    EXPECT_EQ(text("stats.json"), document("b"));
}

TEST_F(StatsFolderTest, AnAcceptedUploadSparesANewerDocumentInItsPlace) {
    ASSERT_TRUE(folder.save(document("closed")));
    const auto inFlight = folder.saved(document("closed"));
    // Same name, newer text: the path alone does not show that the document sent is no longer the
    // one on disk. The newer one has not been sent and must stay.
    ASSERT_TRUE(folder.save(document("quit")));
    folder.accepted(*inFlight);
    EXPECT_EQ(text("stats.json"), document("quit"));
}

TEST_F(StatsFolderTest, UnreadableFilesAreKeptUnsent) {
    put("pendingStats-1.json", "{\"marker\":");
    // Valid JSON, but just over 1 MiB, so it is refused for its size. The first file is cut off in
    // the middle, and the third is an array where an object is expected.
    put("pendingStats-2.json", std::string(1 << 20, ' ') + document("big"));
    put("pendingStats-3.json", "[]");
    const auto pending = folder.takePending();
    ASSERT_EQ(pending.size(), 3u);
    for (const auto& document : pending) {
        EXPECT_FALSE(folder.load(*document));
        // A refused document is neither sent nor deleted, and costs one error in the log.
        EXPECT_TRUE(fs::exists(document->path));
    }
    EXPECT_EQ(log.count(log::Level::Error), 3u);
}

TEST_F(StatsFolderTest, AnOldStatsThatCannotMoveAsideIsNeverReplaced) {
    put("oldStats.json", document("b"));
    put("stats.json", document("c"));
    // Where "oldStats.json" would go, a folder stands in the way.
    fs::create_directory(dir / "pendingStats-1.json");
    // With the way blocked oldStats.json stays put, so stats.json cannot take its name either.
    // Both are listed where they lie, the older first, and the folder in the way is not taken for
    // a document.
    const auto pending = folder.takePending();
    EXPECT_EQ(text("oldStats.json"), document("b"));
    EXPECT_EQ(text("stats.json"), document("c"));
    ASSERT_EQ(pending.size(), 2u);
    for (const auto& kept : pending)
        EXPECT_TRUE(folder.load(*kept));
    EXPECT_EQ(pending[0]->text, document("b"));
    EXPECT_EQ(pending[1]->text, document("c"));
    // The failed move is reported, but it does not stop the two documents from being loaded.
    EXPECT_TRUE(log.contains(log::Level::Error, "Cannot keep the statistics"));
}

}  // namespace
}  // namespace korvel::testing
