#include <gtest/gtest.h>

#include <vector>

#include "engine/core/event.h"

namespace korvel {
namespace {

TEST(Event, RaisesInSubscriptionOrderAndNoopWithoutSubscribers) {
    Event<int> e;
    e.raise(1);
    std::vector<int> calls;
    auto a = e.subscribe([&](int v) { calls.push_back(v * 10 + 1); });
    auto b = e.subscribe([&](int v) { calls.push_back(v * 10 + 2); });
    e(3);
    EXPECT_EQ(calls, (std::vector<int>{31, 32}));
}

TEST(Event, SubscriptionEndsWithItsScope) {
    Event<> e;
    int calls = 0;
    {
        auto s = e.subscribe([&] { ++calls; });
        e.raise();
    }
    e.raise();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(e.empty());
}

TEST(Event, UnsubscribeAndSubscribeDuringRaiseAreSafe) {
    Event<> e;
    std::vector<int> calls;
    Subscription second;
    Subscription late;
    auto first = e.subscribe([&] {
        calls.push_back(1);
        second.reset();  // a later listener leaves during the raise: not called any more
        late = e.subscribe([&] { calls.push_back(9); });  // joins for the next raise
    });
    second = e.subscribe([&] { calls.push_back(2); });
    auto self = e.subscribe([&] { calls.push_back(3); });
    e.raise();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    calls.clear();
    late.reset();
    e.raise();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

TEST(Event, ListenerMayUnsubscribeItselfWhileRunning) {
    Event<> e;
    int calls = 0;
    Subscription s;
    s = e.subscribe([&] {
        ++calls;
        s.reset();
    });
    e.raise();
    e.raise();
    EXPECT_EQ(calls, 1);
}

TEST(Event, SubscriptionOutlivingItsEventIsHarmless) {
    Subscription s;
    {
        Event<int> e;
        s = e.subscribe([](int) {});
    }
    s.reset();
    SUCCEED();
}

}  // namespace
}  // namespace korvel
