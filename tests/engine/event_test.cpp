/*
 * Pins down who gets called when the list of listeners changes, above all while a raise is under
 * way. Listeners append a number to a shared vector, so one comparison checks both who ran and in
 * what order. A `Subscription` holds a listener's place: resetting it, overwriting it or leaving
 * its scope ends the listening. The last test covers `OwnedEvent`, which leaves subscribing open
 * but keeps raising to its owner.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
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
    // The call operator raises the event just as `raise()` does. Each listener gets the argument 3
    // and adds its own digit, giving 31 and 32.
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
    // Drops the 9 listener left by the first raise. The next raise subscribes a new one, again too
    // late to be called, and resets `second` once more although it has already ended.
    late.reset();
    e.raise();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

// Listeners 1, 2 and 3; during the first raise, listener 2 changes the list.
TEST(Event, RemovingOtherListenersDuringARaise) {
    // Gives a case access to the event and to all three subscriptions, so that listener 2 can
    // change them from inside the raise.
    struct Listeners {
        Event<>& event;
        std::vector<int>& calls;
        Subscription first, second, third;
    };
    const struct {
        const char* name;
        std::function<void(Listeners&)> duringRaise;
        std::vector<int> firstRaise;
        std::vector<int> secondRaise;
    } cases[] = {
        {"an earlier one, already called",
         [](Listeners& l) { l.first.reset(); },
         {1, 2, 3},
         {2, 3}},
        {"the next one", [](Listeners& l) { l.third.reset(); }, {1, 2}, {1, 2}},
        {"every other one",
         [](Listeners& l) {
             l.first.reset();
             l.third.reset();
         },
         {1, 2},
         {2}},
        {"the next one, subscribed again as a new listener",
         [](Listeners& l) {
             // Listener 4 takes over the variable but not the place in the raise under way: it is
             // first called by the second raise.
             l.third.reset();
             l.third = l.event.subscribe([&calls = l.calls] { calls.push_back(4); });
         },
         {1, 2},
         {1, 2, 4}},
        {"the next one by moving another subscription over it",
         [](Listeners& l) { l.third = std::move(l.first); },
         {1, 2},
         {1, 2}},
        {"the next one, then a nested raise",
         [](Listeners& l) {
             l.third.reset();
             // The nested raise calls 1 and 2. Back in the outer raise, listener 3 is gone, which
             // leaves 1, 2, 1, 2.
             l.event.raise();
         },
         {1, 2, 1, 2},
         {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Event<> e;
        std::vector<int> calls;
        Listeners l{e, calls, {}, {}, {}};
        bool acted = false;
        l.first = e.subscribe([&] { calls.push_back(1); });
        l.second = e.subscribe([&] {
            // The flag is set before the case runs. Otherwise the nested raise would enter this
            // branch again and recurse without end.
            calls.push_back(2);
            if (!std::exchange(acted, true))
                c.duringRaise(l);
        });
        l.third = e.subscribe([&] { calls.push_back(3); });
        e.raise();
        EXPECT_EQ(calls, c.firstRaise);
        calls.clear();
        e.raise();
        EXPECT_EQ(calls, c.secondRaise);
        // Removed listeners must also leave the count, not just be skipped when the event is
        // raised.
        EXPECT_EQ(e.subscriberCount(), c.secondRaise.size());
    }
}

TEST(Event, ListenerMayUnsubscribeItselfWhileRunning) {
    Event<> e;
    int calls = 0;
    Subscription s;
    // `s` is declared first so that the listener can capture it. The reset is the listener's last
    // statement, so it uses no capture after ending its own subscription.
    s = e.subscribe([&] {
        ++calls;
        s.reset();
    });
    e.raise();
    e.raise();
    EXPECT_EQ(calls, 1);
}

TEST(Event, AListenerMayDestroyTheEventItIsCalledBy) {
    auto e = std::make_unique<Event<>>();
    std::vector<int> calls;
    Subscription first = e->subscribe([&] {
        calls.push_back(1);
        // Destroys the event in the middle of its own `raise()`. Unlike a listener that was
        // unsubscribed, listener 2 is still called.
        e.reset();
    });
    Subscription second = e->subscribe([&] { calls.push_back(2); });
    e->raise();
    EXPECT_EQ(calls, (std::vector<int>{1, 2})) << "the raise under way ends with its listeners";
    first.reset();
    second.reset();
}

TEST(Event, SubscriptionOutlivingItsEventIsHarmless) {
    Subscription s;
    {
        Event<int> e;
        s = e.subscribe([](int) {});
    }
    // `active()` tells that the subscription has not been reset, not that its event still exists.
    EXPECT_TRUE(s.active());
    s.reset();
    EXPECT_FALSE(s.active());
}

// Raises its event from one of its own operations, the only way to raise it.
class Doorbell {
  public:
    // The first template argument names the class that may call `raise()`.
    OwnedEvent<Doorbell, int> rung;
    void ring(int times) { rung.raise(times); }
};

// Checked from outside `Doorbell`, where an inaccessible `raise()` makes the concept false instead
// of stopping the build.
template <class E>
concept RaisableFromOutside = requires(E& event) {
    event.raise(1);
};

TEST(OwnedEvent, OutsidersSubscribeAndOnlyTheOwnerRaises) {
    static_assert(!RaisableFromOutside<OwnedEvent<Doorbell, int>>);
    // Shows that the concept can hold, so the assertion above does not pass merely because the
    // expression is malformed.
    static_assert(RaisableFromOutside<Event<int>>);
    Doorbell bell;
    std::vector<int> heard;
    Subscription s = bell.rung.subscribe([&](int times) { heard.push_back(times); });
    EXPECT_EQ(bell.rung.subscriberCount(), 1u);
    bell.ring(2);
    s.reset();
    bell.ring(3);
    EXPECT_EQ(heard, std::vector<int>{2});
    EXPECT_TRUE(bell.rung.empty());
}

}  // namespace
}  // namespace korvel
