#include <gtest/gtest.h>

#include <string>

#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "engine/ui/toggle.h"
#include "platform/app_folders.h"
#include "platform/json/json_file_settings.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "platform/temp_folder.h"
#include "screens/ar_ui_layer.h"
#include "screens/mode_ra_auto.h"
#include "scripting/script_runner.h"
#include "support/fixed_device.h"
#include "support/test_world.h"
#include "ui/ui_manager.h"

namespace korvel::testing {
namespace {

// The AR screen with the UI around it, on a portrait phone, with a settings file of its own.
struct UiLayerScreen {
    explicit UiLayerScreen(const std::filesystem::path& settingsFile) : settings(settingsFile) {
        w->setService<ArPlatform>(&ar);
        w->setService<Device>(&device);
        w->setService<Settings>(&settings);
        folders.persistentDataPath = data.path();
        w->setService<AppFolders>(&folders);
        w->screen().setSize(720, 1280);
        screen = buildModeRaAuto(w.world(), "demo");
        ui = buildArUiLayer(w.world(), *w->find("Canvas"));
        runner = &w->createNode("script").addComponent<ScriptRunner>();
        w.step();
    }
    void play(const std::string& text) {
        const ScriptParseResult script = parseArScript(text);
        ASSERT_TRUE(script.ok()) << script.error;
        runner->play(script.commands, ar);
        ASSERT_TRUE(w.stepUntil([&] { return runner->finished(); }, 2000));
        w.stepFor(1.0);
    }
    bool shown(const char* name) {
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
    EXPECT_EQ(JsonFileSettings(file).getInt("firstTime"), 1);
    EXPECT_FALSE(s.shown("firstLaunch"));
    EXPECT_EQ(ui.status, UIManager::UIManagerStatus::HELP);
    EXPECT_TRUE(s.shown("tutoPortrait"));

    s.play("0 press next_page2\n1 press next_page3\n");
    EXPECT_EQ(ui.pagePortraitTransition->CurrentPage->node().name(), "page3");
    s.play("0 press BackToRa\n");
    EXPECT_EQ(ui.status, UIManager::UIManagerStatus::RA);
    EXPECT_FALSE(s.shown("tutoPortrait"));

    s.play("0 press ToggleMenu\n");
    EXPECT_EQ(ui.menuPanel->status, MenuBurgerStatus::OPENED);
    EXPECT_TRUE(s.shown("menuBodyPortrait"));
    EXPECT_TRUE(ui.togglegroupPortrait->toggles()[0]->isOn()) << "the AR view's entry";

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

}  // namespace
}  // namespace korvel::testing
