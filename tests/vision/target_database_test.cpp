/*
 * Runs TargetDatabase against real folders built for each test: posters and a targets.json go in,
 * then targets, errors, log messages and cache files are checked. Loading a folder twice shows
 * what is taken from the feature cache and what is extracted again. The remaining tests cover
 * entries, pictures and lists that cannot be used, which must leave an error behind without
 * spoiling the usable targets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "platform/temp_folder.h"
#include "platform/vision/feature_cache.h"
#include "platform/vision/target_database.h"
#include "support/log_capture.h"
#include "vision/poster_folder.h"

namespace korvel::testing {
namespace {

// With the error code, a missing cache folder gives an empty list instead of an exception.
// Directory order is unspecified, so the paths are sorted.
std::vector<std::filesystem::path> cacheFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder / ".features", ec))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Cache files are named by the hash in hexadecimal: a stem of "00ff" would give 255. A stem that
// does not start with a hex number makes stoull throw, which fails the test.
std::uint64_t hashOf(const std::filesystem::path& cacheFile) {
    return std::stoull(cacheFile.stem().string(), nullptr, 16);
}

TEST(TargetDatabase, LoadsTheListAndKeepsFeaturesOnDiskUnderThePictureContentHash) {
    TempFolder folder;
    writePoster(folder / "a.png", 1);
    writeText(folder / "targets.json", R"({"targets":[)" + targetEntry("t-a", "a.png") + "]}");

    const TargetDatabase first = TargetDatabase::load(folder.path());
    ASSERT_EQ(first.targets().size(), 1u);
    EXPECT_TRUE(first.errors().empty());
    const Target& a = first.targets()[0];
    EXPECT_EQ(a.record.id, "t-a");
    EXPECT_EQ(a.record.name, "Affiche t-a");
    EXPECT_DOUBLE_EQ(a.record.width, 0.2);
    EXPECT_EQ(a.referenceWidth, TargetDatabase::kReferenceSide);
    EXPECT_EQ(a.referenceHeight, 480);
    EXPECT_GT(a.features.size(), 500u) << "features of two scales";
    EXPECT_EQ(a.picture.width, TargetDatabase::kAlignmentSide) << "the picture tracking aligns";
    EXPECT_EQ(a.picture.height, TargetDatabase::kAlignmentSide * 3 / 4);
    const auto files = cacheFiles(folder.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".feat");

    // A restart reads the cache: features planted under the same hash come back as they are.
    FeatureSet planted = a.features;
    // Keypoints and descriptors shrink together, since each keypoint owns kDescriptorBytes bytes.
    // A count of 40 cannot be mistaken for a fresh extraction, which gives more than 500 here.
    planted.keypoints.resize(40);
    planted.descriptors.resize(40 * FeatureSet::kDescriptorBytes);
    ASSERT_TRUE(FeatureCache(folder / ".features").store(hashOf(files[0]), planted));
    const TargetDatabase restarted = TargetDatabase::load(folder.path());
    ASSERT_EQ(restarted.targets().size(), 1u);
    EXPECT_EQ(restarted.targets()[0].features.size(), 40u);
    EXPECT_EQ(restarted.targets()[0].features.descriptors, planted.descriptors);
    EXPECT_EQ(restarted.targets()[0].picture.pixels, a.picture.pixels);

    // An edited picture has another hash: its features are extracted and cached anew.
    writePoster(folder / "a.png", 2);
    const TargetDatabase edited = TargetDatabase::load(folder.path());
    ASSERT_EQ(edited.targets().size(), 1u);
    EXPECT_GT(edited.targets()[0].features.size(), 500u);
    EXPECT_NE(edited.targets()[0].features.descriptors, a.features.descriptors);
    // The file for the old content stays beside the new one: an edit adds a cache file and removes
    // none.
    EXPECT_EQ(cacheFiles(folder.path()).size(), 2u);
}

TEST(TargetDatabase, CorruptOrTruncatedCacheFilesAreIgnoredAndRewritten) {
    // The element type must be std::string: with const char* the comparison below would compare
    // addresses, not text.
    for (const std::string damage : {"garbage", "truncated"}) {
        SCOPED_TRACE(damage);
        TempFolder folder;
        writePoster(folder / "a.png", 3);
        writeText(folder / "targets.json", R"({"targets":[)" + targetEntry("t", "a.png") + "]}");
        const TargetDatabase first = TargetDatabase::load(folder.path());
        ASSERT_EQ(first.targets().size(), 1u);
        // at() throws if the first load left no cache file, so the test cannot go on with nothing
        // to damage.
        const auto file = cacheFiles(folder.path()).at(0);
        if (damage == "garbage") {
            writeText(file, "not a feature file at all");
        } else {
            // Cutting the file in half leaves its beginning intact, so a check of the first bytes
            // alone would not notice the damage.
            std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
        }
        // Created after the first load, so that the expected warning belongs to the load that
        // meets the damaged file.
        LogCapture log;
        const TargetDatabase again = TargetDatabase::load(folder.path());
        ASSERT_EQ(again.targets().size(), 1u);
        EXPECT_EQ(again.targets()[0].features.descriptors, first.targets()[0].features.descriptors);
        EXPECT_TRUE(log.contains(log::Level::Warning, "Feature cache file")) << log.text();
        // Reads the cache directly under the old hash. Equal descriptors alone would not show
        // this, as they could come from extraction with the damaged file still in place.
        EXPECT_TRUE(FeatureCache(folder / ".features").load(hashOf(file))) << "rewritten";
    }
}

TEST(TargetDatabase, ACacheThatCannotBeWrittenLeavesTheDatabaseUsable) {
    TempFolder folder;
    writePoster(folder / "a.png", 6);
    // A plain file blocks the creation of a folder of that name even for a user whom permission
    // bits would not stop.
    writeText(folder / "targets.json", R"({"targets":[)" + targetEntry("t", "a.png") + "]}");
    // A file where the cache folder would be.
    writeText(folder / ".features", "in the way");
    LogCapture log;
    const TargetDatabase db = TargetDatabase::load(folder.path());
    ASSERT_EQ(db.targets().size(), 1u);
    EXPECT_GT(db.targets()[0].features.size(), 500u);
    EXPECT_TRUE(db.errors().empty());
    EXPECT_TRUE(log.contains(log::Level::Warning, "features will be extracted at each start"))
        << log.text();
}

TEST(TargetDatabase, UnusableEntriesAreLeftOutWithAClearErrorAndTheOthersStay) {
    struct Case {
        std::string entry;
        std::string error;
    };
    // Errors are matched to these cases by index, so the order here must be the order in the list.
    // The text is only a part of the expected message.
    const std::vector<Case> cases = {
        {targetEntry("missing", "nowhere.png"), "is missing"},
        {targetEntry("corrupt", "corrupt.png"), "is not a readable PNG or JPEG"},
        {targetEntry("blank", "blank.png"), "too little texture"},
        {targetEntry("huge", "huge.png"), "is 100000x100000, more than 8192 pixels a side"},
        {targetEntry("good", "good.png"), "duplicate target id good"},
        {targetEntry("outside", "../good.png"), "outside the target folder"},
        {targetEntry("absolute", "/etc/passwd"), "outside the target folder"},
        {R"({"id":"flat","picture":"good.png","width":0.2,"height":0})", "must be positive"},
        {R"({"id":"text","picture":"good.png","width":"wide","height":0.1})", "needs text"},
        {R"({"picture":"good.png","width":0.2,"height":0.1})", "needs text"},
        {R"("just a string")", "is not an object"},
    };
    TempFolder folder;
    writePoster(folder / "good.png", 4);
    // Starts with the PNG signature, so it fails only when the rest is read, not by its first
    // bytes.
    writeText(folder / "corrupt.png", "\x89PNG\r\n\x1a\n broken");
    {
        // A uniform grey picture: nothing to recognise.
        std::vector<std::uint8_t> grey(64 * 64, 128);
        // The content is a binary PGM, a short text header followed by 64 * 64 = 4096 grey bytes.
        // The expected error is about texture, so the picture must have been read despite its .png
        // name.
        writeText(folder / "blank.pgm", "P5\n64 64\n255\n" + std::string(grey.begin(), grey.end()));
        std::filesystem::rename(folder / "blank.pgm", folder / "blank.png");
    }
    {
        // A header that claims ten billion pixels, refused before anything is decoded.
        const unsigned char header[] = {0x89, 'P', 'N',  'G',  '\r', '\n', 0x1a, '\n', 0,    0,
                                        0,    13,  'I',  'H',  'D',  'R',  0,    1,    0x86, 0xA0,
                                        0,    1,   0x86, 0xA0, 8,    0,    0,    0,    0};
        // Built from a range because the header contains zero bytes, at which a C string would
        // end.
        writeText(folder / "huge.png", std::string(std::begin(header), std::end(header)));
    }
    // The good entry comes first, so the later entry with the same id is the duplicate and this
    // one stays. It also lets each case be appended with a leading comma.
    std::string list = R"({"targets":[)" + targetEntry("good", "good.png");
    for (const auto& c : cases)
        list += "," + c.entry;
    writeText(folder / "targets.json", list + "]}");

    LogCapture log;
    const TargetDatabase db = TargetDatabase::load(folder.path());
    ASSERT_EQ(db.targets().size(), 1u);
    EXPECT_EQ(db.targets()[0].record.id, "good");
    ASSERT_EQ(db.errors().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_NE(db.errors()[i].find(cases[i].error), std::string::npos)
            << "entry " << cases[i].entry << " gave: " << db.errors()[i];
    }
    // Each refused entry is logged as an error once, besides being listed in errors().
    EXPECT_EQ(log.count(log::Level::Error), cases.size());
}

// The same pictures go through both ways in: as PNG files named in a list, and as grey pixels
// handed to add(). The exact reason is checked for loading; for adding, the refusal and the id in
// the message are checked.
TEST(TargetDatabase, DegeneratePicturesAreLeftOutWithAnErrorWhetherLoadedOrAdded) {
    struct Case {
        const char* id;
        int width;
        int height;
        bool textured;
        const char* error;
    };
    // Some pictures break more than one rule, and the cases fix which one is reported: 9000x2 is
    // only 2 pixels high, yet the message must be about the 8192 limit.
    const Case cases[] = {
        {"thin", 2000, 3, true, "too small to be recognised"},
        {"tall", 3, 2000, true, "too small to be recognised"},
        {"strip", 1300, 40, true, "too narrow to be recognised"},
        {"dot", 1, 1, true, "too small to be recognised"},
        {"stamp", 20, 20, true, "too small to be recognised"},
        {"featureless", 800, 600, false, "too little texture"},
        {"huge", 9000, 2, false, "is 9000x2, more than 8192 pixels a side"},
    };
    TempFolder folder;
    writePoster(folder / "good.png", 7);
    std::string list = R"({"targets":[)" + targetEntry("good", "good.png");
    std::vector<cv::Mat> pictures;
    for (const Case& c : cases) {
        cv::Mat picture(c.height, c.width, CV_8UC1, cv::Scalar(140));
        if (c.textured) {
            // Resets OpenCV's generator before each picture, so its noise does not depend on
            // earlier cases or tests.
            cv::theRNG().state = 5;
            // Noise gives the picture texture, so the refusal must come from its shape. The upper
            // bound is exclusive: values run from 0 to 254.
            cv::randu(picture, 0, 255);
        }
        ASSERT_TRUE(cv::imwrite((folder / (std::string(c.id) + ".png")).string(), picture));
        // Copying a cv::Mat shares its pixels. This is sound here because each pass of the loop
        // allocates a new picture.
        pictures.push_back(picture);
        list += "," + targetEntry(c.id, std::string(c.id) + ".png");
    }
    writeText(folder / "targets.json", list + "]}");

    LogCapture log;
    const TargetDatabase loaded = TargetDatabase::load(folder.path());
    ASSERT_EQ(loaded.targets().size(), 1u);
    EXPECT_EQ(loaded.targets()[0].record.id, "good");
    ASSERT_EQ(loaded.errors().size(), std::size(cases)) << log.text();
    TargetDatabase added;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.id);
        EXPECT_NE(loaded.errors()[i].find(c.error), std::string::npos) << loaded.errors()[i];
        EXPECT_NE(loaded.errors()[i].find(c.id), std::string::npos) << loaded.errors()[i];
        GrayImage gray;
        gray.width = c.width;
        gray.height = c.height;
        // A freshly allocated cv::Mat has no gaps between rows, so this range is exactly width *
        // height bytes: 2000 * 3 = 6000 for "thin". A view into a larger picture would bring in
        // foreign pixels.
        gray.pixels.assign(pictures[i].datastart, pictures[i].dataend);
        EXPECT_FALSE(added.add({c.id, c.id, {}, 0.2, 0.15}, gray));
        // Errors pile up over the calls on one database, one for each refused picture, so the
        // newest is at index i.
        ASSERT_EQ(added.errors().size(), i + 1);
        EXPECT_NE(added.errors()[i].find(c.id), std::string::npos) << added.errors()[i];
    }
    EXPECT_TRUE(added.empty());
}

TEST(TargetDatabase, AMissingOrEmptyListGivesAnEmptyDatabaseWithAnError) {
    struct Case {
        const char* list;  // nullptr: no file
        const char* error;
    };
    // A list cut off in the middle and valid JSON of the wrong shape must give the same message,
    // while a well-formed but empty list has its own.
    const Case cases[] = {
        {nullptr, "No target list"},
        {"{\"targets\": [", "is not {\"targets\":[...]}"},
        {"[1, 2]", "is not {\"targets\":[...]}"},
        {"{\"targets\": []}", "has no usable target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        TempFolder folder;
        // No file is written for the null case, which differs from writing an empty one.
        if (c.list)
            writeText(folder / "targets.json", c.list);
        const TargetDatabase db = TargetDatabase::load(folder.path());
        EXPECT_TRUE(db.empty());
        ASSERT_FALSE(db.errors().empty());
        // Only the last error is compared, so other errors may come before it.
        EXPECT_NE(db.errors().back().find(c.error), std::string::npos) << db.errors().back();
    }
}

// The content folder has no targets.json of its own, so the target can only come from the
// subfolder. The cache must also lie there, beside the pictures.
TEST(TargetDatabase, AContentFolderIsSearchedForItsTargetsSubfolder) {
    TempFolder content;
    std::filesystem::create_directories(content / "targets");
    writePoster(content / "targets" / "p.png", 5);
    writeText(content / "targets" / "targets.json",
              R"({"targets":[)" + targetEntry("p", "p.png") + "]}");
    const TargetDatabase db = TargetDatabase::load(content.path());
    ASSERT_EQ(db.targets().size(), 1u);
    EXPECT_NE(db.find("p"), nullptr);
    EXPECT_EQ(db.indexOf("p"), 0);
    // An unknown id gives a null pointer, so callers have to check the result before using it.
    EXPECT_EQ(db.find("q"), nullptr);
    EXPECT_FALSE(cacheFiles(content / "targets").empty());
}

}  // namespace
}  // namespace korvel::testing
