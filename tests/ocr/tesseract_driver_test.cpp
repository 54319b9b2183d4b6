/*
 * Runs the OCR driver's setup against temporary folders that stand for the packaged assets and the
 * user's data, and checks what it logs, what it leaves on disk and whether it calls back. Setup
 * waits for a start delay, then copies the archive, extracts it and starts the engine, so tests
 * step the world until it has ended. Most tests prepare the two folders first, run one setup and
 * then inspect the results. Unrelated files in the data folder must survive it.
 */
#include "ocr/tesseract_driver.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "engine/render/texture2d.h"
#include "engine/scene/behaviour.h"
#include "ocr/ocr_test_data.h"
#include "ocr/rendered_text.h"
#include "platform/app_folders.h"
#include "platform/tar_builder.h"
#include "support/test_world.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::kPackagedTessdata;
using testing::kSystemTessdata;

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string, so a comparison with real contents fails.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Setup needs a behaviour to run on, and destroying that behaviour's node is how a test interrupts
// it.
class Host : public Behaviour {};

class TesseractDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests that run in parallel out of each other's
        // folders. Leftovers under the same name are removed before use.
        root_ = fs::temp_directory_path() /
                ("korvel-ocr-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        folders_.persistentDataPath = root_ / "data";
        folders_.streamingAssetsPath = root_ / "assets";
        fs::create_directories(folders_.persistentDataPath);
        fs::create_directories(folders_.streamingAssetsPath);
        world_->setService<AppFolders>(&folders_);
        host_ = &world_->createNode("host").addComponent<Host>();
    }
    void TearDown() override {
        // `folders_` is declared after `world_` and so is destroyed before it; the world must not
        // keep a pointer to it.
        world_->setService<AppFolders>(nullptr);
        fs::remove_all(root_);
    }

    void packageTheBuiltArchive() {
        fs::copy_file(kPackagedTessdata, folders_.streamingAssetsPath / "tessdata.tgz");
    }
    // Runs one setup to its end; returns how often the callback ran.
    int runSetup(const std::shared_ptr<TesseractDriver>& driver) {
        int completions = 0;
        TesseractDriver::Setup(driver, *host_, [&completions] { ++completions; });
        // The driver counts as setting up from the call itself, before the start delay has passed.
        EXPECT_TRUE(driver->settingUp());
        world_.stepFor(TesseractDriver::kStartDelaySeconds);
        EXPECT_TRUE(world_.stepUntilReported([&] { return !driver->settingUp(); }));
        // Two more steps after the end, so that a callback arriving late or twice is still
        // counted.
        world_.step(2);
        return completions;
    }
    fs::path data() const { return folders_.persistentDataPath; }
    // With the trailing slash, as the path appears in the driver's log messages.
    std::string dataText() const { return folders_.persistentDataPath.string() + "/"; }

    testing::TestWorld world_;
    AppFolders folders_;
    Host* host_ = nullptr;
    fs::path root_;
};

// Both setups must end with language data equal to the system's own file. The first has to copy
// the archive, the second has to find it in place and only extract it.
TEST_F(TesseractDriverTest, FirstSetupInstallsTheDataAndLaterSetupsExtractItAgain) {
    packageTheBuiltArchive();
    auto driver = std::make_shared<TesseractDriver>();
    EXPECT_EQ(runSetup(driver), 1) << world_.log().text();
    const auto& log = world_.log();
    EXPECT_TRUE(log.contains("Copying from " + folders_.streamingAssetsPath.string() +
                             "/tessdata.tgz to " + dataText()))
        << log.text();
    EXPECT_TRUE(log.contains("File copy done"));
    EXPECT_TRUE(log.contains("UnZipping Done"));
    EXPECT_TRUE(log.contains("Init Successful"));
    EXPECT_EQ(log.count(log::Level::Error), 0u) << log.text();
    EXPECT_TRUE(driver->isReady());
    EXPECT_EQ(readFile(data() / "tessdata/eng.traineddata"),
              readFile(kSystemTessdata / "eng.traineddata"));

    // A later run finds the archive and extracts it again over a damaged data file.
    writeFile(data() / "tessdata/eng.traineddata", "damaged");
    world_.log().clear();
    // A new driver stands for the next program start, so nothing but the files on disk carries
    // over from the first setup.
    auto again = std::make_shared<TesseractDriver>();
    EXPECT_EQ(runSetup(again), 1) << world_.log().text();
    EXPECT_TRUE(world_.log().contains("File exists! " + dataText() + "tessdata.tgz"));
    EXPECT_FALSE(world_.log().contains("Copying from"));
    EXPECT_TRUE(world_.log().contains("UnZipping Done"));
    EXPECT_EQ(readFile(data() / "tessdata/eng.traineddata"),
              readFile(kSystemTessdata / "eng.traineddata"));
}

TEST_F(TesseractDriverTest, ADamagedInstalledArchiveIsCopiedAgainOnce) {
    packageTheBuiltArchive();
    const std::string packaged = readFile(kPackagedTessdata);
    // Half an archive imitates a copy that was cut off: the file exists, so its presence alone
    // must not be taken as proof of a good install.
    writeFile(data() / "tessdata.tgz", packaged.substr(0, packaged.size() / 2));
    writeFile(data() / "stats.json", "{\"kept\":true}");
    auto driver = std::make_shared<TesseractDriver>();
    EXPECT_EQ(runSetup(driver), 1) << world_.log().text();
    EXPECT_TRUE(world_.log().contains(log::Level::Warning, "copying it again"));
    EXPECT_EQ(readFile(data() / "tessdata.tgz"), packaged);
    // The repair replaces the archive but must leave other files in the data folder as they were.
    EXPECT_EQ(readFile(data() / "stats.json"), "{\"kept\":true}");
    EXPECT_TRUE(driver->isReady());
}

// The cases fail at different stages, from a missing package to data the engine rejects. Whatever
// the stage, there must be an error in the log, no callback, and a driver that refuses to
// recognise anything.
TEST_F(TesseractDriverTest, FailedSetupsNeverCallBackAndLeaveTheDataFolderAlone) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& package)> makePackage;
        const char* error;
    };
    const Case cases[] = {
        {"no packaged archive", [](const fs::path&) {}, "not installed: cannot open"},
        {"empty packaged archive", [](const fs::path& p) { writeFile(p, ""); },
         "not installed: cannot read"},
        {"entry escaping the folder",
         [](const fs::path& p) {
             testing::TarBuilder()
                 .file("tessdata/eng.traineddata", "x")
                 .file("../evil", "x")
                 .writeTgz(p);
         },
         "Cannot extract"},
        {"entry beside the language folder",
         [](const fs::path& p) {
             testing::TarBuilder()
                 .file("tessdata/eng.traineddata", "x")
                 .file("stats.json", "{}")
                 .writeTgz(p);
         },
         "beside tessdata"},
        {"link in the language folder",
         [](const fs::path& p) {
             testing::TarBuilder().symlink("tessdata/eng.traineddata", "/etc/passwd").writeTgz(p);
         },
         "Cannot extract"},
        {"language data the engine cannot read",
         [](const fs::path& p) {
             testing::TarBuilder().file("tessdata/eng.traineddata", "not a model").writeTgz(p);
         },
         "TessAPIInit failed. Output: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so both folders are emptied first; an archive installed by
        // an earlier case would otherwise be found and used instead of this case's package.
        fs::remove_all(data());
        fs::remove_all(folders_.streamingAssetsPath);
        fs::create_directories(data());
        fs::create_directories(folders_.streamingAssetsPath);
        writeFile(data() / "stats.json", "{\"kept\":true}");
        c.makePackage(folders_.streamingAssetsPath / "tessdata.tgz");
        world_.log().clear();
        auto driver = std::make_shared<TesseractDriver>();
        EXPECT_EQ(runSetup(driver), 0);
        EXPECT_TRUE(world_.log().contains(log::Level::Error, c.error)) << world_.log().text();
        EXPECT_FALSE(world_.log().contains("Init Successful"));
        EXPECT_EQ(readFile(data() / "stats.json"), "{\"kept\":true}");
        // From the data folder, `../evil` leads to the root folder, so both that place and the
        // data folder itself are checked.
        EXPECT_FALSE(fs::exists(root_ / "evil"));
        EXPECT_FALSE(fs::exists(data() / "evil"));
        EXPECT_FALSE(driver->Recognize(std::make_shared<Texture2D>(4, 4)));
    }
}

// The host going away mid-setup (the program leaving) stops the worker at its next step: no
// callback, no engine, nothing half-written in the data folder.
TEST_F(TesseractDriverTest, ASetupWhoseHostIsDestroyedStopsWithoutCallbackOrPartialFiles) {
    packageTheBuiltArchive();
    auto driver = std::make_shared<TesseractDriver>();
    int completions = 0;
    TesseractDriver::Setup(driver, *host_, [&completions] { ++completions; });
    ASSERT_TRUE(driver->settingUp());
    // The worker starts once the delay has passed; the host goes in the same frame.
    world_.stepFor(TesseractDriver::kStartDelaySeconds + 0.1);
    // Still setting up at this point, which shows that the host is destroyed before the setup has
    // ended.
    EXPECT_TRUE(driver->settingUp());
    world_->destroyImmediate(host_->node());
    // The component went with its node, so the pointer is cleared to keep it from being used
    // again.
    host_ = nullptr;
    world_.step(3);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(driver->isReady());
    EXPECT_FALSE(world_.log().contains("Init Successful"));
    EXPECT_FALSE(driver->Recognize(std::make_shared<Texture2D>(4, 4)));
    // How far the worker got depends on timing, so either name may be there or not. Any other
    // name, such as a temporary file, would be a leftover.
    for (const fs::directory_entry& entry : fs::directory_iterator(data())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "tessdata.tgz" || name == "tessdata") << name;
    }
    // What does exist has to be complete: the archive equal to the packaged one, and the language
    // data equal to the system's.
    if (fs::exists(data() / "tessdata.tgz")) {
        EXPECT_EQ(readFile(data() / "tessdata.tgz"), readFile(kPackagedTessdata));
    }
    if (fs::exists(data() / "tessdata")) {
        EXPECT_EQ(readFile(data() / "tessdata/eng.traineddata"),
                  readFile(kSystemTessdata / "eng.traineddata"));
    }
}

TEST_F(TesseractDriverTest, AMissingArchiveIsReportedByName) {
    auto driver = std::make_shared<TesseractDriver>();
    // Called directly, without setup or a host, and the error is expected in the log without a
    // step of the world.
    driver->UnZipData(folders_, "tessdata.tgz");
    EXPECT_TRUE(world_.log().contains(log::Level::Error, "tessdata.tgz not found!"));
}

TEST_F(TesseractDriverTest, BeforeSetupNothingIsRecognisedAndThePictureStaysAsItWas) {
    TesseractDriver driver;
    auto picture = testing::renderText(200, 80, {{"Hello", 50}});
    // A copy of the pixels, because `rawData()` gives access to the picture's own memory and would
    // change along with it.
    const std::vector<std::uint8_t> before(picture->rawData().begin(), picture->rawData().end());
    EXPECT_FALSE(driver.Recognize(picture));
    // Refusing to recognise before setup is not recorded as an error, so there is no message and
    // no highlighted picture either.
    EXPECT_FALSE(driver.GetErrorMessage());
    EXPECT_FALSE(driver.GetHighlightedTexture());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), picture->rawData().begin()));
    // `rfind` with position 0 matches only at the start, so this tests the prefix and leaves the
    // minor version open. The version can be asked for before any setup.
    EXPECT_EQ(driver.CheckTessVersion().rfind("Tesseract version: 5.", 0), 0u);
}

}  // namespace
}  // namespace korvel
