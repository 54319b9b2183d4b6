/*
 * Checks sequences, which place several tweens, pauses and callbacks on one timeline and play them
 * as a single tween. Nearly all worlds here step 0.125 s a frame, a binary fraction, so eight
 * frames make exactly one second and expected values can be worked out by hand. The tests build a
 * sequence first and then step, because its timeline is closed once it has started. They cover
 * placement, start values, order of callbacks, ease, loops, refused changes and the death of a
 * target.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

// A float the sequence animates through a value tween.
struct Value {
    float v = 0.0f;
    // The tween reads and writes v through this, so the Value must stay in place while the tween
    // runs. With the linear ease, v is simply the end value times the share of the duration that
    // has passed.
    Tween& to(TweenManager& tweens, float end, float duration) {
        return tweens.to([this] { return v; }, [this](float x) { v = x; }, end, duration)
            .setEase(Ease::Linear);
    }
};

// Steps a world of 0.125 s frames to `frame`.
void stepTo(TestWorld& w, int frame) {
    // The frame is absolute, so calls must come in rising order; from frame 4, stepTo(w, 6) runs
    // two steps.
    w.step(frame - static_cast<int>(w->time().frameCount()));
}

TEST(TweenSequence, AppendJoinInsertAndDelaysPlaceTweensOnOneTimeline) {
    TestWorld w(0.125f);
    TweenManager& t = w->tweens();
    Value a, b, c, d;
    TweenSequence& s = t.sequence();
    s.append(a.to(t, 4, 1.0f));                   // 0 .. 1
    s.join(b.to(t, 2, 0.5f));                     // 0 .. 0.5, beside a
    s.appendInterval(0.5f);                       // 1 .. 1.5
    s.append(c.to(t, 10, 1.0f).setDelay(0.25f));  // 1.75 .. 2.75
    s.insert(0.5f, d.to(t, 1, 0.5f));             // 0.5 .. 1
    // The duration is the latest end on the timeline: c is appended at 1.5 s, waits 0.25 s and
    // runs for 1 s.
    EXPECT_FLOAT_EQ(s.duration(), 2.75f);

    // At frame 6, for example, 0.75 s have passed: a is at 3 of 4, b ended at 0.5 s and holds 2, c
    // has not begun, and d is half way through its 0.5 s.
    const struct {
        int frame;
        float a, b, c, d;
    } expected[] = {
        {2, 1, 1, 0, 0},     // 0.25 s
        {4, 2, 2, 0, 0},     // 0.5 s
        {6, 3, 2, 0, 0.5f},  // 0.75 s
        {12, 4, 2, 0, 1},    // 1.5 s: the interval
        {14, 4, 2, 0, 1},    // 1.75 s: the delay ends
        {18, 4, 2, 5, 1},    // 2.25 s
        {22, 4, 2, 10, 1},   // 2.75 s: the end
    };
    // Taken while the sequence is alive, so that its end can be asked about afterwards; the handle
    // turns false then.
    TweenHandle handle = s;
    for (const auto& e : expected) {
        stepTo(w, e.frame);
        SCOPED_TRACE(e.frame);
        EXPECT_NEAR(a.v, e.a, 1e-4f);
        EXPECT_NEAR(b.v, e.b, 1e-4f);
        EXPECT_NEAR(c.v, e.c, 1e-4f);
        EXPECT_NEAR(d.v, e.d, 1e-4f);
    }
    EXPECT_FALSE(handle);
    EXPECT_EQ(t.activeCount(), 0u);
}

TEST(TweenSequence, ANestedTweenTakesItsStartValueWhenThePlayheadReachesIt) {
    TestWorld w(0.125f);
    Node& node = w->createNode("n");
    TweenSequence& s = w->tweens().sequence();
    s.appendInterval(0.5f);
    s.append(w->tweens().move(node.transform(), {4, 0, 0}, 1.0f).setEase(Ease::Linear));
    w.step(2);
    // The node is moved at 0.25 s, while the interval still runs. Starting from 2, the half-way
    // point to 4 is 3; a start value taken when the tween was created would have given 2.
    node.transform().setPosition({2, 0, 0});
    w.step(6);  // 1 s: half way through the move
    EXPECT_NEAR(node.transform().position().x, 3.0f, 1e-4f);
    w.step(4);
    EXPECT_NEAR(node.transform().position().x, 4.0f, 1e-4f);
}

TEST(TweenSequence, CallbacksAndCompletionsFireOnceInTimelineOrder) {
    TestWorld w(0.125f);
    TweenManager& t = w->tweens();
    std::vector<std::string> events;
    auto at = [&](std::string what) {
        // The label is copied into the callback, which runs long after this call has returned; the
        // journal and the world are shared by reference.
        return [&events, &w, what] {
            events.push_back(what + "@" + std::to_string(w->time().frameCount()));
        };
    };
    Value a, b;
    TweenSequence& s = t.sequence();
    s.append(a.to(t, 1, 0.5f).onComplete(at("a")));
    s.appendCallback(at("after a"));
    s.append(b.to(t, 1, 0.5f).onComplete(at("b")));
    // Added last but placed at 0.25 s, so it fires first, at frame 2: the order follows the
    // timeline and not the calls.
    s.insertCallback(0.25f, at("inserted"));
    s.onComplete(at("sequence"));
    // The timeline is over at frame 8; the four extra steps would reveal anything that fires
    // twice.
    w.step(12);
    // At frame 4 the completion of a comes before the callback appended behind it, and at frame 8
    // the nested completion comes before that of the sequence.
    EXPECT_EQ(events,
              (std::vector<std::string>{"inserted@2", "a@4", "after a@4", "b@8", "sequence@8"}));
}

TEST(TweenSequence, TheSequenceEaseReshapesTheWholeTimeline) {
    TestWorld w(0.125f);
    TweenManager& t = w->tweens();
    Value a, b;
    TweenSequence& s = t.sequence();
    s.append(a.to(t, 1, 1.0f));
    s.append(b.to(t, 1, 1.0f));
    // The ease bends the playhead of the whole 2 s: half of the time squared is 0.25, or 0.5 s,
    // and three quarters squared is 0.5625, or 1.125 s. The nested tweens stay linear on that bent
    // time.
    s.setEase(Ease::InQuad);
    w.step(8);  // 1 s of 2: the eased playhead is at 0.5 s
    EXPECT_NEAR(a.v, 0.5f, 1e-4f);
    EXPECT_NEAR(b.v, 0.0f, 1e-4f);
    w.step(4);  // 1.5 s: at 1.125 s
    EXPECT_NEAR(a.v, 1.0f, 1e-4f);
    EXPECT_NEAR(b.v, 0.125f, 1e-4f);
}

TEST(TweenSequence, LoopsReplayTheTimelineAndYoyoPlaysItBackwards) {
    const struct {
        const char* name;
        LoopType type;
        std::vector<std::pair<int, float>> framesAndValues;
        int nestedCompletions;
    } cases[] = {
        {"restart", LoopType::Restart, {{4, 5}, {7, 8.75f}, {10, 2.5f}, {16, 10}}, 2},
        {"yoyo", LoopType::Yoyo, {{4, 5}, {8, 10}, {12, 5}, {16, 0}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld w(0.125f);
        TweenManager& t = w->tweens();
        Value a;
        int nested = 0;
        int sequence = 0;
        TweenSequence& s = t.sequence();
        s.append(a.to(t, 10, 1.0f).onComplete([&nested] { ++nested; }));
        s.setLoops(2, c.type).onComplete([&sequence] { ++sequence; });
        for (const auto& [frame, value] : c.framesAndValues) {
            stepTo(w, frame);
            EXPECT_NEAR(a.v, value, 1e-4f) << "frame " << frame;
        }
        w.step(4);
        EXPECT_EQ(nested, c.nestedCompletions);
        EXPECT_EQ(sequence, 1);
        EXPECT_EQ(t.activeCount(), 0u);
    }
}

TEST(TweenSequence, ItIsFixedOnceStartedAndNestsOnlyNewTweens) {
    TestWorld w(0.125f);
    TweenManager& t = w->tweens();
    Value a, b, running, endless;
    TweenSequence& s = t.sequence();
    s.append(a.to(t, 1, 1.0f));
    // Left outside any sequence, it begins to play with the step below, which is what makes it
    // unfit for nesting later.
    Tween& alreadyRunning = running.to(t, 1, 1.0f);
    w.step();
    // Started: nothing more goes on its timeline.
    s.append(b.to(t, 1, 1.0f));
    s.appendInterval(5.0f);
    // Neither the second tween nor the 5 s interval has been added, so the duration is still that
    // of a alone.
    EXPECT_FLOAT_EQ(s.duration(), 1.0f);
    EXPECT_TRUE(w.log().contains(log::Level::Error, "cannot change once it has started"));

    TweenSequence& other = t.sequence();
    other.append(alreadyRunning);
    other.append(other);
    // Both calls were refused, the running tween and the sequence nested in itself, so the
    // timeline is still empty.
    EXPECT_FLOAT_EQ(other.duration(), 0.0f);
    EXPECT_TRUE(w.log().contains(log::Level::Error, "Only a new tween"));
    // Endless loops have no end that could be placed on a timeline, so one loop of 0.5 s is
    // counted and a warning logged.
    other.append(endless.to(t, 1, 0.5f).setLoops(-1));
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "plays once inside a sequence"));
    EXPECT_FLOAT_EQ(other.duration(), 0.5f);
    // b was created after frame 1 and lasts eight frames, so these steps just bring it to its end
    // at frame 9.
    w.step(8);
    EXPECT_NEAR(a.v, 1.0f, 1e-4f);
    EXPECT_NEAR(b.v, 1.0f, 1e-4f);  // played on its own, outside the sequence
    EXPECT_NEAR(running.v, 1.0f, 1e-4f);
    EXPECT_NEAR(endless.v, 1.0f, 1e-4f);
    EXPECT_EQ(t.activeCount(), 0u);
}

TEST(TweenSequence, StopsSilentlyWhenANestedTargetDies) {
    TestWorld w(0.125f);
    TweenManager& t = w->tweens();
    Node& mover = w->createNode("mover");
    Node& other = w->createNode("other");
    int completions = 0;
    TweenSequence& s = t.sequence();
    s.append(t.move(mover.transform(), {4, 0, 0}, 1.0f).setEase(Ease::Linear));
    s.join(t.move(other.transform(), {4, 0, 0}, 2.0f).setEase(Ease::Linear));
    s.onComplete([&completions] { ++completions; });
    TweenHandle handle = s;
    w.step(4);
    EXPECT_NEAR(other.transform().position().x, 1.0f, 1e-4f);
    w->destroy(mover);  // at the end of the next frame, after that frame's tween update
    // The first of these frames still moves the node to 4 * 0.625 / 2 = 1.25 before the
    // destruction. After that the dead target ends the whole sequence, even though this node lives
    // on.
    w.step(8);
    EXPECT_FALSE(handle);
    EXPECT_EQ(completions, 0);
    EXPECT_NEAR(other.transform().position().x, 1.25f, 1e-4f);  // stopped with the sequence
    EXPECT_EQ(w.log().count(log::Level::Error), 0u);
}

// The engine's Euler angles are degrees applied z, then x, then y (y up, left-handed): a rotation
// tween in a sequence to (90, 0, 90) ends on the matrix of Ry(0) * Rx(90) * Rz(90).
TEST(TweenSequence, ARotationToEulerAnglesEndsOnTheMatrixOfThatOrder) {
    TestWorld w(0.125f);
    Node& node = w->createNode("n");
    TweenSequence& s = w->tweens().sequence();
    s.append(w->tweens().rotate(node.transform(), Vector3{90, 0, 90}, 0.5f));
    w.step(4);
    const Matrix4x4 m = node.transform().localToWorldMatrix();
    // Read by columns: the x axis turns to z, the y axis to minus x and the z axis to minus y. The
    // node has no parent and unit scale, so the upper 3 x 3 part is the rotation itself.
    const float expected[3][3] = {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(m(row, col), expected[row][col], 1e-5f) << row << ", " << col;
}

}  // namespace
}  // namespace korvel
