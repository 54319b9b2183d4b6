// The generated sample content: complete, pointing only at files it has, of the formats the
// client decodes, and the same at every generation.
#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/png_check.h"
#include "server_harness.h"

namespace korvel::server::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

ordered_json readJson(const fs::path& file) {
    return ordered_json::parse(readFile(file));
}

// Walks the whole JSON tree and collects each string that starts with the prefix, without it:
// "{base}/media/audio/demo.mp3" becomes "audio/demo.mp3". The set drops repeated paths; numbers,
// booleans and nulls are passed over.
void collectMediaPaths(const ordered_json& node, std::set<std::string>& out) {
    static const std::string kPrefix = "{base}/media/";
    if (node.is_string()) {
        const std::string& text = node.get_ref<const std::string&>();
        if (text.starts_with(kPrefix))
            out.insert(text.substr(kPrefix.size()));
    } else if (node.is_structured()) {
        for (const auto& child : node)
            collectMediaPaths(child, out);
    }
}

// The number on the line of `assimp info` output that starts with `label` and a colon, whatever
// the spacing; -1 when there is none.
long infoCount(const std::string& out, const std::string& label) {
    std::size_t at = 0;
    while ((at = out.find(label + ":", at)) != std::string::npos) {
        // Accepts the label only at the start of a line, so a longer label that ends in the same
        // words doesn't match.
        if (at == 0 || out[at - 1] == '\n') {
            std::size_t digits = out.find_first_not_of(' ', at + label.size() + 1);
            // Checks for a digit first, because stol throws on text that isn't a number. For
            // "Vertices:    48" the search skips the spaces and 48 is returned.
            if (digits != std::string::npos &&
                std::isdigit(static_cast<unsigned char>(out[digits])))
                return std::stol(out.substr(digits));
        }
        // Moves past the rejected match; without this the same position would be found forever.
        at += label.size();
    }
    return -1;
}

bool contains(const std::string& bytes, const std::string& piece) {
    return bytes.find(piece) != std::string::npos;
}

TEST(SampleContent, TheTargetListNamesEveryMarkerWithItsPicture) {
    const fs::path content = sampleContent();
    // Stops here with a clear message when the content was not generated, before any file is read.
    ASSERT_TRUE(fs::exists(content / ".complete")) << "no sample content in " << content;
    const ordered_json list = readJson(content / "targets" / "targets.json");
    std::set<std::string> listed;
    for (const auto& target : list["targets"]) {
        const std::string id = target["id"];
        SCOPED_TRACE(id);
        listed.insert(id);
        EXPECT_FALSE(target["name"].get<std::string>().empty());
        EXPECT_GT(target["width"].get<double>(), 0);
        EXPECT_GT(target["height"].get<double>(), 0);
        const auto picture = inspectPng(readFile(content / "targets" / target["picture"]));
        // Has to stop the test on a picture that can't be read, since its size is used right
        // after.
        ASSERT_TRUE(picture);
        // The picture has the proportions of the physical marker.
        EXPECT_NEAR(double(picture->width) / picture->height,
                    target["width"].get<double>() / target["height"].get<double>(), 0.01);
    }
    std::set<std::string> markers;
    for (const auto& entry : fs::directory_iterator(content / "markers"))
        markers.insert(entry.path().stem().string());
    // Equality works both ways: a marker without a list entry fails as does an entry without a
    // marker file. File names are compared without their extension, so demo-carte.json counts as
    // "demo-carte".
    EXPECT_EQ(listed, markers);
}

TEST(SampleContent, EveryLayerTypeHasAMarkerAndTheCombinedMarkerHoldsEveryPlacedType) {
    // Layer types of the ordinary markers and of demo-complet are gathered apart, so a type
    // present only in the combined marker doesn't count as having a marker of its own.
    std::set<std::string> single;
    std::set<std::string> combined;
    for (const auto& entry : fs::directory_iterator(sampleContent() / "markers")) {
        const ordered_json description = readJson(entry.path());
        for (const auto& layout : description["data"]["layouts"]) {
            const std::string type = layout["content"]["type"]["format"];
            (entry.path().stem() == "demo-complet" ? combined : single).insert(type);
        }
    }
    const std::set<std::string> placed = {"Image", "VideoMp4", "Audio", "3D Object",
                                          "vcf",   "Action",   "Jeu"};
    // The combined marker may hold further types; only those in `placed` are required.
    for (const std::string& type : placed)
        EXPECT_TRUE(combined.contains(type)) << type;
    std::set<std::string> all = placed;
    all.insert({"SlideShow", "Video Kaltura"});
    // An exact comparison, so a new layer type in the content has to be added to this list too.
    EXPECT_EQ(single, all);
    EXPECT_EQ(readJson(sampleContent() / "markers" / "demo-carte.json")["type"], "vcard");
}

TEST(SampleContent, EveryMediaAddressNamesAFileOfTheMediaFolder) {
    std::set<std::string> paths;
    for (const char* folder : {"apps", "markers", "cardholders", "games"}) {
        for (const auto& entry : fs::directory_iterator(sampleContent() / folder))
            collectMediaPaths(readJson(entry.path()), paths);
    }
    // Guards the loop below, which would pass without checking anything if no path were collected.
    EXPECT_GE(paths.size(), 25u);
    for (const std::string& path : paths)
        EXPECT_TRUE(fs::is_regular_file(sampleContent() / "media" / path)) << path;
}

TEST(SampleContent, MediaFilesAreInTheFormatsTheClientDecodes) {
    const fs::path media = sampleContent() / "media";
    for (const char* name : {"video/demo.mp4", "video/demo_chroma.mp4"}) {
        SCOPED_TRACE(name);
        const std::string video = readFile(media / name);
        // An MP4 file begins with a four-byte box size, so the type "ftyp" stands at offset 4.
        EXPECT_EQ(video.substr(4, 4), "ftyp");
        EXPECT_TRUE(contains(video, "avc1"));  // H.264
        EXPECT_TRUE(contains(video, "mp4a"));  // AAC
    }
    const std::string sound = readFile(media / "audio" / "demo.mp3");
    // Makes sure there are bytes to index before the two checks below.
    ASSERT_GT(sound.size(), 1000u);
    EXPECT_EQ(static_cast<unsigned char>(sound[0]), 0xFF);  // an MPEG audio frame
    // A frame starts with eleven set bits: all of the first byte and the top three of the second.
    // A second byte of 0xFB passes, as 0xFB & 0xE0 is 0xE0. A file that opens with an ID3 tag
    // would fail.
    EXPECT_EQ(static_cast<unsigned char>(sound[1]) & 0xE0, 0xE0);
    EXPECT_EQ(readFile(media / "models" / "totem.glb").substr(0, 4), "glTF");
    const std::string fbx = readFile(media / "models" / "totem.fbx");
    // The text form of FBX opens with this comment line, the binary form doesn't.
    EXPECT_TRUE(fbx.starts_with("; FBX ")) << fbx.substr(0, 40);
    EXPECT_TRUE(contains(fbx, "Geometry::"));
    // The signature of a ZIP entry, so an archive without entries fails too.
    EXPECT_EQ(readFile(media / "slideshow" / "diaporama.zip").substr(0, 4), "PK\x03\x04");
    const std::string card = readFile(media / "vcards" / "elodie-dupre.vcf");
    EXPECT_TRUE(card.starts_with("BEGIN:VCARD\nVERSION:3.0\n"));
    EXPECT_TRUE(contains(card, "Dupré;Élodie"));
    EXPECT_TRUE(contains(card, "elodie.dupre@example.com"));
    // Covers each PNG at any depth, so pictures added later are checked without naming them here.
    for (const auto& entry : fs::recursive_directory_iterator(media)) {
        if (entry.path().extension() == ".png") {
            EXPECT_TRUE(inspectPng(readFile(entry.path()))) << entry.path();
        }
    }
}

// The business card's road: the printed address reads back through the OCR engine, the holder's
// content is one vCard layer over the whole card, and its vCard is in the form the client's
// contact reader takes (lower-case keys, each with a parameter).
TEST(SampleContent, TheBusinessCardLeadsToItsHoldersContact) {
    // One thread: the engine's thread pool spins and crawls on a busy machine.
    const CommandResult ocr =
        runProgram("env", {"OMP_THREAD_LIMIT=1", "tesseract",
                           (sampleContent() / "targets" / "demo-carte.png").string(), "stdout"});
    ASSERT_EQ(ocr.exitCode, 0) << ocr.err;
    EXPECT_TRUE(contains(ocr.out, "elodie.dupre@example.com")) << ocr.out;

    // The file is named after the e-mail address, so the address read from the card is enough to
    // find the holder's content.
    const ordered_json holder =
        readJson(sampleContent() / "cardholders" / "elodie.dupre@example.com.json");
    const auto& layouts = holder["data"]["layouts"];
    // Must hold before layouts[0] is used below.
    ASSERT_EQ(layouts.size(), 1u);
    const auto& infos = layouts[0]["infos"];
    EXPECT_EQ(layouts[0]["content"]["type"]["format"], "vcf");
    EXPECT_EQ(infos["positionX_percent"], 0);
    EXPECT_EQ(infos["positionY_percent"], 0);
    EXPECT_EQ(infos["width_percent"], 100);
    EXPECT_EQ(infos["height_percent"], 100);
    EXPECT_EQ(layouts[0]["content"]["file"]["action"], "{base}/media/vcards/elodie-dupre.vcf");

    const std::string card = readFile(sampleContent() / "media" / "vcards" / "elodie-dupre.vcf");
    // The lines below are matched with bare line feeds on both sides, so carriage returns would
    // break them.
    EXPECT_EQ(card.find('\r'), std::string::npos);
    // The line breaks around each text force a match of the whole line: an upper-case key or
    // another parameter would fail.
    for (const char* line :
         {"\nfn;language=fr:Élodie Dupré\n", "\ntel;type=cell:+33 6 12 34 56 78\n",
          "\nemail;type=internet:elodie.dupre@example.com\n"}) {
        EXPECT_TRUE(contains(card, line)) << line;
    }
}

// Both formats are held to the same numbers, one embedded texture and 48 vertices, so the two
// files must agree with each other as well.
TEST(SampleContent, BothModelFilesImportWithTheirEmbeddedTexture) {
    for (const char* name : {"totem.glb", "totem.fbx"}) {
        SCOPED_TRACE(name);
        const CommandResult info =
            runProgram("assimp", {"info", (sampleContent() / "media" / "models" / name).string()});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_EQ(infoCount(info.out, "Textures (embed.)"), 1) << info.out;
        EXPECT_EQ(infoCount(info.out, "Vertices"), 48) << info.out;
    }
}

// Runs the generator into an empty folder and compares each file it writes with the one at the
// same relative path in the sample content. A time stamp or a random value in any output would
// show up here.
TEST(SampleContent, TheGeneratorWritesTheSameBytesAtEveryRun) {
    TempDir dir;
    const CommandResult run =
        runProgram(buildDir() / "server" / "korvel-make-content", {(dir / "out").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) {
        if (!entry.is_regular_file())
            continue;
        const fs::path relative = fs::relative(entry.path(), dir / "out");
        SCOPED_TRACE(relative.string());
        // Compares inside EXPECT_TRUE so that a difference doesn't print whole binary files; the
        // trace above names the file.
        EXPECT_TRUE(readFile(entry.path()) == readFile(sampleContent() / relative));
        ++compared;
    }
    // Keeps the test from passing when the generator succeeds but writes few files or none.
    EXPECT_GE(compared, 80);
}

}  // namespace
}  // namespace korvel::server::testing
