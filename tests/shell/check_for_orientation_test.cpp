/*
 * Steps a world by hand and changes its screen size, to see when CheckForOrientation reports a
 * turn. A Watched starts in portrait at 720 x 1280 and collects the sizes sent through
 * OnResolutionChange, and its tests add one or two watchers, let time pass and read the reports.
 * The event and the isAlive flag are static, so watchers on different nodes share them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/world.h"
#include "shell/check_for_orientation.h"
#include "support/test_world.h"

namespace korvel::testing {
namespace {

struct Watched {
    TestWorld w{0.1f};
    std::vector<Vector2> reports;
    // The callback holds this, so a Watched must stay where it was built. Declared after reports,
    // the subscription is also destroyed before it.
    Subscription subscription = CheckForOrientation::OnResolutionChange.subscribe(
        [this](Vector2 size) { reports.push_back(size); });

    Watched() { w->screen().setSize(720, 1280); }
    CheckForOrientation& addWatcher(const char* name = "watcher") {
        return w->createNode(name).addComponent<CheckForOrientation>();
    }
};

TEST(CheckForOrientation, ATurnIsReportedOnceWithTheSwappedSizeWithinHalfASecond) {
    Watched t;
    t.addWatcher();
    // Gets past the first record at 0.5 s, so that there is a portrait size to compare the turn
    // with.
    t.w.stepFor(1.0);
    t.w->screen().setSize(1280, 720);
    t.w.stepFor(0.5);
    ASSERT_EQ(t.reports.size(), 1u);
    EXPECT_EQ(t.reports[0].x, 1280.0f);
    EXPECT_EQ(t.reports[0].y, 720.0f);
    EXPECT_TRUE(t.w.log().contains("Detect resolution change"));
    // Ten more check intervals must not repeat the report.
    t.w.stepFor(5.0);
    EXPECT_EQ(t.reports.size(), 1u);
}

TEST(CheckForOrientation, NothingIsReportedWithoutAChangeEarlyOrForAChangeUndoneBetweenChecks) {
    Watched t;
    t.addWatcher();
    t.w.stepFor(0.2);
    t.w->screen().setSize(1280, 720);  // before the first record, at 0.5 s
    // The first record now holds 1280 x 720, so that size is the starting point and not a change.
    t.w.stepFor(1.0);
    t.w->screen().setSize(720, 1280);
    // Portrait lasts for a single step, too short for a check to see it.
    t.w.step();
    t.w->screen().setSize(1280, 720);  // back before the next check
    t.w.stepFor(10.0);
    EXPECT_TRUE(t.reports.empty());
}

TEST(CheckForOrientation, ListenersAreCalledInSubscriptionOrderAndNeverThroughTheOrientationEvent) {
    Watched t;
    std::vector<int> order;
    Subscription first =
        CheckForOrientation::OnResolutionChange.subscribe([&](Vector2) { order.push_back(1); });
    Subscription second =
        CheckForOrientation::OnResolutionChange.subscribe([&](Vector2) { order.push_back(2); });
    int orientationCalls = 0;
    Subscription orientation = CheckForOrientation::OnOrientationChange.subscribe(
        [&](DeviceOrientation) { ++orientationCalls; });
    t.addWatcher();
    // 0.6 s is a little over the half second between checks, so one check falls inside each wait.
    t.w.stepFor(0.6);
    t.w->screen().setSize(1280, 720);
    t.w.stepFor(0.6);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(orientationCalls, 0);
}

TEST(CheckForOrientation, ALaterScreensWatcherReportsAfterTheFirstOneDied) {
    Watched t;
    Node& first = t.addWatcher("first").node();
    t.w.stepFor(1.0);
    t.w->destroy(first);
    // The step lets the destroyed watcher's end take effect before the flag is read.
    t.w.step();
    EXPECT_FALSE(CheckForOrientation::isAlive);
    t.addWatcher("second");
    t.w.step();
    EXPECT_TRUE(CheckForOrientation::isAlive);
    // The new watcher needs a first record of its own before it can notice a turn.
    t.w.stepFor(1.0);
    t.w->screen().setSize(1280, 720);
    t.w.stepFor(0.6);
    EXPECT_EQ(t.reports.size(), 1u);
}

TEST(CheckForOrientation, OneWatchersEndLeavesAnotherWatcherRunning) {
    Watched t;
    Node& first = t.addWatcher("first").node();
    t.addWatcher("second");
    t.w.stepFor(1.0);
    t.w->destroy(first);
    t.w.step();
    // The flag must follow the watcher that is left, not drop with the first one to end.
    EXPECT_TRUE(CheckForOrientation::isAlive);
    t.w->screen().setSize(1280, 720);
    t.w.stepFor(0.6);
    EXPECT_EQ(t.reports.size(), 1u);
}

TEST(CheckForOrientation, TwoWatchersOnOneScreenReportEachTurnOnce) {
    Watched t;
    t.addWatcher("first");
    // Starts the second watcher 0.2 s later, so the two check at different moments. Both see each
    // turn, yet two turns must give two reports, not four.
    t.w.stepFor(0.2);
    t.addWatcher("second");
    t.w.stepFor(1.0);
    t.w->screen().setSize(1280, 720);
    t.w.stepFor(0.6);
    t.w->screen().setSize(720, 1280);
    t.w.stepFor(0.6);
    ASSERT_EQ(t.reports.size(), 2u);
    EXPECT_EQ(t.reports[0].x, 1280.0f);
    EXPECT_EQ(t.reports[1].x, 720.0f);
}

}  // namespace
}  // namespace korvel::testing
