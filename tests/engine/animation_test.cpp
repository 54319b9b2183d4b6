/*
 * Checks keyframe sampling, the clip-playing component and the state machine by stepping a test
 * world in quarter-second frames and reading a node's local x. slide() builds clips whose x grows
 * evenly with time, so the position doubles as a clock: distance 4 over 1 second is 1 per frame.
 * Sampling is tested directly on a clip first, and the fixtures then let the world's steps drive
 * it. Expected values depend on exact frame counts, so changing the frame length or adding a step
 * shifts them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "engine/animation/animation.h"
#include "engine/animation/animator.h"
#include "engine/core/world.h"
#include "support/test_world.h"

namespace korvel {
namespace {

using testing::TestWorld;

constexpr float kFrame = 0.25f;  // exact in binary, so times add up exactly

void expectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// Moves `path` along x from 0 to `distance` over `seconds`.
std::shared_ptr<AnimationClip> slide(const std::string& name, float distance, float seconds,
                                     AnimationWrapMode wrap = AnimationWrapMode::Once,
                                     const std::string& path = "") {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = name;
    clip->wrapMode = wrap;
    NodeCurves c;
    c.path = path;
    // Two keys make x proportional to time: with distance 4 and 1 second, 0.25 s gives x = 1 and
    // 0.5 s gives x = 2.
    c.positions = {{0.0f, {0, 0, 0}}, {seconds, {distance, 0, 0}}};
    clip->addCurves(std::move(c));
    return clip;
}

TEST(AnimationClip, SamplesBetweenKeysAndHoldsOutsideThem) {
    TestWorld w;
    Node& root = w->createNode("model");
    Node& arm = root.createChild("Armature").createChild("Arm");
    AnimationClip clip;
    NodeCurves c;
    c.path = "Armature/Arm";
    // Out of order and with a broken key: both are tidied.
    c.positions = {
        {2.0f, {4, 0, 0}}, {std::numeric_limits<float>::quiet_NaN(), {9, 9, 9}}, {0.0f, {0, 2, 0}}};
    c.rotations = {{0.0f, Quaternion::identity()}, {2.0f, Quaternion::Euler(0, 90, 0)}};
    c.scales = {{1.0f, {2, 2, 2}}};
    clip.addCurves(std::move(c));
    NodeCurves missing;
    missing.path = "NoSuchNode";
    missing.positions = {{3.0f, {1, 1, 1}}};
    clip.addCurves(std::move(missing));
    // The latest key among all curves sets the length. Here that is the 3 s key of the path that
    // matches no node, as the arm's own keys end at 2 s.
    EXPECT_FLOAT_EQ(clip.length, 3.0f);

    clip.sampleAnimation(root, 1.0f);
    // Time 1 is halfway between the keys at 0 and 2, so (0, 2, 0) and (4, 0, 0) blend to (2, 1, 0)
    // and the 90-degree turn to 45.
    expectNear(arm.transform().localPosition(), {2, 1, 0});
    expectNear(arm.transform().localEulerAngles(), {0, 45, 0});
    expectNear(arm.transform().localScale(), {2, 2, 2});
    // Before the first key the pose is the one at time 0, which was listed last, so this also
    // depends on the keys having been sorted.
    clip.sampleAnimation(root, -5.0f);
    expectNear(arm.transform().localPosition(), {0, 2, 0});
    clip.sampleAnimation(root, 50.0f);
    expectNear(arm.transform().localPosition(), {4, 0, 0});
    expectNear(root.transform().localPosition(), {0, 0, 0});  // no curve, no change
}

class AnimationTest : public ::testing::Test {
  protected:
    AnimationTest() : w(kFrame), model(w->createNode("model")) {}
    // Makes the clip both the default and a listed one, so that a test can reach its state as
    // anim[name] before anything has played.
    Animation& animate(std::shared_ptr<AnimationClip> clip) {
        Animation& anim = model.addComponent<Animation>();
        anim.clip = clip;
        anim.addClip(clip);
        return anim;
    }
    float x() const { return model.transform().localPosition().x; }

    // Must stay above model, which is a node created from this world during construction.
    TestWorld w;
    Node& model;
};

TEST_F(AnimationTest, DefaultClipPlaysAutomatically) {
    Animation& anim = animate(slide("move", 4, 1));
    w.step();
    EXPECT_TRUE(anim.isPlaying());
    EXPECT_TRUE(anim.isPlaying("move"));
    // The clip was assigned after the component was added, yet the first step both starts it and
    // advances it by a full frame: 0.25 s gives x = 1.
    EXPECT_FLOAT_EQ(x(), 1.0f);
    w.step(2);
    EXPECT_FLOAT_EQ(x(), 3.0f);
}

TEST_F(AnimationTest, WithoutAutomaticPlayNothingMovesUntilPlayed) {
    Animation& anim = model.addComponent<Animation>();
    anim.playAutomatically = false;
    anim.clip = slide("move", 4, 1);
    w.step(2);
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_FLOAT_EQ(x(), 0.0f);
    EXPECT_TRUE(anim.play());
    EXPECT_EQ(anim.getClipCount(), 1) << "the default clip joins the clips when played";
    w.step();
    EXPECT_FLOAT_EQ(x(), 1.0f);
}

TEST_F(AnimationTest, NamedClipsKeepTheirOwnSpeed) {
    Animation& anim = animate(slide("walk", 4, 1));
    anim.addClip(slide("run", 8, 1, AnimationWrapMode::Loop), "sprint");
    anim.playAutomatically = false;
    ASSERT_NE(anim["sprint"], nullptr);
    anim["sprint"]->speed = 2.0f;
    EXPECT_EQ(anim["missing"], nullptr);
    EXPECT_FALSE(anim.play("missing"));

    EXPECT_TRUE(anim.play("sprint"));
    EXPECT_FALSE(anim.isPlaying("walk")) << "playing one clip stops the others";
    w.step();
    // One frame of 0.25 s at speed 2 is 0.5 s of clip time, and half of distance 8 puts x at 4.
    EXPECT_FLOAT_EQ(anim["sprint"]->time, 0.5f);
    EXPECT_FLOAT_EQ(x(), 4.0f);
    EXPECT_FLOAT_EQ(anim["sprint"]->normalizedTime(), 0.5f);

    anim.play("sprint");  // already playing: no rewind
    w.step();
    // A rewind by the second play() would leave 0.5 here.
    EXPECT_FLOAT_EQ(anim["sprint"]->time, 1.0f);
}

TEST_F(AnimationTest, SpeedZeroHoldsThePoseAndKeepsPlaying) {
    Animation& anim = animate(slide("move", 4, 1, AnimationWrapMode::Loop));
    w.step();
    // What the fullscreen view's pause does: hold the clip and drop automatic play.
    anim[anim.clip->name]->speed = 0.0f;
    anim.playAutomatically = false;
    w.step(4);
    EXPECT_FLOAT_EQ(x(), 1.0f);
    EXPECT_TRUE(anim.isPlaying());
    // And its play: speed back to 1.
    anim[anim.clip->name]->speed = 1.0f;
    anim.play();
    w.step();
    // The clip was held at 0.25 s, so one more frame leads to 0.5 s and x = 2. A restart from
    // play() would give 1.
    EXPECT_FLOAT_EQ(x(), 2.0f);
}

// One row of the wrap-mode table. The clip covers distance 4 in 1 s, so x is 4 times the wrapped
// time.
struct WrapCase {
    // Becomes part of the generated test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    AnimationWrapMode mode;
    int frames;  // of 0.25 s on a 1 s clip
    float x;
    bool playing;
};

class AnimationWrap : public AnimationTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(AnimationWrap, TimePastTheEnd) {
    const WrapCase& c = GetParam();
    Animation& anim = animate(slide("move", 4, 1, c.mode));
    // Five frames are 1.25 s, which Loop wraps to 0.25 s and x = 1. Seven are 1.75 s, which
    // PingPong mirrors to 0.25 s and again x = 1. Once has already stopped when four frames land
    // exactly on the end, while ClampForever still counts as playing after nine.
    w.step(c.frames);
    EXPECT_FLOAT_EQ(x(), c.x);
    EXPECT_EQ(anim.isPlaying(), c.playing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnimationWrap,
    ::testing::Values(WrapCase{"OnceStopsInItsLastPose", AnimationWrapMode::Once, 5, 4, false},
                      WrapCase{"OnceAtTheEnd", AnimationWrapMode::Once, 4, 4, false},
                      WrapCase{"LoopStartsAgain", AnimationWrapMode::Loop, 5, 1, true},
                      WrapCase{"PingPongComesBack", AnimationWrapMode::PingPong, 7, 1, true},
                      WrapCase{"ClampForeverHolds", AnimationWrapMode::ClampForever, 9, 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimationTest, OnceRewindsSoThatPlayStartsAgain) {
    Animation& anim = animate(slide("move", 4, 1));
    w.step(5);
    ASSERT_FALSE(anim.isPlaying());
    // Ending on its own rewinds the time, though the pose stays at the end; without the rewind the
    // next play() would start at the end.
    EXPECT_FLOAT_EQ(anim["move"]->time, 0.0f);
    anim.play();
    w.step();
    EXPECT_FLOAT_EQ(x(), 1.0f);
}

TEST_F(AnimationTest, DeactivationStopsAndReactivationPlaysAutomaticallyAgain) {
    Animation& anim = animate(slide("move", 4, 1, AnimationWrapMode::Loop));
    w.step(2);
    model.setActive(false);
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_FLOAT_EQ(anim["move"]->time, 0.0f);
    model.setActive(true);
    EXPECT_TRUE(anim.isPlaying());
    w.step();
    // Stopping rewound the clip from 0.5 s, so one frame gives x = 1; resuming where it left off
    // would give 3.
    EXPECT_FLOAT_EQ(x(), 1.0f);

    anim.playAutomatically = false;
    model.setActive(false);
    model.setActive(true);
    EXPECT_FALSE(anim.isPlaying());
    anim.setEnabled(false);
    anim.play();
    w.step();
    // x is still the 1 left by the earlier step, because neither stopping nor the disabled
    // component's step writes a pose.
    EXPECT_FLOAT_EQ(x(), 1.0f) << "a disabled animation does not advance";
}

TEST_F(AnimationTest, StopRewindsTheNamedClip) {
    Animation& anim = animate(slide("move", 4, 1, AnimationWrapMode::Loop));
    w.step();
    // A name that matches no clip must not stop the one that is playing.
    anim.stop("other");
    EXPECT_TRUE(anim.isPlaying());
    anim.stop("move");
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_FLOAT_EQ(anim["move"]->time, 0.0f);
    w.step();
    EXPECT_FLOAT_EQ(x(), 1.0f) << "a stopped clip leaves the pose where it was";
}

TEST_F(AnimationTest, ClonedModelsKeepTheirAnimationAndMoveTheirOwnNodes) {
    Node& hand = model.createChild("hand");
    Animation& anim = animate(slide("wave", 4, 1, AnimationWrapMode::Loop, "hand"));
    anim["wave"]->speed = 0.5f;
    w.step();
    // At half speed a frame is 0.125 s of clip time, so the hand moves 0.5.
    EXPECT_FLOAT_EQ(hand.transform().localPosition().x, 0.5f);

    Node& copy = w->instantiate(model);
    auto* copied = copy.getComponent<Animation>();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, &anim);
    ASSERT_NE((*copied)["wave"], nullptr);
    EXPECT_FLOAT_EQ((*copied)["wave"]->speed, 0.5f);
    EXPECT_EQ((*copied)["wave"]->clip, anim["wave"]->clip) << "clips are shared";
    EXPECT_TRUE(copied->isPlaying());

    // Stopping only the original shows that play state belongs to each component even though the
    // clip itself is shared.
    anim.stop();
    w.step();
    EXPECT_FLOAT_EQ(hand.transform().localPosition().x, 0.5f);
    // The copy took over the clip time of 0.125 s and its next frame reaches 0.25 s, so x = 1. A
    // copy starting from zero would be at 0.5.
    EXPECT_FLOAT_EQ(copy.find("hand")->transform().localPosition().x, 1.0f);
}

TEST_F(AnimationTest, ADestroyedClipStopsQuietly) {
    auto clip = slide("move", 4, 1, AnimationWrapMode::Loop);
    Animation& anim = animate(clip);
    w.step();
    // The shared pointers still hold the object, so the component can't wait for a null pointer
    // and has to notice the destroyed clip on its next step.
    destroyImmediate(*clip);
    w.step();
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_FLOAT_EQ(x(), 1.0f);
}

// The burger icon's machine: four bool parameters, each leading to its state from any state.
std::shared_ptr<AnimatorController> burgerIcon() {
    auto c = std::make_shared<AnimatorController>();
    // The state added first is the one the machine starts in: the tests see "Closed" before any
    // parameter is set.
    c->addState("Closed", slide("closed", 0, 1))
        .addState("Opening", slide("opening", 4, 1))
        .addState("Opened", slide("opened", 4, 1))
        .addState("Closing", slide("closing", -4, 1));
    for (const char* name : {"Opened", "Opening", "Closed", "Closing"}) {
        c->addBool(name);
        // The empty source name stands for any state. Two bools left true would make two
        // transitions eligible at once, so a test that moves from state to state clears the old
        // bool before setting the next.
        c->addTransition("", name, {{name, true}});
    }
    return c;
}

class AnimatorTest : public ::testing::Test {
  protected:
    AnimatorTest()
        : w(kFrame), node(w->createNode("icon")), animator(node.addComponent<Animator>()) {}
    float x() const { return node.transform().localPosition().x; }

    // Order matters here too: node comes from w, and animator from node.
    TestWorld w;
    Node& node;
    Animator& animator;
};

TEST_F(AnimatorTest, BoolParametersDriveTheStates) {
    animator.controller = burgerIcon();
    EXPECT_EQ(animator.currentStateName(), "Closed");
    animator.setBool("Closed", false);
    animator.setBool("Opening", true);
    EXPECT_TRUE(animator.getBool("Opening"));
    w.step();
    EXPECT_TRUE(animator.isInState("Opening"));
    // The step that takes a transition also advances the new state by that frame, so Opening is
    // already at 0.25 s.
    EXPECT_FLOAT_EQ(x(), 1.0f);
    animator.setBool("Opening", false);
    animator.setBool("Opened", true);
    w.step();
    EXPECT_EQ(animator.currentStateName(), "Opened");
    w.step(3);
    EXPECT_EQ(animator.currentStateName(), "Opened") << "no transition back into the same state";
    // One step on entering and three more make 1.0. Re-entering the state while its bool stays
    // true would restart the time each frame and leave 0.25.
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 1.0f);
}

TEST_F(AnimatorTest, TriggersWaitUntilATransitionUsesThem) {
    auto c = std::make_shared<AnimatorController>();
    c->addState("Idle").addState("Ready").addState("Jump", slide("jump", 4, 1));
    // The trigger shares its name with a state; parameters and states are looked up separately.
    c->addTrigger("Jump").addBool("Armed");
    c->addTransition("Idle", "Ready", {{"Armed", true}});
    c->addTransition("Ready", "Jump", {{"Jump"}});
    // With no conditions, only the exit time of 1.0 holds this transition back.
    c->addTransition("Jump", "Idle", {}, 1.0f);
    animator.controller = c;

    animator.setTrigger("Jump");
    w.step(2);
    EXPECT_EQ(animator.currentStateName(), "Idle");
    EXPECT_TRUE(animator.getBool("Jump")) << "nothing used the trigger yet";
    animator.setBool("Armed", true);
    // Only one transition is taken in a step: the trigger is already set, yet the machine stops in
    // Ready and goes on to Jump in the next step.
    w.step();
    EXPECT_EQ(animator.currentStateName(), "Ready");
    w.step();
    EXPECT_EQ(animator.currentStateName(), "Jump");
    EXPECT_FALSE(animator.getBool("Jump")) << "the transition used it up";
    w.step(3);
    EXPECT_EQ(animator.currentStateName(), "Jump");
    // The step that entered Jump counted as 0.25 s, so three more reach 1.0 s and x = 4.
    EXPECT_FLOAT_EQ(x(), 4.0f);
    // The exit time is tested before a step advances the clip, so a state that reached 1.0 in the
    // last step leaves in this one.
    w.step();
    EXPECT_EQ(animator.currentStateName(), "Idle") << "after its exit time";

    animator.setTrigger("Jump");
    animator.resetTrigger("Jump");
    EXPECT_FALSE(animator.getBool("Jump"));
}

TEST_F(AnimatorTest, PlayJumpsToAStateByNameAndSpeedScalesTime) {
    auto c = burgerIcon();
    animator.controller = c;
    animator.play("Opening", 0.5f);
    EXPECT_EQ(animator.currentStateName(), "Opening");
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.5f);
    animator.speed = 2.0f;
    w.step();
    // Starting at 0.5, one frame of 0.25 s at speed 2 adds 0.5 of the 1 s clip.
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 1.0f);
    EXPECT_FLOAT_EQ(x(), 4.0f);

    // An unknown state name is only logged, and the current state goes on.
    animator.play("Nowhere");
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "Nowhere"));
    EXPECT_EQ(animator.currentStateName(), "Opening");
}

TEST_F(AnimatorTest, LoopingClipsRepeatAndADisabledAnimatorWaits) {
    auto c = std::make_shared<AnimatorController>();
    c->addState("Spin", slide("spin", 4, 1, AnimationWrapMode::Loop));
    animator.controller = c;
    w.step(5);
    EXPECT_FLOAT_EQ(x(), 1.0f);
    // The normalised time counts whole laps as well, so five frames give 1.25 while the pose uses
    // the remaining 0.25.
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 1.25f);
    animator.setEnabled(false);
    w.step(2);
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 1.25f);
    animator.setEnabled(true);
    w.step();
    // The two steps spent disabled are not caught up: time goes from 1.25 to 1.5, which is x = 2.
    EXPECT_FLOAT_EQ(x(), 2.0f);
}

TEST_F(AnimatorTest, MissingControllerOrParameterIsLoggedNotFatal) {
    // With no controller there is no parameter to write to, so the value is dropped and reads back
    // as false.
    animator.setBool("Opened", true);
    EXPECT_FALSE(animator.getBool("Opened"));
    EXPECT_TRUE(animator.currentStateName().empty());
    w.step();
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "controller"));

    animator.controller = burgerIcon();
    animator.setTrigger("Unknown");
    EXPECT_TRUE(w.log().contains(log::Level::Warning, "Parameter 'Unknown' does not exist."));
    w.step();
    EXPECT_EQ(animator.currentStateName(), "Closed");
}

TEST_F(AnimatorTest, ClonesKeepParametersAndState) {
    animator.controller = burgerIcon();
    animator.setBool("Opened", true);
    w.step();
    Node& copy = w->instantiate(node);
    auto* copied = copy.getComponent<Animator>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->currentStateName(), "Opened");
    EXPECT_TRUE(copied->getBool("Opened"));
    // Parameter values belong to each animator, so writing to the copy leaves the original's
    // alone.
    copied->setBool("Opened", false);
    EXPECT_TRUE(animator.getBool("Opened"));
}

}  // namespace
}  // namespace korvel
