/*
 * Drives screen changes through the real components and checks which scene is active afterwards.
 * Flow registers scene builders on the world of ShellWorld, and a test then requests a load, steps
 * frames and reads active(). A requested load takes effect during a later step, so the tests step
 * between asking for a screen and checking it. Tutorial adds a node with three pages on top of
 * Flow, and reads their active flags back as a string of digits.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/files.h"
#include "shell/check_permissions.h"
#include "shell/main_menu_manager.h"
#include "shell/permissions.h"
#include "shell/screen_names.h"
#include "shell/tuto_manager.h"
#include "shell_fixture.h"

namespace korvel::testing {
namespace {

// The permission screen, the splash and the screens the menu reaches, each a bare node.
struct Flow : ShellWorld {
    Flow() {
        scene(kPermissionScreen, [](Node& root) { root.addComponent<CheckPermissions>(); });
        for (const char* name : {kSplashScreen, kMainSelectionScreen, kModeRaAutoScreen,
                                 kModeRaDemoScreen, kModeCreditsScreen})
            scene(name);
    }
    // Starts the application on the permission screen and lets a frame go by.
    void launch() {
        w->sceneManager().loadScene(kPermissionScreen);
        w.step(3);
    }
};

TEST(ScreenFlow, AFirstLaunchWritesPermissionsDoneAndStaysThenALaterLaunchGoesToTheSplash) {
    Flow t;
    t.launch();
    EXPECT_EQ(t.active(), kPermissionScreen);
    t.w.step(10);
    EXPECT_EQ(t.active(), kPermissionScreen);
    const auto stored = readFileText(t.folders.settingsFile);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find("\"PermissionsDone\": 1"), std::string::npos) << *stored;

    // Plays a second launch in the same world: the nodes go first, then the settings object is
    // rebuilt from the file, so the value read next can come from nowhere but the disk.
    t.clear();
    t.openSettings();
    EXPECT_EQ(t.settings->getInt(kPermissionsDoneKey), 1);
    t.w->sceneManager().loadScene(kPermissionScreen);
    t.w.step();
    EXPECT_EQ(t.active(), kPermissionScreen);
    t.w.step();
    EXPECT_EQ(t.active(), kSplashScreen) << "the splash comes in the frame after the screen";
}

TEST(ScreenFlow, TheContinueButtonLoadsTheSplash) {
    Flow t;
    t.launch();
    t.w->createNode("continue").addComponent<shell::Permissions>().LoadScene();
    t.w.step();
    EXPECT_EQ(t.active(), kSplashScreen);
}

TEST(ScreenFlow, EachMenuOperationLoadsItsScreen) {
    const struct {
        const char* operation;
        // Wraps a pointer to a member function, so calling it takes the menu as its argument and
        // runs that operation on it.
        std::function<void(MainMenuManager&)> call;
        const char* screen;
    } cases[] = {
        {"launchCredit", &MainMenuManager::launchCredit, kModeCreditsScreen},
        {"launchAR_AUTO", &MainMenuManager::launchAR_AUTO, kModeRaAutoScreen},
        {"launchAR_DEMO", &MainMenuManager::launchAR_DEMO, kModeRaDemoScreen},
        {"launch_MainMenu", &MainMenuManager::launch_MainMenu, kMainSelectionScreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        Flow t;
        // The splash is a bare node here, so nothing but the menu operation can move the world off
        // it.
        t.w->sceneManager().loadScene(kSplashScreen);
        t.w.step();
        auto& menu = t.w->createNode("menu").addComponent<MainMenuManager>();
        c.call(menu);
        t.w.step();
        EXPECT_EQ(t.active(), c.screen);
    }
}

struct Tutorial : Flow {
    Tutorial() {
        Node& root = w->createNode("Tuto");
        tuto = &root.addComponent<TutoManager>();
        // All three pages start active, so a state of "100" after the first step shows that the
        // component itself hid the second and third.
        for (Ref<Node>* page : {&tuto->demo1, &tuto->demo2, &tuto->demo3}) {
            *page = root.createChild("page");
            (*page)->setActive(true);
        }
        tuto->url = "https://www.example.org/korvel/tutoriel";
    }
    // One digit per page in the order demo1, demo2, demo3: "010" means that just the second page
    // is active.
    std::string shown() const {
        std::string out;
        for (const Ref<Node>* page : {&tuto->demo1, &tuto->demo2, &tuto->demo3})
            out += (*page)->activeSelf() ? "1" : "0";
        return out;
    }
    TutoManager* tuto = nullptr;
};

TEST(ScreenFlow, TheTutorialOpensOnItsFirstPageAndTurnsToOnePageAtATime) {
    Tutorial t;
    t.tuto->demo2->setActive(true);
    t.w.step();
    EXPECT_EQ(t.shown(), "100");
    t.tuto->gotoDemo3();
    EXPECT_EQ(t.shown(), "001");
    t.tuto->gotoDemo2();
    EXPECT_EQ(t.shown(), "010");
    t.tuto->launchURL();
    // Comparing the whole list also proves that the address was opened once and that turning pages
    // opened nothing.
    EXPECT_EQ(t.browser.opened,
              std::vector<std::string>{"https://www.example.org/korvel/tutoriel"});
}

TEST(ScreenFlow, TheTutorialGoesBackToTheMenuOrOnToTheArScreen) {
    for (const bool toAr : {false, true}) {
        Tutorial t;
        t.w.step();
        toAr ? t.tuto->launchAR_AUTO() : t.tuto->backToMenu();
        t.w.step();
        EXPECT_EQ(t.active(), toAr ? kModeRaAutoScreen : kMainSelectionScreen);
    }
}

TEST(ScreenFlow, LoadingAnUnknownScreenLogsAnErrorAndKeepsTheScreen) {
    Flow t;
    t.w->sceneManager().loadScene(kMainSelectionScreen);
    t.w.step();
    // The scene's top node bears the scene's name, so it can be found by it. Its address is kept
    // because the active name alone would not reveal a screen that had been torn down and built
    // again.
    Node* menu = t.w->find(kMainSelectionScreen);
    ASSERT_NE(menu, nullptr);
    t.w->sceneManager().loadScene("MODE_Inconnu");
    t.w.step(3);
    EXPECT_EQ(t.active(), kMainSelectionScreen);
    EXPECT_EQ(t.w->find(kMainSelectionScreen), menu);
    EXPECT_TRUE(t.w.log().contains(log::Level::Error, "MODE_Inconnu")) << t.w.log().text();
}

}  // namespace
}  // namespace korvel::testing
