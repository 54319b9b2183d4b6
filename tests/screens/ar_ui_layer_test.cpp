/*
 * Checks the UI laid around the AR screen: the first-launch terms, tutorial, menu and credits, and
 * the room left for the send-picture button. A settings file decides where the UI starts: with
 * "firstTime" stored as 1 it goes straight to the AR view, otherwise it shows the first-launch
 * panel. For that reason a test has to write the file before it builds UiLayerScreen. Scripts then
 * press controls by node name, and the result is read from the UIManager's state and from which
 * nodes are active.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "engine/math/rect.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/toggle.h"
#include "platform/app_folders.h"
#include "platform/json/json_file_settings.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "platform/temp_folder.h"
#include "screens/ar_ui_layer.h"
#include "screens/mode_ra_auto.h"
#include "screens/scanning_hint.h"
#include "scripting/script_runner.h"
#include "support/fixed_device.h"
#include "support/test_world.h"
#include "ui/ui_manager.h"

namespace korvel::testing {
namespace {

// The AR screen with the UI around it, on a portrait phone, with a settings file of its own.
struct UiLayerScreen {
    // The order of the calls matters. The services come first because the builders' components use
    // them, the UI layer goes onto the "Canvas" node that buildModeRaAuto has to create
    // beforehand, and the scanning hint needs both the canvas and the manager of that screen. The
    // settings path belongs to the caller, so a test can read the same file through a second
    // object.
    explicit UiLayerScreen(const std::filesystem::path& settingsFile, int width = 720,
                           int height = 1280)
        : settings(settingsFile) {
        w->setService<ArPlatform>(&ar);
        w->setService<Device>(&device);
        w->setService<Settings>(&settings);
        folders.persistentDataPath = data.path();
        w->setService<AppFolders>(&folders);
        w->screen().setSize(width, height);
        screen = buildModeRaAuto(w.world(), "demo");
        ui = buildArUiLayer(w.world(), *w->find("Canvas"));
        buildScanningHint(*screen.canvas, *screen.manager);
        runner = &w->createNode("script").addComponent<ScriptRunner>();
        w.step();
    }
    // This runs the script to its end and then one more second, so that page and menu transitions
    // have settled when the caller checks them. A failed assertion returns from here only; the
    // test itself carries on.
    void play(const std::string& text) {
        const ScriptParseResult script = parseArScript(text);
        ASSERT_TRUE(script.ok()) << script.error;
        runner->play(script.commands, ar);
        ASSERT_TRUE(w.stepUntil([&] { return runner->finished(); }, 2000));
        w.stepFor(1.0);
    }
    bool shown(const char* name) {
        // A name that is not in the world counts as not shown, so EXPECT_FALSE on this helper also
        // passes for a misspelt or renamed node. activeInHierarchy makes a hidden parent count as
        // well.
        Node* node = w->find(name);
        return node && node->activeInHierarchy();
    }

    TestWorld w{1.0f / 30.0f};
    SimulatedArPlatform ar;
    FixedDevice device;
    JsonFileSettings settings;
    TempFolder data;
    AppFolders folders;
    ArScreen screen;
    Ref<UIManager> ui;
    ScriptRunner* runner = nullptr;
};

TEST(ArUiLayer, FirstLaunchTutorialMenuAndCreditsByScriptedPresses) {
    TempFolder config;
    const auto file = config / "settings.json";
    UiLayerScreen s(file);
    UIManager& ui = *s.ui;
    EXPECT_TRUE(s.shown("firstLaunch"));
    EXPECT_FALSE(ui.closeCGUButton->activeSelf());

    s.play("0 press ValidateCGU\n");
    // The file is read through a new object, which proves that the acceptance reached the disk and
    // not merely the settings held in memory by the screen.
    EXPECT_EQ(JsonFileSettings(file).getInt("firstTime"), 1);
    EXPECT_FALSE(s.shown("firstLaunch"));
    EXPECT_EQ(ui.status, UIManager::UIManagerStatus::HELP);
    EXPECT_TRUE(s.shown("tutoPortrait"));

    // Times count from the start of each script, so the second press comes one second after the
    // first, when page 2 has had time to come in with its own button.
    s.play("0 press next_page2\n1 press next_page3\n");
    EXPECT_EQ(ui.pagePortraitTransition->CurrentPage->node().name(), "page3");
    s.play("0 press BackToRa\n");
    EXPECT_EQ(ui.status, UIManager::UIManagerStatus::RA);
    EXPECT_FALSE(s.shown("tutoPortrait"));

    s.play("0 press ToggleMenu\n");
    EXPECT_EQ(ui.menuPanel->status, MenuBurgerStatus::OPENED);
    EXPECT_TRUE(s.shown("menuBodyPortrait"));
    EXPECT_TRUE(ui.togglegroupPortrait->toggles()[0]->isOn()) << "the AR view's entry";

    // Turning the screen while the menu is open must keep it open and swap the portrait body for
    // the landscape one.
    s.play("0 resize 1280 720\n");
    EXPECT_EQ(ui.menuPanel->status, MenuBurgerStatus::OPENED);
    EXPECT_TRUE(s.shown("menuBodyLandscape"));
    EXPECT_FALSE(s.shown("menuBodyPortrait"));

    s.play("0 press OnCredits\n");
    EXPECT_EQ(ui.status, UIManager::UIManagerStatus::CREDITS);
    EXPECT_TRUE(s.shown("credits"));
    EXPECT_EQ(ui.menuPanel->status, MenuBurgerStatus::CLOSED);

    s.play("0 back\n");
    EXPECT_TRUE(s.w->application().quitRequested()) << "no open marker: the statistics are done";
}

TEST(ArUiLayer, ALaterStartGoesStraightToTheArViewWithTheMenuClosed) {
    TempFolder config;
    const auto file = config / "settings.json";
    {
        // The block ends the writer's life, after save, before the screen opens the same file.
        JsonFileSettings settings(file);
        settings.setInt("firstTime", 1);
        settings.save();
    }
    UiLayerScreen s(file);
    EXPECT_FALSE(s.shown("firstLaunch"));
    EXPECT_FALSE(s.shown("firstLaunchBackground"));
    EXPECT_TRUE(s.shown("ToggleMenu"));
    EXPECT_EQ(s.ui->menuPanel->status, MenuBurgerStatus::CLOSED);
    EXPECT_FALSE(s.shown("tutoPortrait"));
    EXPECT_FALSE(s.shown("cgu"));
    EXPECT_FALSE(s.shown("credits"));
}

// Every node of that name below `root`, shown or not.
void collect(Node& root, std::string_view name, std::vector<Node*>& out) {
    // This goes depth first and adds a match before its descendants. It also searches inside a
    // match, so nested nodes of the same name are all found; the root itself is not compared.
    for (const auto& child : root.children()) {
        if (child->name() == name)
            out.push_back(child.get());
        collect(*child, name, out);
    }
}

// The rectangle a control covers on the screen, in pixels.
Rect screenRect(const Node& node) {
    // Corners 0 and 2 are opposite each other and serve as the minimum and the maximum: (10, 20)
    // and (110, 60) give a rectangle at (10, 20), 100 wide and 40 high. This is exact only for a
    // control that is not rotated. The node must have a RectTransform, as the pointer is used
    // without a check.
    const auto corners = node.getComponent<RectTransform>()->worldCorners();
    return {corners[0].x, corners[0].y, corners[2].x - corners[0].x, corners[2].y - corners[0].y};
}

TEST(ArUiLayer, TheSendPictureButtonCoversNoOtherControlOfTheArViewAtAnyScreenSize) {
    // The controls of the AR view, while scanning or with a marker open.
    const char* const controls[] = {"ToggleMenu",   "cancelButton",    "reframeButton",
                                    "backMarkerON", "backMarkerOFF",   "AROptions",
                                    "scanningHint", "playPauseAnimFs", "closeButton"};
    // Both orientations are covered, each with a size of its own proportions: 1280 x 720 is 16:9
    // and 640 x 480 is 4:3. The layouts change with both, so a gap that is wide enough on one
    // screen may be missing on another.
    const struct {
        int width;
        int height;
    } sizes[] = {{1280, 720}, {640, 480}, {720, 1280}, {480, 854}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        TempFolder config;
        {
            // A later start: the AR view with its menu, past the terms.
            JsonFileSettings settings(config / "settings.json");
            settings.setInt("firstTime", 1);
            settings.save();
        }
        UiLayerScreen s(config / "settings.json", size.width, size.height);
        ASSERT_TRUE(s.shown("ToggleMenu"));
        Node* send = s.w->find("sendCaptureButton");
        ASSERT_NE(send, nullptr);
        const Rect button = screenRect(*send);
        const Rect screen(0, 0, static_cast<float>(size.width), static_cast<float>(size.height));
        // A button without area could pass the overlap checks below while proving nothing, so its
        // width is checked first.
        EXPECT_GT(button.width, 0.0f);
        EXPECT_GE(button.xMin(), screen.xMin());
        EXPECT_GE(button.yMin(), screen.yMin());
        EXPECT_LE(button.xMax(), screen.xMax());
        EXPECT_LE(button.yMax(), screen.yMax());
        for (const char* name : controls) {
            // The menu has a layout for each orientation; the marker's controls are hidden
            // until a marker opens: all are checked.
            std::vector<Node*> others;
            collect(*s.screen.canvas, name, others);
            // This fails when a control has been renamed or removed; otherwise the loop below
            // would run zero times and the name would pass unchecked.
            ASSERT_FALSE(others.empty()) << name;
            for (const Node* other : others) {
                const Rect covered = screenRect(*other);
                EXPECT_FALSE(button.overlaps(covered))
                    << name << " at (" << covered.x << ", " << covered.y << ") " << covered.width
                    << " x " << covered.height << "; the button at (" << button.x << ", "
                    << button.y << ") " << button.width << " x " << button.height;
            }
        }
    }
}

}  // namespace
}  // namespace korvel::testing
