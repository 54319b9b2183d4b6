/*
 * Checks single tweens: what each kind animates, when it starts and completes, how ease, delay,
 * loops and time scale shape it, and how it ends when it is killed, its target dies or a callback
 * throws. Each test creates tweens through the world's tween manager, steps whole frames and
 * compares values and callback counts. Most worlds use 0.125 s frames, so a tween of one second
 * takes eight. State that callbacks write to is kept in locals of the test, and handles are used
 * to ask about tweens that may already have ended.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

::testing::AssertionResult near(Vector3 actual, Vector3 expected, float eps = 1e-4f) {
    // The tolerance applies to the distance between the two points, not to each component on its
    // own.
    if (Vector3::Distance(actual, expected) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x
           << ", " << expected.y << ", " << expected.z << ")";
}

::testing::AssertionResult near(Quaternion actual, Quaternion expected) {
    // Compares the turn between the two rotations in degrees, so the tolerance does not depend on
    // how the quaternion components are written.
    const float angle = Quaternion::Angle(actual, expected);
    if (angle < 0.05f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rotations differ by " << angle << " degrees";
}

::testing::AssertionResult near(Color actual, Color expected) {
    // The differences of the four channels are added up, so the tolerance is shared by all of
    // them.
    const float d = std::fabs(actual.r - expected.r) + std::fabs(actual.g - expected.g) +
                    std::fabs(actual.b - expected.b) + std::fabs(actual.a - expected.a);
    if (d < 1e-4f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
           << ") is not (" << expected.r << ", " << expected.g << ", " << expected.b << ", "
           << expected.a << ")";
}

// Values that value tweens animate, with the node that owns them.
struct Probe {
    float f = 0.0f;
    Vector2 v2{};
    Vector3 v3{};
    // The channels all differ, so a tween that mixed them up would be noticed, and alpha starts at
    // 1 to leave the fade room to fall.
    Color c{0.2f, 0.4f, 0.6f, 1.0f};
};

// One kind of tween with the state it should produce. Each case gets a new world, node and probe,
// so start may prepare them as it likes.
struct KindCase {
    const char* name;
    // Returns the tween by reference, so the test can still set the ease and the completion
    // callback on it. The duration must be 1 s, which the test's frame counts rely on.
    std::function<Tween&(TweenManager&, Node&, Probe&)> start;
    // Checks the state at `f` of the way (0.5 or 1) with a linear ease.
    std::function<void(Node&, const Probe&, float f)> check;
};

const std::vector<KindCase>& kindCases() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<KindCase> cases = {
        {"move",
         [](TweenManager& t, Node& n, Probe&) -> Tween& {
             return t.move(n.transform(), {2, 4, -6}, 1.0f);
         },
         [](Node& n, const Probe&, float f) {
             EXPECT_TRUE(near(n.transform().position(), Vector3{2, 4, -6} * f));
         }},
        {"localMove",
         [](TweenManager& t, Node& n, Probe&) -> Tween& {
             Node& child = n.createChild("child");
             // The parent moves after the child is made, which puts the two spaces 10 apart. The
             // child's local x runs from 0 to 2 while its world x runs from 10 to 12, so a tween
             // using the wrong space fails.
             n.transform().setPosition({10, 0, 0});
             return t.localMove(child.transform(), {2, 0, 0}, 1.0f);
         },
         [](Node& n, const Probe&, float f) {
             const Transform& child = n.child(0).transform();
             EXPECT_TRUE(near(child.localPosition(), {2 * f, 0, 0}));
             EXPECT_TRUE(near(child.position(), {10 + 2 * f, 0, 0}));
         }},
        {"rotate to a quaternion",
         [](TweenManager& t, Node& n, Probe&) -> Tween& {
             return t.rotate(n.transform(), Quaternion::Euler(0, 90, 0), 1.0f);
         },
         [](Node& n, const Probe&, float f) {
             // Half way gives 45 degrees about y.
             EXPECT_TRUE(near(n.transform().rotation(), Quaternion::Euler(0, 90 * f, 0)));
         }},
        {"rotate beyond 360 degrees",
         [](TweenManager& t, Node& n, Probe&) -> Tween& {
             // The end is the same rotation as the start, so a tween that took the shortest way
             // would not move at all. The check at half way, 180 degrees, is the one that tells
             // them apart.
             return t.rotate(n.transform(), {0, 360, 0}, 1.0f, RotateMode::Beyond360);
         },
         [](Node& n, const Probe&, float f) {
             EXPECT_TRUE(near(n.transform().rotation(), Quaternion::Euler(0, 360 * f, 0)));
         }},
        {"local rotation added about the node's own axis",
         [](TweenManager& t, Node& n, Probe&) -> Tween& {
             // The node is turned first so that its own x axis no longer matches the parent's. The
             // added turn is then multiplied on the right, which means about the node's own axis.
             n.transform().setLocalRotation(Quaternion::Euler(0, 90, 0));
             return t.localRotate(n.transform(), {90, 0, 0}, 1.0f, RotateMode::LocalAxisAdd);
         },
         [](Node& n, const Probe&, float f) {
             EXPECT_TRUE(near(n.transform().localRotation(),
                              Quaternion::Euler(0, 90, 0) * Quaternion::Euler(90 * f, 0, 0)));
         }},
        {"scale",
         [](TweenManager& t, Node& n, Probe&) -> Tween& {
             return t.scale(n.transform(), {3, 5, 1}, 1.0f);
         },
         [](Node& n, const Probe&, float f) {
             // Scale starts at 1, so the end values 3, 5 and 1 mean growth by 2, by 4 and not at
             // all.
             EXPECT_TRUE(near(n.transform().localScale(), {1 + 2 * f, 1 + 4 * f, 1}));
         }},
        {"uniform scale",
         [](TweenManager& t, Node& n, Probe&) -> Tween& {
             return t.scale(n.transform(), 0.0f, 1.0f);
         },
         [](Node& n, const Probe&, float f) {
             EXPECT_TRUE(near(n.transform().localScale(), Vector3::one() * (1 - f)));
         }},
        {"fade keeps red, green and blue",
         [](TweenManager& t, Node& n, Probe& p) -> Tween& {
             // The getter and setter handle the whole colour, yet just alpha may change: it goes
             // from 1 to 0, which is 1 - f.
             return t.fade(
                 n, [&p] { return p.c; }, [&p](Color c) { p.c = c; }, 0.0f, 1.0f);
         },
         [](Node&, const Probe& p, float f) {
             EXPECT_TRUE(near(p.c, {0.2f, 0.4f, 0.6f, 1 - f}));
         }},
        {"float value",
         [](TweenManager& t, Node& n, Probe& p) -> Tween& {
             return t.to(
                 n, [&p] { return p.f; }, [&p](float v) { p.f = v; }, 10.0f, 1.0f);
         },
         [](Node&, const Probe& p, float f) { EXPECT_NEAR(p.f, 10 * f, 1e-4f); }},
        {"Vector2 value",
         [](TweenManager& t, Node& n, Probe& p) -> Tween& {
             return t.to(
                 n, [&p] { return p.v2; }, [&p](Vector2 v) { p.v2 = v; }, Vector2{2, 4}, 1.0f);
         },
         [](Node&, const Probe& p, float f) {
             EXPECT_TRUE(near(p.v2, {2 * f, 4 * f}));
         }},
        {"Vector3 value",
         [](TweenManager& t, Node& n, Probe& p) -> Tween& {
             return t.to(
                 n, [&p] { return p.v3; }, [&p](Vector3 v) { p.v3 = v; }, Vector3{0, 0, 8}, 1.0f);
         },
         [](Node&, const Probe& p, float f) {
             EXPECT_TRUE(near(p.v3, {0, 0, 8 * f}));
         }},
        {"colour value",
         [](TweenManager& t, Node& n, Probe& p) -> Tween& {
             return t.to(
                 n, [&p] { return p.c; }, [&p](Color c) { p.c = c; }, Color{1, 0, 0, 0}, 1.0f);
         },
         [](Node&, const Probe& p, float f) {
             // Red climbs from 0.2 to 1, while the other channels fall from their start values to
             // 0.
             EXPECT_TRUE(near(p.c, {0.2f + 0.8f * f, 0.4f * (1 - f), 0.6f * (1 - f), 1 - f}));
         }},
        {"path through points",
         [](TweenManager& t, Node& n, Probe&) -> Tween& {
             // The path starts from the node's own position, the origin, which is not in the list.
             // It is 2 long, so half of the time reaches the first point at x = 1.
             return t.path(n.transform(), {{1, 0, 0}, {2, 0, 0}}, 1.0f);
         },
         [](Node& n, const Probe&, float f) {
             EXPECT_TRUE(near(n.transform().position(), {2 * f, 0, 0}));
         }},
    };
    return cases;
}

TEST(Tweens, EveryKindReachesItsEndValueAndCompletesOnceOnTime) {
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.name);
        // The probe and the counter are declared before the world, so they are destroyed after it
        // and the callbacks in its tweens never outlast them.
        Probe probe;
        int completions = 0;
        TestWorld w(0.125f);
        Node& node = w->createNode("target");
        TweenHandle handle =
            c.start(w->tweens(), node, probe).setEase(Ease::Linear).onComplete([&completions] {
                ++completions;
            });
        // Four frames of 0.125 s are half of the duration.
        w.step(4);
        c.check(node, probe, 0.5f);
        // After seven frames the tween must still be running, which rules out completing a frame
        // early.
        w.step(3);
        EXPECT_EQ(completions, 0);
        EXPECT_TRUE(handle.isPlaying());
        w.step(1);
        EXPECT_EQ(completions, 1);
        c.check(node, probe, 1.0f);
        EXPECT_FALSE(handle);
        // Two frames past the end: the completion must not fire again and the end value must stay.
        w.step(2);
        EXPECT_EQ(completions, 1);
        c.check(node, probe, 1.0f);
        EXPECT_EQ(w->tweens().activeCount(), 0u);
    }
}

TEST(Tweens, DefaultEaseIsOutQuadAndTheEaseShapesTheProgress) {
    TestWorld w(0.125f);
    Node& a = w->createNode("a");
    Node& b = w->createNode("b");
    w->tweens().move(a.transform(), {1, 0, 0}, 1.0f);
    w->tweens().move(b.transform(), {1, 0, 0}, 1.0f).setEase(Ease::InOutCubic);
    w.step(2);
    // A quarter of the way, the default ease gives 1 - 0.75 * 0.75 = 0.4375, while the cubic one
    // gives 4 * 0.25 * 0.25 * 0.25 = 0.0625.
    EXPECT_NEAR(a.transform().position().x, 0.4375f, 1e-5f);
    EXPECT_NEAR(b.transform().position().x, 0.0625f, 1e-5f);
}

struct StartsTweenInUpdate : Behaviour {
    // Set by the test after the component is added and before the first step; the completion
    // callback writes through it.
    int* completions = nullptr;
    bool started = false;
    void update() override {
        if (started)
            return;
        // Marks the tween as started, so later frames do not create another one.
        started = true;
        world().tweens().move(transform(), {5, 0, 0}, 0.0f).onComplete([this] { ++*completions; });
    }
};

TEST(Tweens, ZeroDurationCompletesOnTheTweenUpdateOfTheSameFrame) {
    int completions = 0;
    TestWorld w;
    Node& node = w->createNode("n");
    node.addComponent<StartsTweenInUpdate>().completions = &completions;
    // The tween is created in update and the tween update comes later in the same frame, so a
    // single step is enough to move the node and complete.
    w.step();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(near(node.transform().position(), {5, 0, 0}));
}

TEST(Tweens, FrameTimesSummingToTheDurationCompleteOnThatFrame) {
    std::vector<std::int64_t> completedAt;
    TestWorld w;  // 60 frames a second
    Node& node = w->createNode("n");
    auto record = [&] { completedAt.push_back(w->time().frameCount()); };
    w->tweens().move(node.transform(), {1, 0, 0}, 0.5f).onComplete(record);
    // Delay and duration add up to 0.75 s, which is 45 frames at 60 a second, against 30 for the
    // move.
    w->tweens().scale(node.transform(), 2.0f, 0.5f).setDelay(0.25f).onComplete(record);
    // A sixtieth of a second has no exact binary value, so the summed frame times may miss the
    // duration by a hair. The tweens must still end on frames 30 and 45 and not one later.
    w.step(60);
    EXPECT_EQ(completedAt, (std::vector<std::int64_t>{30, 45}));
}

TEST(Tweens, DelayHoldsTheTweenAndItsStartValueIsTakenWhenItBegins) {
    int updates = 0;
    TestWorld w(0.125f);
    Node& node = w->createNode("n");
    w->tweens()
        .move(node.transform(), {4, 0, 0}, 1.0f)
        .setEase(Ease::Linear)
        .setDelay(0.5f)
        .onUpdate([&updates] { ++updates; });
    w.step(2);
    // Moved at 0.25 s, in the middle of the delay, so the tween has to start from here and not
    // from where the node was when it was created.
    node.transform().setPosition({2, 0, 0});
    w.step(2);
    // The delay runs out with this fourth frame, and the tween stands at its start value.
    EXPECT_TRUE(near(node.transform().position(), {2, 0, 0}));
    w.step(4);
    // Half of the way from 2 to 4; had the start been taken at creation, the node would be at 2.
    EXPECT_TRUE(near(node.transform().position(), {3, 0, 0}));
    EXPECT_EQ(updates, 5);  // the frame the delay ran out, then four steps
}

struct LoopCase {
    const char* name;
    int loops;
    LoopType type;
    // Pairs of frame number and expected value. The frames must rise, because the test steps
    // forward from one to the next.
    std::vector<std::pair<int, float>> framesAndValues;
    int completedOnFrame;
};

TEST(Tweens, LoopsRestartYoyoAndIncrement) {
    // Each loop lasts eight frames and covers 10. At frame 12, half way through the second loop, a
    // restart is at 5 again, a yoyo is at 5 on the way back, and an incremental loop is at 10 + 5
    // = 15. An even number of yoyo loops ends at 0, an odd number at 10.
    const LoopCase cases[] = {
        {"restart", 2, LoopType::Restart, {{4, 5}, {12, 5}, {14, 7.5f}, {16, 10}}, 16},
        {"yoyo", 2, LoopType::Yoyo, {{4, 5}, {10, 7.5f}, {12, 5}, {16, 0}}, 16},
        {"yoyo odd", 3, LoopType::Yoyo, {{12, 5}, {20, 5}, {24, 10}}, 24},
        {"incremental", 3, LoopType::Incremental, {{4, 5}, {12, 15}, {24, 30}}, 24},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        float value = 0.0f;
        // Stays at -1 if the tween never completes, which matches no expected frame.
        std::int64_t completedOn = -1;
        TestWorld w(0.125f);
        w->tweens()
            .to([&value] { return value; }, [&value](float v) { value = v; }, 10.0f, 1.0f)
            .setEase(Ease::Linear)
            .setLoops(c.loops, c.type)
            .onComplete([&] { completedOn = w->time().frameCount(); });
        for (const auto& [frame, expected] : c.framesAndValues) {
            w.step(frame - static_cast<int>(w->time().frameCount()));
            EXPECT_NEAR(value, expected, 1e-4f) << "frame " << frame;
        }
        // A second completion in these extra frames would overwrite the recorded frame and fail
        // the check below.
        w.step(4);
        EXPECT_EQ(completedOn, c.completedOnFrame);
    }
}

TEST(Tweens, EndlessLoopsRunUntilCompletedAtTheEndOfTheLoopUnderWay) {
    float value = 0.0f;
    int completions = 0;
    TestWorld w(0.125f);
    TweenHandle handle =
        w->tweens()
            .to([&value] { return value; }, [&value](float v) { value = v; }, 10.0f, 1.0f)
            .setEase(Ease::Linear)
            .setLoops(-1, LoopType::Yoyo)
            .onComplete([&completions] { ++completions; });
    w.step(80);
    EXPECT_TRUE(handle.isPlaying());
    w.step(10);  // 11.25 s: a backward loop
    // After eleven whole loops the twelfth runs backwards and is a quarter done: 10 - 2.5 = 7.5.
    EXPECT_NEAR(value, 7.5f, 1e-4f);
    handle.complete();
    EXPECT_EQ(completions, 1);
    // Completing jumps to the end of the loop under way. That loop runs backwards, so its end is
    // the start value 0 and not 10. No step is needed for the jump or for the callback.
    EXPECT_NEAR(value, 0.0f, 1e-4f);
    EXPECT_FALSE(handle);
}

TEST(Tweens, RelativeEndIsAnOffsetAndSnappingRoundsEveryStep) {
    TestWorld w(0.125f);
    Node& node = w->createNode("n");
    // Deliberately not a whole number. The relative end is 0.2 + 10.4 = 10.6, and snapping the
    // result gives 11; rounding the offset before adding it would give 10.2.
    node.transform().setPosition({0.2f, 0, 0});
    node.transform().setLocalScale({2, 2, 2});
    w->tweens()
        .move(node.transform(), {10.4f, 0, 0}, 1.0f)
        .setRelative()
        .setSnapping()
        .setEase(Ease::Linear);
    w->tweens().scale(node.transform(), {1, 0, -1}, 1.0f).setRelative().setEase(Ease::Linear);
    for (int i = 0; i < 8; ++i) {
        w.step();
        const float x = node.transform().position().x;
        EXPECT_EQ(x, std::round(x)) << "step " << i;
    }
    EXPECT_EQ(node.transform().position().x, 11.0f);
    // The offsets 1, 0 and -1 are added to the start scale of 2 on each axis.
    EXPECT_TRUE(near(node.transform().localScale(), {3, 2, 1}));
}

TEST(Tweens, KillStopsWithoutCompletionAndKillCompleteJumpsToTheEnd) {
    std::vector<std::string> journal;
    TestWorld w(0.125f);
    Node& a = w->createNode("a");
    Node& b = w->createNode("b");
    TweenHandle stopped =
        w->tweens().move(a.transform(), {8, 0, 0}, 1.0f).setEase(Ease::Linear).onComplete([&] {
            journal.push_back("stopped");
        });
    TweenHandle finished =
        w->tweens().move(b.transform(), {8, 0, 0}, 1.0f).setEase(Ease::Linear).onComplete([&] {
            journal.push_back("finished");
        });
    w.step(2);
    stopped.kill();
    // With true, the tween is taken to its end value and its completion runs before the call
    // returns; a plain kill leaves the node where it stands, at a quarter of 8.
    finished.kill(true);
    EXPECT_TRUE(near(a.transform().position(), {2, 0, 0}));
    EXPECT_TRUE(near(b.transform().position(), {8, 0, 0}));
    EXPECT_EQ(journal, std::vector<std::string>{"finished"});
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(finished);
    // Long enough for the killed tween to have reached its end, had it still been running.
    w.step(8);
    EXPECT_TRUE(near(a.transform().position(), {2, 0, 0}));
    EXPECT_EQ(journal, std::vector<std::string>{"finished"});
    // Handles of ended tweens stay safe to use.
    stopped.kill(true);
    finished.complete();
    stopped.pause();
    EXPECT_EQ(journal, std::vector<std::string>{"finished"});
}

TEST(Tweens, KillByTargetStopsOnlyThatNodesTweens) {
    int completions = 0;
    TestWorld w(0.125f);
    Node& a = w->createNode("a");
    Node& b = w->createNode("b");
    auto count = [&completions] { ++completions; };
    w->tweens().move(a.transform(), {1, 0, 0}, 1.0f).onComplete(count);
    w->tweens().scale(a.transform(), 2.0f, 1.0f).onComplete(count);
    w->tweens().move(b.transform(), {1, 0, 0}, 1.0f).onComplete(count);
    EXPECT_TRUE(w->tweens().isTweening(a));
    // The return value is the number of tweens stopped. The move and the scale both belong to this
    // target, which may be named by its node or its transform.
    EXPECT_EQ(w->tweens().kill(a.transform()), 2);
    EXPECT_FALSE(w->tweens().isTweening(a.transform()));
    EXPECT_TRUE(w->tweens().isTweening(b));
    w.step(8);
    // The one completion comes from b; the killed tweens of a must not report any.
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(near(a.transform().position(), {0, 0, 0}));
    // The tween of b has already ended, so there is nothing left to kill, even when completion is
    // asked for.
    EXPECT_EQ(w->tweens().kill(b, true), 0);
}

TEST(Tweens, PauseHoldsTheTweenUntilPlay) {
    int completions = 0;
    TestWorld w(0.125f);
    Node& node = w->createNode("n");
    TweenHandle handle = w->tweens()
                             .move(node.transform(), {8, 0, 0}, 1.0f)
                             .setEase(Ease::Linear)
                             .onComplete([&completions] { ++completions; });
    w.step(2);
    handle.pause();
    // Frames spent in pause do not count: two before it and six after it make up the eight that
    // the tween needs.
    w.step(4);
    EXPECT_TRUE(near(node.transform().position(), {2, 0, 0}));
    // A paused tween is still active, meaning that it can go on, but it is not playing.
    EXPECT_TRUE(handle.isActive());
    EXPECT_FALSE(handle.isPlaying());
    handle.play();
    w.step(5);
    EXPECT_EQ(completions, 0);
    w.step(1);
    EXPECT_EQ(completions, 1);
}

TEST(Tweens, IndependentTweensIgnoreTheTimeScale) {
    float scaled = 0.0f;
    float independent = 0.0f;
    TestWorld w(0.125f);
    // At scale 0 the scaled clock stands still, so the first tween gets nothing from the four
    // steps below.
    w->time().setTimeScale(0.0f);
    w->tweens()
        .to([&scaled] { return scaled; }, [&scaled](float v) { scaled = v; }, 1.0f, 1.0f)
        .setEase(Ease::Linear);
    w->tweens()
        .to([&independent] { return independent; }, [&independent](float v) { independent = v; },
            1.0f, 1.0f)
        .setEase(Ease::Linear)
        .setUpdate(true);
    w.step(4);
    EXPECT_EQ(scaled, 0.0f);
    EXPECT_NEAR(independent, 0.5f, 1e-5f);
    w->time().setTimeScale(2.0f);
    // At scale 2 this single frame counts 0.25 s for the scaled tween and still 0.125 s for the
    // independent one.
    w.step(1);
    EXPECT_NEAR(scaled, 0.25f, 1e-5f);
    EXPECT_NEAR(independent, 0.625f, 1e-5f);
}

// Carries no behaviour of its own; it gives the link test a component that can be destroyed while
// its node lives on.
struct Holder : Behaviour {};

TEST(Tweens, TweenOfADestroyedTargetStopsSilently) {
    int completions = 0;
    int writes = 0;
    float value = 0.0f;
    TestWorld w(0.125f);
    Node& moved = w->createNode("moved");
    Node& owner = w->createNode("owner");
    Node& linked = w->createNode("linked");
    Holder& holder = linked.addComponent<Holder>();
    auto count = [&completions] { ++completions; };
    TweenHandle move =
        w->tweens().move(moved.transform(), {1, 0, 0}, 1.0f).onComplete(count).onUpdate([&] {
            // Runs on every update of the tween, so an update after the target's death would fail
            // here.
            EXPECT_TRUE(moved.alive());
        });
    TweenHandle owned = w->tweens()
                            .to(
                                owner, [&value] { return value; },
                                [&](float v) {
                                    ++writes;
                                    value = v;
                                },
                                1.0f, 1.0f)
                            .onComplete(count);
    Node& other = w->createNode("other");
    // The moved node stays alive throughout. The link to a component on another node is what has
    // to stop this tween.
    TweenHandle link = w->tweens().move(other.transform(), {1, 0, 0}, 1.0f).setLink(holder);
    w.step(2);
    w->destroy(moved);
    w->destroy(owner);
    w->destroy(holder);
    w.step(1);
    // Counted after the step that carries out the destruction, since the tween update of that
    // frame may still write once.
    const int writesAtDeath = writes;
    // More frames than the tweens had left, so any survivor would have completed and been counted.
    w.step(10);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(writes, writesAtDeath);
    EXPECT_FALSE(move);
    EXPECT_FALSE(owned);
    EXPECT_FALSE(link);
    EXPECT_EQ(w->tweens().activeCount(), 0u);
    EXPECT_EQ(w.log().count(log::Level::Error), 0u);
}

TEST(Tweens, AThrowingCallbackIsLoggedAndEndsOnlyItsTween) {
    int completions = 0;
    TestWorld w(0.125f);
    Node& node = w->createNode("n");
    // Throws on the first update. The second tween runs on the same node and must still reach its
    // end at frame 8.
    w->tweens().move(node.transform(), {1, 0, 0}, 1.0f).onUpdate([] {
        throw std::runtime_error("boom");
    });
    w->tweens().scale(node.transform(), 2.0f, 1.0f).onComplete([&completions] { ++completions; });
    w.step(8);
    EXPECT_TRUE(w.log().contains(log::Level::Error, "boom"));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(w->tweens().activeCount(), 0u);
}

TEST(Tweens, TimingCannotChangeOnceTheTweenRuns) {
    int completions = 0;
    TestWorld w(0.125f);
    Node& node = w->createNode("n");
    Tween& tween =
        w->tweens().move(node.transform(), {1, 0, 0}, 1.0f).onComplete([&] { ++completions; });
    w.step(1);
    // Made after the first frame, so neither call may change the timing. With three loops or a 2 s
    // delay the tween could not complete by frame 8.
    tween.setLoops(3).setDelay(2.0f);
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "loops"));
    w.step(7);
    EXPECT_EQ(completions, 1);
}

TEST(PathTweens, CurvePassesEveryWaypointAtConstantSpeed) {
    const std::vector<Vector3> waypoints{{1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
    // Two hundred frames make up the whole second, so the path is sampled finely enough to measure
    // distances and speed.
    TestWorld w(1.0f / 200.0f);
    Node& node = w->createNode("n");
    w->tweens().path(node.transform(), waypoints, 1.0f).setEase(Ease::Linear);
    // Begins with the start position, so the trail holds one point more than there are steps and
    // the first step is measured too.
    std::vector<Vector3> trail{node.transform().position()};
    for (int i = 0; i < 200; ++i) {
        w.step();
        trail.push_back(node.transform().position());
    }
    EXPECT_TRUE(near(trail.back(), {3, 1, 0}, 1e-5f));
    for (const Vector3& waypoint : waypoints) {
        float closest = 1e9f;
        for (const Vector3& p : trail)
            closest = std::fmin(closest, Vector3::Distance(p, waypoint));
        // Straight lines through the points would be about 4.24 long, or 0.021 a frame. A path
        // through the waypoint leaves a sample within roughly half a step of it, well inside this
        // limit.
        EXPECT_LT(closest, 0.02f);
    }
    float slowest = 1e9f;
    float fastest = 0.0f;
    for (std::size_t i = 1; i < trail.size(); ++i) {
        const float step = Vector3::Distance(trail[i - 1], trail[i]);
        slowest = std::fmin(slowest, step);
        fastest = std::fmax(fastest, step);
    }
    // The frames are equally long, so equal steps mean constant speed. Five percent leaves room
    // for measuring straight lines between samples of a curve.
    EXPECT_LT(fastest / slowest, 1.05f);
}

TEST(PathTweens, OrientsAlongThePathAndTakesRelativeWaypoints) {
    TestWorld w(0.125f);
    Node& node = w->createNode("n");
    node.transform().setPosition({5, 0, 5});
    PathOptions options;
    options.orientToPath = true;
    options.resolution = 5;
    w->tweens()
        .path(node.transform(), {{0, 0, 2}, {2, 0, 4}}, 1.0f, options)
        .setRelative()
        .setEase(Ease::Linear);
    Vector3 previous = node.transform().position();
    for (int i = 0; i < 8; ++i) {
        w.step();
        const Vector3 position = node.transform().position();
        const Vector3 heading = (position - previous).normalized();
        // The heading is the straight line of the last step, while the node faces along the curve,
        // so the two differ a little in a bend. A dot product of 0.95 allows about 18 degrees.
        EXPECT_GT(Vector3::Dot(node.transform().forward(), heading), 0.95f) << "step " << i;
        // Kept for the next round, once the heading has been worked out from the old value.
        previous = position;
    }
    EXPECT_TRUE(near(node.transform().position(), {7, 0, 9}));
}

}  // namespace
}  // namespace korvel
