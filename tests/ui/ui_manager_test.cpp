/*
 * Runs the UI manager over a full set of screens and checks which of them show as the user goes
 * through the application. Screens builds the nodes, wires them into the manager and backs it with
 * a settings file in a temporary folder. After one step, in which the manager starts up, the tests
 * call its handlers directly, as buttons would, and read its status and the active flags of the
 * nodes. The folder is declared before the screens in each test, so it outlives the settings that
 * write into it. The quit test also uses the static request event and the answer event that
 * Screens passes to the manager.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/toggle.h"
#include "engine_ui/ui_scene.h"
#include "platform/json/json_file_settings.h"
#include "platform/temp_folder.h"
#include "ui/ui_manager.h"

namespace korvel::testing {
namespace {

using Status = UIManager::UIManagerStatus;

RectLayout edge(Vector2 at) {
    return {at, at, {0.5f, 0.5f}, {0, 0}, {10, 10}};
}
RectLayout fullScreen() {
    return {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};
}

// The screens around the AR view on a 600 x 800 (portrait) screen, with a settings file of its
// own: two tutorials of three pages, the terms, the credits, the menu's two entry groups.
struct Screens {
    // The size and the settings service are set before the manager is created, so that it finds a
    // portrait screen and the test's own file when it starts.
    explicit Screens(const std::filesystem::path& settingsFile) : settings(settingsFile) {
        scene.w->screen().setSize(600, 800);
        scene.w->setService<Settings>(&settings);
        Node& canvas = *scene.canvasNode;
        // The anchors come first because pageSet, called further down, dereferences both pointers.
        left = &rectOf(scene.add("anchorLeft", edge({0, 0.5f})));
        right = &rectOf(scene.add("anchorRight", edge({1, 0.5f})));
        World::BuildScope build(scene.w.world(), canvas);
        ui = &scene.w->createNode("UIManager", &canvas).addComponent<UIManager>();
        // This is the answer to a quit request: raising it tells the manager that the statistics
        // have been sent.
        ui->sendStatsDone = &statsDone;
        ui->firstLaunch = scene.add("firstLaunch", fullScreen());
        ui->firstLaunchBackground = scene.add("firstLaunchBackground", fullScreen());
        ui->closeCGUButton = scene.add("closeCGUButton", pixels(0, 0, 40, 40));
        ui->cgu = scene.add("cgu", fullScreen());
        ui->credits = scene.add("credits", fullScreen());
        ui->tutoPortrait = scene.add("tutoPortrait", fullScreen());
        ui->tutoLandscape = scene.add("tutoLandscape", fullScreen());
        ui->tutoPortraitNextPage1Button = scene.add("next_portrait", pixels(0, 0, 40, 40));
        ui->tutoLandscapeNextPage1Button = scene.add("next_landscape", pixels(0, 0, 40, 40));
        ui->pagePortraitTransition = pageSet(*ui->tutoPortrait, "portrait");
        ui->pageLandscapeTransition = pageSet(*ui->tutoLandscape, "landscape");
        ui->togglegroupPortrait = entries("portrait");
        ui->togglegroupLandscape = entries("landscape");
        ui->menuPanel = scene.w->createNode("menu", &canvas).addComponent<MenuBurger>();
    }

    // Builds a chain 0 - 1 - 2 linked both ways. The order of creation is the order in the set, so
    // GetPage gives the same index for matching pages of the two tutorials.
    PageTransition& pageSet(Node& tutorial, const std::string& name) {
        auto& set = tutorial.addComponent<PageTransition>();
        set.anchorLeft = *left;
        set.anchorRight = *right;
        Page* previous = nullptr;
        for (int i = 0; i < 3; ++i) {
            Node& node = scene.add(name + std::to_string(i), fullScreen(), &tutorial);
            Page& page = node.addComponent<Page>();
            page.isFirstPage = i == 0;
            // Short enough for a slide to end within the 0.2 s the turning test waits after each
            // move.
            page.transitionSpeed = 0.1f;
            // The first page has nothing before it and keeps an empty previous list; in the same
            // way the last one keeps an empty next list.
            if (previous) {
                previous->nextPages = {&page};
                page.previousPages = {previous};
            }
            set.pages.push_back(&page);
            previous = &page;
        }
        return set;
    }
    // The toggles are made in the order of their index, because the menu test picks one by the
    // numeric value of a section's status.
    ToggleGroup& entries(const std::string& name) {
        Node& groupNode = scene.add("entries_" + name, pixels(0, 0, 100, 100));
        auto& group = groupNode.addComponent<ToggleGroup>();
        for (int i = 0; i < 4; ++i) {
            Node& node =
                scene.add(name + "_entry" + std::to_string(i), pixels(0, 0, 10, 10), &groupNode);
            node.addComponent<Toggle>().setGroup(&group);
        }
        return group;
    }
    // Reads the node's own flag, so a hidden parent does not change the answer.
    bool active(const Ref<Node>& node) const { return node->activeSelf(); }
    int currentPage(const Ref<PageTransition>& set) const {
        return set->GetPage(set->CurrentPage.get());
    }

    // Declared before scene because the world is given its address: members are destroyed in
    // reverse order, so the settings outlive the world that uses them.
    JsonFileSettings settings;
    OverlayScene scene;
    UIManager::EmptyAction statsDone;
    RectTransform* left = nullptr;
    RectTransform* right = nullptr;
    UIManager* ui = nullptr;
};

// A new settings object reads the file afresh, so this sees what has reached the disk and not what
// the running screens hold in memory.
bool storedFirstTime(const std::filesystem::path& file) {
    return JsonFileSettings(file).getInt("firstTime") == 1;
}

TEST(UIManager, TheFirstLaunchAsksForTheTermsOnceAndTheTutorialFollowsTheAcceptance) {
    TempFolder folder;
    const auto file = folder / "settings.json";
    {
        // The two blocks stand for two runs of the application on the same file. The first set of
        // screens is gone before the second opens the file.
        Screens s(file);
        s.scene.w.step();
        EXPECT_TRUE(s.active(s.ui->firstLaunch));
        EXPECT_FALSE(s.active(s.ui->closeCGUButton));
        EXPECT_FALSE(s.active(s.ui->tutoPortrait));
        // Turning to landscape is held back while the terms are waiting for an answer.
        EXPECT_FALSE(s.scene.w->screen().autorotateToLandscapeLeft);

        // No step follows the call, so the saving, the closing of the terms and the opening of the
        // portrait tutorial all have to happen inside it.
        s.ui->ValidateCGU();
        EXPECT_TRUE(storedFirstTime(file)) << "saved at once, before the next frame";
        EXPECT_TRUE(s.active(s.ui->closeCGUButton));
        EXPECT_FALSE(s.active(s.ui->firstLaunch));
        EXPECT_EQ(s.ui->status, Status::HELP);
        EXPECT_TRUE(s.active(s.ui->tutoPortrait));
        EXPECT_FALSE(s.active(s.ui->tutoLandscape));
    }
    {
        Screens s(file);
        s.scene.w.step();
        EXPECT_FALSE(s.active(s.ui->firstLaunch));
        EXPECT_FALSE(s.active(s.ui->firstLaunchBackground));
        EXPECT_EQ(s.ui->status, Status::RA);
        // With the key removed, a later start would count as a first launch again.
        s.ui->ResetPreferences();
        EXPECT_FALSE(s.settings.hasKey("firstTime"));
    }
}

TEST(UIManager, EachSectionClosesTheOthersAndOnlyAnotherSectionClosesIt) {
    TempFolder folder;
    Screens s(folder / "settings.json");
    s.scene.w.step();
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the manager is
        // passed in.
        void (*open)(UIManager&);
        Status status;
        bool cgu, credits, tutorial;
    };
    // The rows share one set of screens and run in order, each from the state the one before has
    // left. The second row depends on this: it asks the open terms to close themselves, and they
    // must stay open.
    const Row rows[] = {
        {"terms", [](UIManager& u) { u.OnCGU(true); }, Status::CGU, true, false, false},
        {"terms closed by their own handler: no", [](UIManager& u) { u.OnCGU(false); }, Status::CGU,
         true, false, false},
        {"credits", [](UIManager& u) { u.OnCredits(true); }, Status::CREDITS, false, true, false},
        {"tutorial", [](UIManager& u) { u.OnTutoClicked(true); }, Status::HELP, false, false, true},
        {"back to the AR view", [](UIManager& u) { u.BackToRa(); }, Status::RA, false, false,
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.open(*s.ui);
        // Gives screens that do not close at once 0.6 s to do so before the flags are read.
        s.scene.w.stepFor(0.6);
        EXPECT_EQ(s.ui->status, r.status);
        EXPECT_EQ(s.active(s.ui->cgu), r.cgu);
        EXPECT_EQ(s.active(s.ui->credits), r.credits);
        EXPECT_EQ(s.active(s.ui->tutoPortrait), r.tutorial);
    }
}

TEST(UIManager, OpeningTheMenuHighlightsTheCurrentSection) {
    TempFolder folder;
    Screens s(folder / "settings.json");
    s.scene.w.step();
    s.ui->OnCredits(true);
    const auto toggles = s.ui->togglegroupPortrait->toggles();
    // Stops the test here if an entry is missing, since the lines below index the list directly.
    ASSERT_EQ(toggles.size(), 4u);
    s.ui->OpenMenu();  // the menu is closed: nothing highlighted
    EXPECT_FALSE(toggles[static_cast<int>(Status::CREDITS)]->isOn());
    // The status is written directly, so the test needs no opening animation and changes just the
    // condition OpenMenu looks at.
    s.ui->menuPanel->status = MenuBurgerStatus::OPENED;
    s.ui->OpenMenu();
    EXPECT_TRUE(toggles[static_cast<int>(Status::CREDITS)]->isOn());
    EXPECT_FALSE(toggles[0]->isOn());
}

TEST(UIManager, ATurnKeepsTheTutorialOnThePageReached) {
    TempFolder folder;
    Screens s(folder / "settings.json");
    s.scene.w.step();
    s.ui->OnTutoClicked(true);
    s.scene.w.step();
    // The pages are visited one at a time because a move follows links, and page 0 has no link to
    // page 2.
    for (int page = 1; page <= 2; ++page) {
        s.ui->pagePortraitTransition->GotoSpecificPage(
            s.ui->pagePortraitTransition->pages[static_cast<std::size_t>(page)].get());
        s.scene.w.stepFor(0.2);
    }
    ASSERT_EQ(s.currentPage(s.ui->pagePortraitTransition), 2);
    s.scene.w->screen().setSize(800, 600);
    s.ui->UpdateResolution({800, 600});
    // A few frames are allowed for the landscape tutorial to become active and then be taken to
    // page 2.
    s.scene.w.step(3);
    EXPECT_TRUE(s.active(s.ui->tutoLandscape));
    EXPECT_FALSE(s.active(s.ui->tutoPortrait));
    EXPECT_EQ(s.currentPage(s.ui->pageLandscapeTransition), 2);
}

TEST(UIManager, QuittingWaitsForTheStatisticsOnlyWhileSomeoneSendsThem) {
    TempFolder folder;
    // Nobody listens to the quit request: the application closes at once.
    {
        Screens s(folder / "a.json");
        s.scene.w.step();
        s.ui->OnQuit();
        EXPECT_TRUE(s.scene.w->application().quitRequested());
    }
    // The statistics recorder answers: the request is raised once, the answer closes.
    {
        Screens s(folder / "b.json");
        int requests = 0;
        // The event is static and so shared by all managers. The subscription is held by a local
        // of this block, so that it covers this case alone.
        Subscription recorder = UIManager::quitRequestEvt.subscribe([&] { ++requests; });
        s.scene.w.step();
        s.ui->OnQuit();
        // A second call and then the Escape key ask again while the first request is pending; the
        // count must stay at 1.
        s.ui->OnQuit();
        s.scene.w->input().setKey(KeyCode::Escape, true);
        s.scene.w.step();
        EXPECT_EQ(requests, 1);
        EXPECT_FALSE(s.scene.w->application().quitRequested());
        s.statsDone.raise();
        EXPECT_TRUE(s.scene.w->application().quitRequested());
    }
    // No answer: it closes after the bound, with a warning.
    {
        Screens s(folder / "c.json");
        Subscription recorder = UIManager::quitRequestEvt.subscribe([] {});
        s.scene.w.step();
        s.ui->OnQuit();
        // 14 s and then 1.5 s more put the two checks on either side of the 15 s bound: still open
        // at 14, closed by 15.5.
        s.scene.w.stepFor(14.0);
        EXPECT_FALSE(s.scene.w->application().quitRequested());
        s.scene.w.stepFor(1.5);
        EXPECT_TRUE(s.scene.w->application().quitRequested());
        EXPECT_TRUE(s.scene.w.log().contains(log::Level::Warning, "15 s"));
    }
}

}  // namespace
}  // namespace korvel::testing
