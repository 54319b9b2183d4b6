/*
 * Checks how coroutine routines, delayed and repeating calls, fixed updates and the scaled clock
 * behave in a world that is stepped by hand. Behaviours write what happened, mostly with the frame
 * number, into a journal or a counter, and each test steps the world a known number of frames and
 * compares the result. Routines are started through the behaviour that owns them, so their
 * lifetime is tested against stopping, deactivating and destroying that owner.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

// Routine bodies and lateUpdate share this one journal, so "late:" entries mix with those of the
// routines. Tests that compare the whole journal after a step erase the "late" entries first.
struct Owner : Behaviour {
    std::vector<std::string> journal;

    Routine counting(std::string tag, int waits) {
        // Written before the first co_await, so it appears during startRoutine itself and not a
        // frame later.
        journal.push_back(tag + ":begin");
        // With waits at 0 the body never suspends and the routine ends inside the call that starts
        // it.
        for (int i = 0; i < waits; ++i) {
            co_await nextFrame();
            journal.push_back(tag + ":" + std::to_string(world().time().frameCount()));
        }
    }
    Routine waitingSeconds(double s) {
        co_await seconds(s);
        journal.push_back("after:" + std::to_string(world().time().frameCount()));
    }
    Routine nested() {
        journal.push_back("outer:begin");
        co_await inner();
        journal.push_back("outer:end:" + std::to_string(world().time().frameCount()));
    }
    Routine inner() {
        journal.push_back("inner:begin");
        co_await nextFrame();
        journal.push_back("inner:end:" + std::to_string(world().time().frameCount()));
    }
    Routine throwing() {
        co_await nextFrame();
        throw std::runtime_error("boom");
    }
    // An exception thrown in the awaited routine comes out of the co_await here, as from a plain
    // call, so the catch ends this routine normally.
    Routine catchingNested() {
        try {
            co_await throwing();
        } catch (const std::runtime_error& e) {
            journal.push_back(std::string("caught:") + e.what());
        }
    }
    Routine endOfFrameThenLate() {
        co_await endOfFrame();
        journal.push_back("eof:" + std::to_string(world().time().frameCount()));
    }
    void lateUpdate() override {
        journal.push_back("late:" + std::to_string(world().time().frameCount()));
    }
};

TEST(Routines, RunEagerlyToFirstWaitThenResumeOnceAFrameInStartOrder) {
    TestWorld w;
    auto& o = w->createNode("o").addComponent<Owner>();
    w.step();  // frame 1
    // Drops the "late:1" entry of the first step, so that the next comparison sees the eager part
    // of the routines alone.
    o.journal.clear();
    o.startRoutine(o.counting("a", 2));
    o.startRoutine(o.counting("b", 1));
    EXPECT_EQ(o.journal, (std::vector<std::string>{"a:begin", "b:begin"}));
    o.journal.clear();
    w.step();
    w.step();
    std::erase_if(o.journal, [](const std::string& s) { return s.starts_with("late"); });
    // Both routines were started when the frame count was 1, so their first waits end at frame 2,
    // a before b. Only a has a second wait, which ends at frame 3.
    EXPECT_EQ(o.journal, (std::vector<std::string>{"a:2", "b:2", "a:3"}));
    EXPECT_EQ(w->runningRoutineCount(), 0u);
}

TEST(Routines, SecondsWaitResumesAtTheFirstFrameReachingTheDuration) {
    TestWorld w(0.1f);
    auto& o = w->createNode("o").addComponent<Owner>();
    // Started at time 0 with 0.1 s frames, so the fifth frame is the first to reach 0.5 s and the
    // entry reads "after:5".
    o.startRoutine(o.waitingSeconds(0.5));
    w.step(6);
    EXPECT_EQ(o.journal.back().substr(0, 6), "late:6");
    EXPECT_NE(std::find(o.journal.begin(), o.journal.end(), "after:5"), o.journal.end());
}

TEST(Routines, NestedRoutineRunsInlineAndCallerContinuesAfterIt) {
    TestWorld w;
    auto& o = w->createNode("o").addComponent<Owner>();
    w.step();
    o.journal.clear();
    o.startRoutine(o.nested());
    // No step has run yet: co_await starts the inner routine on the spot, within the same
    // startRoutine call.
    EXPECT_EQ(o.journal, (std::vector<std::string>{"outer:begin", "inner:begin"}));
    w.step();
    std::erase_if(o.journal, [](const std::string& s) { return s.starts_with("late"); });
    // The inner routine ends at frame 2 and the outer one goes on in that same frame, so returning
    // from a nested routine costs no extra frame.
    EXPECT_EQ(o.journal, (std::vector<std::string>{"outer:begin", "inner:begin", "inner:end:2",
                                                   "outer:end:2"}));
}

TEST(Routines, StopWithOwnerDestroyAndDeactivation) {
    TestWorld w;
    Node& n = w->createNode("o");
    auto& o = n.addComponent<Owner>();
    // A hundred waits outlast the few steps taken here, so a stopped handle can't come from the
    // routine running to its end.
    RoutineHandle h = o.startRoutine(o.counting("x", 100));
    w.step();
    EXPECT_TRUE(h.isRunning());
    n.setActive(false);
    // Checked without a step in between: deactivating the node stops its routines at once.
    EXPECT_FALSE(h.isRunning());

    n.setActive(true);
    h = o.startRoutine(o.counting("y", 100));
    w.step();
    w->destroy(n);
    // Destruction is carried out during a step, so the handle is read after this one. It must
    // still answer once its owner is gone.
    w.step();
    EXPECT_FALSE(h.isRunning());
    EXPECT_EQ(w->runningRoutineCount(), 0u);
}

TEST(Routines, StopRoutineAndStopAllFromInsideARoutine) {
    TestWorld w;
    struct SelfStopper : Behaviour {
        int after = 0;
        Routine run() {
            co_await nextFrame();
            // The routine that makes this call is itself among those stopped, so the wait below
            // never resumes and after stays 0.
            stopAllRoutines();
            co_await nextFrame();
            ++after;
        }
    };
    auto& s = w->createNode("s").addComponent<SelfStopper>();
    RoutineHandle h = s.startRoutine(s.run());
    // Frame 1 resumes the routine and stops it, and frame 2 is where an unstopped one would have
    // raised after.
    w.step(3);
    EXPECT_FALSE(h.isRunning());
    EXPECT_EQ(s.after, 0);

    auto& o = w->createNode("o").addComponent<Owner>();
    RoutineHandle a = o.startRoutine(o.counting("a", 10));
    RoutineHandle b = o.startRoutine(o.counting("b", 10));
    // Stopping by handle takes effect without a step and leaves b, a routine of the same owner,
    // running.
    o.stopRoutine(a);
    EXPECT_FALSE(a.isRunning());
    EXPECT_TRUE(b.isRunning());
}

TEST(Routines, ExceptionIsLoggedWithOwnerAndEndsOnlyThatRoutine) {
    TestWorld w;
    auto& o = w->createNode("thrower").addComponent<Owner>();
    RoutineHandle bad = o.startRoutine(o.throwing());
    RoutineHandle good = o.startRoutine(o.counting("g", 5));
    // The first wait of both routines ends here: bad throws, while good, on the same behaviour,
    // must carry on.
    w.step();
    EXPECT_FALSE(bad.isRunning());
    EXPECT_TRUE(good.isRunning());
    EXPECT_TRUE(w.log().contains(log::Level::Error, "boom")) << w.log().text();
    EXPECT_TRUE(w.log().contains(log::Level::Error, "'thrower'"));

    o.startRoutine(o.catchingNested());
    w.step(2);
    EXPECT_NE(std::find(o.journal.begin(), o.journal.end(), "caught:boom"), o.journal.end());
}

TEST(Routines, UntilAndWaitForAndEndOfFrame) {
    TestWorld w;
    auto& o = w->createNode("o").addComponent<Owner>();
    bool flag = false;
    int resumed = 0;
    struct Waiter : Behaviour {
        // The suspended routine keeps references to flag and resumed, so both must live as long as
        // it runs. The predicate reads flag anew, which lets the test change it from outside.
        Routine run(bool& flag, int& resumed, RoutineHandle other) {
            co_await until([&] { return flag; });
            ++resumed;
            co_await waitFor(other);
            ++resumed;
        }
    };
    auto& waiter = w->createNode("w").addComponent<Waiter>();
    // Five waits from frame 0 end at frame 5. The waiter passes its first wait at frame 3, so it
    // then really has to wait for this routine.
    RoutineHandle other = o.startRoutine(o.counting("o", 5));
    waiter.startRoutine(waiter.run(flag, resumed, other));
    w.step(2);
    EXPECT_EQ(resumed, 0);
    flag = true;
    w.step();
    EXPECT_EQ(resumed, 1);
    w.step(3);
    EXPECT_EQ(resumed, 2);

    o.journal.clear();
    o.startRoutine(o.endOfFrameThenLate());
    w.step();
    const auto late = std::find(o.journal.begin(), o.journal.end(),
                                "late:" + std::to_string(w->time().frameCount()));
    const auto eof = std::find(o.journal.begin(), o.journal.end(),
                               "eof:" + std::to_string(w->time().frameCount()));
    ASSERT_NE(eof, o.journal.end());
    // Both iterators point into the same vector, so less means written earlier. If the late entry
    // were missing, late would be end() and this check would fail too.
    EXPECT_LT(late, eof) << "end of frame comes after late update of the same frame";
}

TEST(Routines, StartOnInactiveNodeIsRefused) {
    TestWorld w;
    Node& n = w->createNode("o");
    auto& o = n.addComponent<Owner>();
    n.setActive(false);
    RoutineHandle h = o.startRoutine(o.counting("x", 1));
    EXPECT_FALSE(h.isRunning());
    // Calling counting() merely creates the routine; its body runs when startRoutine accepts it.
    // An empty journal shows that not even the part before the first wait ran.
    EXPECT_TRUE(o.journal.empty());
    EXPECT_TRUE(w.log().contains(log::Level::Error, "inactive"));
}

TEST(Timers, FireAtTheRightFramesWithAFixedStep) {
    TestWorld w(0.1f);
    struct Timed : Behaviour {
        std::vector<std::int64_t> once;
        std::vector<std::int64_t> repeat;
        // Delays count from frame 1 at 0.1 s. The single call is due at 0.4 s, frame 4; the
        // repeating one at 0.6 s, frame 6, and then every 0.2 s at frames 8 and 10.
        void start() override {
            invoke([this] { once.push_back(world().time().frameCount()); }, 0.3f);
            invokeRepeating(
                "tick", [this] { repeat.push_back(world().time().frameCount()); }, 0.5f, 0.2f);
        }
    };
    auto& t = w->createNode("t").addComponent<Timed>();
    w.step();  // start at frame 1, t = 0.1
    w.step(10);
    EXPECT_EQ(t.once, (std::vector<std::int64_t>{4}));
    EXPECT_EQ(t.repeat, (std::vector<std::int64_t>{6, 8, 10}));
    EXPECT_TRUE(t.isInvoking("tick"));
    t.cancelInvoke("tick");
    // Asked without a name, this covers every pending call of the behaviour. The single call has
    // already fired, so nothing is left.
    EXPECT_FALSE(t.isInvoking());
    // Runs to frame 16, past frames 12, 14 and 16 where the cancelled call would have fired again.
    w.step(5);
    EXPECT_EQ(t.repeat.size(), 3u);
}

TEST(Timers, EndWithTheirOwnerAndSurviveDisable) {
    TestWorld w(0.1f);
    struct Timed : Behaviour {
        int fired = 0;
    };
    Node& n = w->createNode("t");
    auto& t = n.addComponent<Timed>();
    int* fired = &t.fired;
    // The callback writes through a pointer into the component, so the timer must not outlive it.
    // Registered at time 0, it is due at frames 1, 2 and 3.
    t.invokeRepeating([fired] { ++*fired; }, 0.1f, 0.1f);
    t.setEnabled(false);
    w.step(3);
    EXPECT_EQ(t.fired, 3);
    w->destroy(n);
    w.step(3);
    EXPECT_EQ(w->behaviourCount(), 0u);
}

TEST(FixedUpdate, RunsAsOftenAsTheFixedStepFits) {
    TestWorld w(0.05f);
    struct Fixed : Behaviour {
        int count = 0;
        void fixedUpdate() override { ++count; }
    };
    w->time().setFixedDeltaTime(0.02f);
    auto& f = w->createNode("f").addComponent<Fixed>();
    w.step(4);  // 0.2 s
    // Each 0.05 s frame holds two and a half fixed steps, so the remainder must carry over to the
    // next frame. Without that, four frames would give 8 calls and not 10.
    EXPECT_EQ(f.count, 10);
}

TEST(Time, ScaleAffectsScaledClockOnly) {
    TestWorld w(0.1f);
    w->time().setTimeScale(0.5f);
    w.step(10);
    // Ten frames of 0.1 s add up to 1 s of real time, of which the scale of 0.5 lets half into the
    // scaled clock.
    EXPECT_NEAR(w->time().time(), 0.5f, 1e-6);
    EXPECT_NEAR(w->time().unscaledTime(), 1.0f, 1e-6);
    EXPECT_EQ(w->time().frameCount(), 10);
}

}  // namespace
}  // namespace korvel
