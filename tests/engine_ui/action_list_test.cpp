/*
 * Checks how an action list treats its bindings: call order, actions added during a call,
 * destroyed targets, thrown exceptions and copies. Each test binds lambdas that write to a local
 * vector or counter, invokes the list, then compares what was recorded.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/action_list.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

TEST(ActionList, RunsItsActionsInTheOrderTheyWereBound) {
    std::vector<int> ran;
    LaunchActionEvent actions;
    for (int i = 0; i < 3; ++i)
        actions.add([&ran, i] { ran.push_back(i); });
    actions.invoke();
    actions();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

TEST(ActionList, AnActionBoundWhileRunningWaitsForTheNextCall) {
    std::vector<std::string> ran;
    ActionList actions;
    actions.add([&] {
        ran.push_back("first");
        // Adds to the very list that is running. The first call records only "first"; the second
        // runs both bindings and adds another that would wait for a third call.
        actions.add([&] { ran.push_back("added"); });
    });
    actions.invoke();
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    actions.invoke();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "first", "added"}));
}

TEST(ActionList, ActionsOfADestroyedTargetAreSkipped) {
    TestWorld w;
    Node& panel = w->createNode("panel");
    int calls = 0;
    ActionList actions;
    actions.add(panel, [&] { ++calls; });
    actions.add([&] { calls += 10; });
    actions.invoke();
    w->destroy(panel);
    w.step();
    actions.invoke();
    // The first call adds 1 and 10. After the panel is destroyed only the unbound action still
    // counts, so 11 + 10 = 21.
    EXPECT_EQ(calls, 21);
}

TEST(ActionList, AThrowingActionIsLoggedAndTheOthersStillRun) {
    TestWorld w;
    std::vector<std::string> got;
    ActionListOf<std::string> actions;
    // Bound ahead of the recording action, so "ok" arriving shows that the call carries on past
    // the exception.
    actions.add([](const std::string&) { throw std::runtime_error("broken binding"); });
    actions.add([&](const std::string& text) { got.push_back(text); });
    actions.invoke("ok");
    EXPECT_EQ(got, std::vector<std::string>{"ok"});
    EXPECT_TRUE(w.log().contains(log::Level::Error, "broken binding"));
}

TEST(ActionList, ACopyKeepsTheBindingsAndEmptyActionsAreNotBound) {
    int calls = 0;
    ActionList actions;
    actions.add([&] { ++calls; });
    actions.add(ActionList::Action{});
    EXPECT_EQ(actions.size(), 1u);
    ActionList copy = actions;
    actions.clear();
    copy.invoke();
    actions.invoke();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace korvel
