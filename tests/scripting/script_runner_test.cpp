/*
 * Plays short text scripts against a simulated world and checks what they did to the controls, the
 * screen, the application and the camera platform. The fixture's play() parses a text, hands its
 * commands to the runner together with the platform, and then steps the world so that the commands
 * come due. The number that opens a command is its time in seconds, counted from the play() call,
 * so a test can play several scripts in a row, each starting at 0. Results are read from
 * callbacks, from the watcher's event list or from the world's log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/screen.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "platform/simulated/simulated_ar_platform.h"
#include "scripting/script_runner.h"
#include "support/test_world.h"

namespace korvel::testing {
namespace {

// Notes what the application was told.
class AppWatcher : public Behaviour {
  public:
    void onApplicationPause(bool paused) override { events.push_back(paused ? "pause" : "resume"); }
    void onApplicationFocus(bool focused) override { events.push_back(focused ? "focus" : "blur"); }
    // The back command arrives as the Escape key, so it has to be polled here each frame, while
    // pause and focus come in through callbacks.
    void update() override {
        if (world().input().getKeyDown(KeyCode::Escape))
            events.push_back("back");
    }
    std::vector<std::string> events;
};

// A screen-space UI with a few controls, and a runner fed by a script text.
class Script : public ::testing::Test {
  protected:
    Script() {
        w->screen().setSize(800, 600);
        w->createNode("EventSystem").addComponent<EventSystem>();
        canvas = &w->createNode("Canvas");
        canvas->addComponent<RectTransform>();
        canvas->addComponent<Canvas>();
        watcher = &w->createNode("watcher").addComponent<AppWatcher>();
        runner = &w->createNode("script").addComponent<ScriptRunner>();
        // One step runs before any script, so the nodes have been through a frame when the first
        // command comes due.
        w.step();
    }
    // Both anchors sit at the canvas's origin corner, which makes `position` the centre of the
    // control in screen pixels: {100, 100} covers 50..150 x 75..125. Controls placed 200 pixels
    // apart therefore do not overlap.
    Node& control(const std::string& name, Vector2 position) {
        Node& node = canvas->createChild(name);
        auto& r = node.addComponent<RectTransform>();
        r.setAnchors({0, 0}, {0, 0});
        r.setSizeDelta({100, 50});
        r.setAnchoredPosition(position);
        node.addComponent<Image>();
        return node;
    }
    // A script that fails to parse ends this helper but not the calling test, because a fatal
    // assertion returns from its own function only; the test's later expectations still run.
    void play(const std::string& text, double seconds) {
        const ScriptParseResult script = parseArScript(text);
        ASSERT_TRUE(script.ok()) << script.error;
        runner->play(script.commands, ar);
        w.stepFor(seconds);
    }

    TestWorld w{0.1f};
    SimulatedArPlatform ar;
    // These point into nodes of the world above, so they are valid only while those nodes exist.
    Node* canvas = nullptr;
    AppWatcher* watcher = nullptr;
    ScriptRunner* runner = nullptr;
};

// The inactive node is created first and must be passed over. Both presses then land on the second
// node, and the third, which has the same name, gets none.
TEST_F(Script, PressReachesTheFirstActiveNodeOfThatName) {
    int first = 0, second = 0, hidden = 0;
    Node& off = control("ok", {100, 100});
    off.addComponent<Button>().onClick.add([&] { ++hidden; });
    off.setActive(false);
    control("ok", {300, 100}).addComponent<Button>().onClick.add([&] { ++first; });
    control("ok", {500, 100}).addComponent<Button>().onClick.add([&] { ++second; });
    play("0 press ok\n0.5 press ok\n", 1.0);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
}

// A refused press leaves a warning and does not stop the script: the press on 'nowhere' at 0.4 is
// still reported after 'locked' was refused at 0.2.
TEST_F(Script, PressFlipsTogglesAndRefusesWhatCannotReact) {
    auto& toggle = control("sound", {100, 100}).addComponent<Toggle>();
    int clicks = 0;
    auto& locked = control("locked", {300, 100}).addComponent<Button>();
    locked.interactable = false;
    locked.onClick.add([&] { ++clicks; });
    play("0 press sound\n0.2 press locked\n0.4 press nowhere\n", 1.0);
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "'locked' is not interactable"));
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "no active node 'nowhere'"));
}

// The first tap falls inside the button and the one at 10, 10 misses it. The third names the node
// instead of a point, which brings the count to 2.
TEST_F(Script, TapsGoThroughThePointerLikeAFinger) {
    int clicks = 0;
    control("ok", {300, 100}).addComponent<Button>().onClick.add([&] { ++clicks; });
    // The button's rectangle spans 250..350 x 75..125 on the screen.
    play("0 tap 300 100\n0.5 tap 10 10\n1 tapnode ok\n", 1.5);
    EXPECT_EQ(clicks, 2);
}

// Both commands share time 0 and both must run. Typing also ends the edit, so onEndEdit delivers
// the text without a further command.
TEST_F(Script, TypeAndSlideSetTheirControls) {
    auto& field = control("email", {100, 300}).addComponent<InputField>();
    std::string ended;
    field.onEndEdit.add([&](std::string text) { ended = std::move(text); });
    auto& slider = control("volume", {300, 300}).addComponent<Slider>();
    play("0 type email jean@exemple.fr\n0 slide volume 0.75\n", 0.5);
    EXPECT_EQ(field.text(), "jean@exemple.fr");
    EXPECT_EQ(ended, "jean@exemple.fr");
    EXPECT_FLOAT_EQ(slider.value(), 0.75f);
}

// Turning to portrait swaps 1280 x 720 into 720 x 1280. With both landscape flags off, the turn
// back is ignored and the width stays 720.
TEST_F(Script, ScreenCommandsFollowTheRotationFlags) {
    play("0 resize 1280 720\n", 0.2);
    EXPECT_EQ(w->screen().width(), 1280);
    play("0 turn portrait\n", 0.2);
    EXPECT_EQ(w->screen().width(), 720);
    EXPECT_EQ(w->screen().height(), 1280);
    w->screen().autorotateToLandscapeLeft = false;
    w->screen().autorotateToLandscapeRight = false;
    play("0 turn landscape\n", 0.2);
    EXPECT_EQ(w->screen().width(), 720);
}

// Focus, pause and back reach the behaviours in script order, while the network commands go to the
// host's setNetwork callback. Quit leaves a request that can be read afterwards, and the runner
// counts as finished once this last command has run.
TEST_F(Script, ApplicationCommandsReachEveryBehaviour) {
    std::vector<bool> network;
    runner->setNetwork = [&](bool online) { network.push_back(online); };
    play(
        "0 focus lost\n0.1 focus gained\n0.2 pause on\n0.3 pause off\n0.4 back\n0.5 network off\n"
        "0.6 network on\n0.7 quit\n",
        1.0);
    const std::vector<std::string> expected = {"blur", "focus", "pause", "resume", "back"};
    EXPECT_EQ(watcher->events, expected);
    EXPECT_EQ(network, (std::vector<bool>{false, true}));
    EXPECT_TRUE(w->application().quitRequested());
    EXPECT_TRUE(runner->finished());
}

// The first script has to run before openFullscreen is set, since it covers the case without a
// host. The second warning names another node, so the one already in the log cannot satisfy the
// last check.
TEST_F(Script, FullscreenHandsTheNamedNodeToTheHostOrSaysItCannot) {
    std::vector<Node*> opened;
    Node& shown = w->createNode("objectWidget");
    Node& hidden = w->createNode("hiddenWidget");
    hidden.setActive(false);
    play("0 fullscreen objectWidget\n", 0.5);
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "cannot open 'objectWidget' fullscreen"))
        << "no host to load the model";
    runner->openFullscreen = [&](Node& node) { opened.push_back(&node); };
    play("0 fullscreen objectWidget\n0.1 fullscreen hiddenWidget\n", 0.5);
    EXPECT_EQ(opened, std::vector<Node*>{&shown});
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "cannot open 'hiddenWidget' fullscreen"));
}

TEST_F(Script, CameraCommandsDriveTheSimulatedPlatform) {
    ar.initialize();
    std::vector<std::string> seen;
    // Declared after `seen`, so the bag is destroyed before the vector its callbacks write to.
    SubscriptionBag bag;
    bag += ar.newSearchResult.subscribe([&](const TargetSearchResult& r) {
        seen.push_back("result " + r.uniqueTargetId + " " + r.targetName);
        // Tracking starts from inside the result callback, as a client would do it; the expected
        // "found" follows from this call.
        ar.startTracking(r.uniqueTargetId);
    });
    bag +=
        ar.trackingFound.subscribe([&](const std::string& id) { seen.push_back("found " + id); });
    bag += ar.trackingLost.subscribe([&](const std::string& id) { seen.push_back("lost " + id); });
    const ScriptParseResult script =
        parseArScript("0 recognise t-1 Affiche\n0.5 pose 1 20 2 90 180 0\n1 lost\n1.5 found\n");
    ASSERT_TRUE(script.ok());
    runner->play(script.commands, ar);
    // play() is not used here because the platform needs its own update with the world's time
    // after each step. At 0.1 s a step, 25 steps reach about 2.5 s, well past the last command at
    // 1.5 s.
    for (int i = 0; i < 25; ++i) {
        w.step();
        ar.update(w->time().timeAsDouble());
    }
    const std::vector<std::string> expected = {"result t-1 Affiche", "found t-1", "lost t-1",
                                               "found t-1"};
    EXPECT_EQ(seen, expected);
    EXPECT_FLOAT_EQ(ar.pose().position.y, 20.0f);
}

}  // namespace
}  // namespace korvel::testing
