#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/child_process.h"
#include "platform/files.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "server/database_probe.h"
#include "server/server_harness.h"

namespace korvel::testing {
namespace {

using server::testing::DatabaseProbe;
using server::testing::sampleContent;
using server::testing::ServerProcess;
using server::testing::TempDir;

std::filesystem::path buildDir() {
    const char* dir = std::getenv("KORVEL_BUILD_DIR");
    return dir ? dir : "";
}

struct Rgb {
    int r, g, b;
};

// Share of the pixels of a screenshot's box (pixels from the top left) within 12 of `colour` on
// every channel.
double shareNear(const DecodedImage& shot, int x0, int y0, int x1, int y1, Rgb colour) {
    int near = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all) {
            // Decoded rows run bottom first.
            const std::size_t row = static_cast<std::size_t>(shot.height - 1 - y);
            const auto* p = &shot.rgba[(row * shot.width + x) * 4];
            near += std::abs(p[0] - colour.r) <= 12 && std::abs(p[1] - colour.g) <= 12 &&
                    std::abs(p[2] - colour.b) <= 12;
        }
    return static_cast<double>(near) / all;
}

const nlohmann::json* findNode(const nlohmann::json& node, const std::string& name) {
    if (node.value("name", "") == name)
        return &node;
    const auto children = node.find("children");
    if (children == node.end())
        return nullptr;
    for (const auto& child : *children)
        if (const auto* found = findNode(child, name))
            return found;
    return nullptr;
}

// The container of the scratch card: the one that holds the card's buttons.
const nlohmann::json* findCard(const nlohmann::json& node) {
    if (node.value("name", "") == "widgetContainer" && findNode(node, "panelButton"))
        return &node;
    const auto children = node.find("children");
    if (children == node.end())
        return nullptr;
    for (const auto& child : *children)
        if (const auto* found = findCard(child))
            return found;
    return nullptr;
}

// korvel-server on the sample content and the korvel program played headless against it on a
// landscape screen, with a browser command that notes the addresses it is given.
class GameRun : public ::testing::Test {
  protected:
    GameRun() : server(sampleContent(), dir.path() / "server.sqlite") {
        std::filesystem::create_directories(dir.path() / "config");
        writeFileAtomic(dir.path() / "config/settings.json",
                        std::string(R"({"firstTime":1,"PermissionsDone":1})"));
        writeFileAtomic(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened.string() + "'\n");
        ::chmod(browser.c_str(), 0755);
    }

    // Plays the script for `frames` frames of 0.04 s, a screenshot every 1.5 s; false when korvel
    // failed. `log` and `roots` (the scene at exit) hold what it left.
    bool play(const std::string& script, int frames) {
        writeFileAtomic(dir.path() / "session.script", script);
        const std::vector<std::string> args = {(buildDir() / "src/app/korvel").string(),
                                               "--headless",
                                               "--server",
                                               server.baseUrl(),
                                               "--ar-script",
                                               (dir.path() / "session.script").string(),
                                               "--size",
                                               "1280x720",
                                               "--fixed-step",
                                               "0.04",
                                               "--frames",
                                               std::to_string(frames),
                                               "--screenshot-every",
                                               "1.5",
                                               "--screenshots",
                                               shots.string(),
                                               "--dump-scene",
                                               (dir.path() / "scene.json").string(),
                                               "--browser-command",
                                               browser.string(),
                                               "--data-dir",
                                               (dir.path() / "data").string(),
                                               "--cache-dir",
                                               (dir.path() / "cache").string(),
                                               "--config-dir",
                                               (dir.path() / "config").string(),
                                               "--screen",
                                               "MODE_RA_AUTO"};
        const auto logFile = dir.path() / "korvel.log";
        const int status = runProgram(args, logFile);
        log = readFileText(logFile).value_or("");
        const auto scene = nlohmann::json::parse(
            readFileText(dir.path() / "scene.json").value_or("{}"), nullptr, false);
        roots = {{"children", scene.contains("nodes") ? scene["nodes"] : nlohmann::json::array()}};
        return status == 0;
    }

    // Screenshot `index`, taken at 1.5 s x index.
    DecodedImage shot(int index) const {
        char name[32];
        std::snprintf(name, sizeof name, "shot-%04d.png", index);
        const auto bytes = readFileBytes(shots / name);
        EXPECT_TRUE(bytes) << name;
        return codec.decode(bytes ? *bytes : std::vector<std::uint8_t>{});
    }

    void expectActive(const std::vector<std::pair<std::string, bool>>& expected) const {
        for (const auto& [name, active] : expected) {
            const auto* node = findNode(roots, name);
            ASSERT_TRUE(node) << name;
            EXPECT_EQ(node->value("active", !active), active) << name;
        }
    }

    TempDir dir;
    ServerProcess server;
    PngJpegImageCodec codec;
    const std::filesystem::path shots = dir.path() / "shots";
    const std::filesystem::path opened = dir.path() / "opened.txt";
    const std::filesystem::path browser = dir.path() / "browser.sh";
    std::string log;
    nlohmann::json roots;
};

const Rgb kCoverGrey{190, 190, 200}, kWonYellow{250, 200, 60}, kButton{237, 92, 46};

// korvel played by hand against korvel-server on the sample content: the winning card is
// rubbed away with the finger, its win button opens the rules, whose reading opens the browser,
// the form is filled and sent, and the win panel shows the server's answer and opens the prize.
TEST_F(GameRun, AWinningCardFromTheScratchToTheRegistration) {
    ASSERT_FALSE(buildDir().empty()) << "KORVEL_BUILD_DIR is not set";
    std::string script =
        "0.2 recognise demo-jeu-gagne Affiche Jeu gagnant\n"
        "0.3 found\n"
        "0.5 pose 0 40 0 90 180 0\n";
    // Rows across the card, which lies between x 374 and 906, y 125 and 548 of the screen.
    int t = 2;
    for (int y : {540, 470, 400, 330, 260, 190, 140})
        script += std::to_string(t++) + " drag 900 " + std::to_string(y) + " 380 " +
                  std::to_string(y) + " 0.6\n";
    script +=
        "10 tapnode boutonGagne\n"
        "11.5 press clickURLButton\n"
        "12 press agreeToRules\n"
        "13 press nextPanelButton\n"
        "14 type if_email jeanne@example.org\n"
        "14.2 type if_nom Dupré / Lüttich; #1\n"
        "14.4 type if_prenom Jeanne\n"
        "14.8 type if_telephone 06 12 34 56 78\n"
        "15 type if_JJ 01\n"
        "15.2 type if_MM 02\n"
        "15.4 type if_AAAA 1990\n"
        "15.6 type if_extra 75011\n"
        "16.5 press sendFormButton\n"
        "17 press openGiftButton\n";
    ASSERT_TRUE(play(script, 470)) << log;

    // What the player saw: the cover before, the won picture once rubbed, then the win panel.
    const DecodedImage before = shot(1);
    ASSERT_EQ(before.width, 1280);
    EXPECT_GT(shareNear(before, 400, 200, 880, 520, kCoverGrey), 0.4);
    EXPECT_LT(shareNear(before, 400, 200, 880, 520, kWonYellow), 0.01);
    const DecodedImage revealed = shot(6);
    EXPECT_LT(shareNear(revealed, 400, 200, 880, 520, kCoverGrey), 0.05);
    EXPECT_GT(shareNear(revealed, 400, 200, 880, 520, kWonYellow), 0.3);
    // The win panel's gift button in the middle of the screen.
    EXPECT_GT(shareNear(shot(12), 500, 445, 780, 495, kButton), 0.6);

    // The rules address and the prize link (which the server gives without its scheme) went to
    // the browser as they are, each as one argument.
    EXPECT_EQ(readFileText(opened).value_or(""), server.baseUrl() + "media/game/reglement.html\n" +
                                                     "https://www.example.org/korvel/lots/cafe\n");

    // The answer, the win panel and the card that cannot register twice.
    EXPECT_NE(log.find("RETURN URL = {\"data\":{\"game\":{\"statut\":\"ok\""), std::string::npos)
        << log;
    expectActive({{"pano_gagne", true},
                  {"pano_data", false},
                  {"pano_regles", false},
                  {"bravo", true},
                  {"boutonGagne", false},
                  {"loader", false}});
    EXPECT_FALSE(findNode(roots, "goFront")) << "the scratch zone outlives the reveal";
    // Laid out for a portrait phone, the panels shown on this landscape screen kept their close
    // buttons on it.
    for (const char* panel : {"pano_regles", "pano_data", "pano_gagne"}) {
        const auto* close = findNode(*findNode(roots, panel), "closeButton");
        ASSERT_TRUE(close) << panel;
        const auto position = close->value("position", std::vector<float>{-1, -1, 0});
        EXPECT_TRUE(position[0] > 0 && position[0] < 1280 && position[1] > 0 && position[1] < 720)
            << panel << " closes at " << position[0] << ", " << position[1];
    }

    // The server stored one registration, each typed value whole.
    DatabaseProbe db(dir.path() / "server.sqlite");
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM registrations"), 1);
    EXPECT_EQ(db.texts("SELECT email || '|' || nom || '|' || telephone || '|' || datenaissance || "
                       "'|' || extra_name || '|' || extra_value FROM registrations"),
              std::vector<std::string>{
                  "jeanne@example.org|Dupré / Lüttich; #1|06 12 34 56 78|01-02-1990|Ville|75011"});
}

// The closed game of the sample content: the card stays whole under the finger, which opens the
// message panel with the server's reason.
TEST_F(GameRun, AClosedGameShowsItsReasonAndNeverReveals) {
    ASSERT_FALSE(buildDir().empty()) << "KORVEL_BUILD_DIR is not set";
    ASSERT_TRUE(
        play("0.2 recognise demo-jeu-erreur Affiche Jeu terminé\n"
             "0.3 found\n"
             "0.5 pose 0 40 0 90 180 0\n"
             "2 drag 900 540 380 540 0.6\n"
             "3 drag 900 300 380 300 0.6\n",
             120))
        << log;
    expectActive({{"pano_error", true},
                  {"bravo", false},
                  {"boutonGagne", false},
                  {"fireworks", false},
                  {"loader", false}});
    EXPECT_TRUE(findNode(roots, "goFront")) << "an error card revealed";
    // The card's own error marker, beside its buttons (the marker picture has one too).
    const auto* card = findCard(roots);
    ASSERT_TRUE(card);
    const auto* marker = findNode(*card, "errorOccurFlag");
    ASSERT_TRUE(marker);
    EXPECT_TRUE(marker->value("active", false));
    // The cover is still whole above the message panel, dark in the middle of the screen with
    // its close button.
    const DecodedImage end = shot(2);
    EXPECT_GT(shareNear(end, 400, 175, 880, 190, kCoverGrey), 0.8);
    EXPECT_LT(shareNear(end, 400, 100, 880, 620, kWonYellow), 0.01);
    EXPECT_GT(shareNear(end, 450, 300, 830, 500, {44, 52, 60}), 0.3);
    EXPECT_GT(shareNear(end, 780, 220, 860, 270, kButton), 0.4);
}

}  // namespace
}  // namespace korvel::testing
