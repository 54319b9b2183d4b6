/*
 * Installs the build into a temporary prefix with CMake, inspects the installed files, then runs
 * the installed korvel on a short scripted demo. The steps depend on each other: the files come
 * from the install, and the run needs the settings and script written just before it. Each
 * program's output goes to a file in the temporary folder, which serves as the failure message
 * and, for the demo, as the evidence to search.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/child_process.h"
#include "app/temp_folder.h"
#include "platform/files.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"

namespace korvel::testing {
namespace {

// Empty when the variable is not set, which the test reports before using the path.
std::filesystem::path buildDir() {
    const char* dir = std::getenv("KORVEL_BUILD_DIR");
    return dir ? dir : "";
}

// True for a regular file that its owner may execute. stat follows symbolic links, and a missing
// file gives false.
bool executable(const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

// The build installed into a temporary prefix as a desktop program: the programs in bin, the
// desktop entry and the icon where the XDG menus and icon themes look, the sample content in
// share/korvel; the installed korvel then runs the sample demo headless from there, starting the
// installed server on the installed content.
TEST(KorvelInstall, LandsWhereTheConventionsSayAndRunsTheDemoFromThere) {
    ASSERT_FALSE(buildDir().empty()) << "KORVEL_BUILD_DIR is not set";
    TempFolder dir("korvel-install-test");
    const auto prefix = dir.path() / "prefix";
    // --prefix replaces the configured destination, so the install stays inside the temporary
    // folder. Everything below reads from there, hence the stop on failure.
    ASSERT_EQ(runProgram(
                  {"/usr/bin/cmake", "--install", buildDir().string(), "--prefix", prefix.string()},
                  dir.path() / "install.log"),
              0)
        << readFileText(dir.path() / "install.log").value_or("");

    for (const char* program : {"korvel", "korvel-server", "korvel-tool"})
        EXPECT_TRUE(executable(prefix / "bin" / program)) << program;
    const auto entry = prefix / "share/applications/korvel.desktop";
    ASSERT_TRUE(std::filesystem::exists(entry));
    EXPECT_EQ(
        runProgram({"/usr/bin/desktop-file-validate", entry.string()}, dir.path() / "validate.log"),
        0)
        << readFileText(dir.path() / "validate.log").value_or("");
    const std::string text = readFileText(entry).value_or("");
    // The line breaks on both sides make this match a whole line: `TryExec=korvel` or an Exec line
    // with further arguments would not do. The command has no folder, so the desktop finds it
    // through PATH.
    EXPECT_NE(text.find("\nExec=korvel\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=korvel\n"), std::string::npos) << text;

    const PngJpegImageCodec codec;
    // The folder name and the picture's real size must agree: the 48x48 folder has to hold an icon
    // of 48 by 48 pixels.
    for (int size : {48, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const auto icon = prefix / "share/icons/hicolor" / folder / "apps/korvel.png";
        const auto bytes = readFileBytes(icon);
        // Stops here because the bytes are dereferenced next.
        ASSERT_TRUE(bytes) << icon;
        const DecodedImage image = codec.decode(*bytes);
        ASSERT_TRUE(image.ok()) << image.error;
        EXPECT_EQ(image.width, size);
        EXPECT_EQ(image.height, size);
        // Round corners: the corner is clear, the middle opaque.
        EXPECT_EQ(image.rgba[3], 0);
        // Four bytes per pixel, alpha last. For size 48 the middle pixel starts at (24 * 48 + 24)
        // * 4 = 4704, so its alpha is byte 4707; byte 3 above is the alpha of the first stored
        // pixel, a corner.
        const std::size_t middle = (static_cast<std::size_t>(size / 2) * size + size / 2) * 4;
        EXPECT_EQ(image.rgba[middle + 3], 255);
    }
    EXPECT_TRUE(std::filesystem::exists(prefix / "share/korvel/assets/tessdata.tgz"));
    const auto content = prefix / "share/korvel/sample-content";
    EXPECT_TRUE(std::filesystem::exists(content / "targets/targets.json"));
    // This file must not be copied along with the content.
    EXPECT_FALSE(std::filesystem::exists(content / ".complete"));

    // The installed korvel, without --server, --content or --targets.
    std::filesystem::create_directories(dir.path() / "config");
    writeFileAtomic(dir.path() / "config/settings.json", std::string(R"({"firstTime":1})"));
    // The run below lasts 80 frames of 0.05 s, 4 seconds of simulated time, so it gets past the
    // last script line at 3 with a second to spare. Fewer frames or a smaller step could end it
    // before the button is pressed.
    writeFileAtomic(dir.path() / "demo.script",
                    std::string("0.3 recognise demo-complet Affiche complète\n0.5 found\n"
                                "3 press cancelButton\n"));
    const auto terminal = dir.path() / "korvel.txt";
    // Data, cache, settings and contacts all get folders of their own here, so the run neither
    // reads nor changes those of the user.
    EXPECT_EQ(runProgram({(prefix / "bin/korvel").string(),
                          "--headless",
                          "--screen",
                          "MODE_RA_AUTO",
                          "--ar-script",
                          (dir.path() / "demo.script").string(),
                          "--fixed-step",
                          "0.05",
                          "--frames",
                          "80",
                          "--size",
                          "160x120",
                          "--data-dir",
                          (dir.path() / "data").string(),
                          "--cache-dir",
                          (dir.path() / "cache").string(),
                          "--config-dir",
                          (dir.path() / "config").string(),
                          "--contacts-dir",
                          (dir.path() / "contacts").string()},
                         terminal),
              0)
        << readFileText(terminal).value_or("");
    const std::string shown = readFileText(terminal).value_or("");
    // The text stops before the port number, so the test does not depend on which port is used.
    EXPECT_NE(shown.find("korvel-server started at http://127.0.0.1:"), std::string::npos) << shown;
    // Shows that the server was started on the installed content and not on the copy in the build
    // folder.
    EXPECT_NE(shown.find(" on " + content.string()), std::string::npos) << shown;
    EXPECT_NE(shown.find("Content placed on marker demo-complet: "), std::string::npos) << shown;
    // These searches prove that each message was printed, not the order in which they came.
    EXPECT_NE(shown.find("##### Send stat complete!"), std::string::npos) << shown;
}

}  // namespace
}  // namespace korvel::testing
