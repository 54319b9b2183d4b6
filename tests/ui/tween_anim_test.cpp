/*
 * Checks the animations that fade, scale or turn a graphic, and the view that plays several of
 * them together. The first tests drive a TweenAnim by hand through Init, Animate and Reset on the
 * image of an AnimatedIcon. The later ones store animations in a TweenAnimView on the same icon
 * and let the world's steps, PlayAnim or enabling the view start them. Time is simulated by
 * stepping the world, and the tests read the colour, scale or angle the tweens leave behind.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine_ui/ui_scene.h"
#include "ui/tween_anim_view.h"

namespace korvel::testing {
namespace {

using AnimType = TweenAnim::AnimType;

// The order of the members matters: icon is created in scene and image on icon, and members are
// initialised in the order they are declared.
struct AnimatedIcon {
    OverlayScene scene;
    Node& icon = scene.add("icon", pixels(10, 10, 50, 50));
    Image& image = icon.addComponent<Image>();

    // The duration keeps its default. The waits of 0.6 s for one loop and 1.1 s for two hold as
    // long as that default is at most 0.55 s.
    TweenAnim anim(AnimType type, float param, int loops, float original = 0.0f) {
        TweenAnim a;
        a.graphicElmt = image;
        a.animType = type;
        a.animParam = param;
        a.animLoop = loops;
        a.originalAnimParam = original;
        a.Init();
        return a;
    }
    float zAngle() const { return icon.transform().localEulerAngles().z; }
};

struct PlayCase {
    const char* name;
    AnimType type;
    bool reverse;
    int loops;
    double after;    // seconds
    float expected;  // alpha, scale or z angle
};

TEST(TweenAnim, EachTypeForwardAndReverseEndsWhereItsLoopsPutIt) {
    // Fades run back and forth, so two loops go from 1 to 0.2 and back to 1. Turns start over at
    // each loop, so two loops of 20 degrees end at 20 and not at 40. A reversed turn from 0 goes
    // to -20, which is read back as 340.
    const PlayCase cases[] = {
        {"fade once", AnimType::FADE, false, 1, 0.6, 0.2f},
        {"fade yoyo twice", AnimType::FADE, false, 2, 1.1, 1.0f},
        {"fade reversed keeps the resting alpha", AnimType::FADE, true, 1, 0.6, 1.0f},
        {"scale once", AnimType::SCALE, false, 1, 0.6, 0.2f},
        {"scale reversed back at rest", AnimType::SCALE, true, 1, 0.6, 1.0f},
        {"turn once", AnimType::ROTATEZ, false, 1, 0.6, 20.0f},
        {"turn restarted twice", AnimType::ROTATEZ, false, 2, 1.1, 20.0f},
        {"turn reversed from rest", AnimType::ROTATEZ, true, 1, 0.6, 340.0f},
        {"endless turn reversed runs once", AnimType::ROTATEZ, true, -1, 2.0, 340.0f},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        AnimatedIcon t;
        const float param = c.type == AnimType::ROTATEZ ? 20.0f : 0.2f;
        TweenAnim anim = t.anim(c.type, param, c.loops);
        anim.Animate(c.reverse);
        t.scene.w.stepFor(c.after);
        float value = 0.0f;
        if (c.type == AnimType::FADE)
            value = t.image.color.a;
        else if (c.type == AnimType::SCALE)
            value = t.icon.transform().localScale().x;
        else
            value = t.zAngle();
        EXPECT_NEAR(value, c.expected, 1e-3f);
        // This holds for the endless case too: played in reverse, a loop count of -1 must still
        // come to an end.
        EXPECT_FALSE(anim.tweener.isActive());
    }
}

TEST(TweenAnim, AnEndlessForwardPlayNeverEndsAndResetPutsTheGraphicBackAtRest) {
    AnimatedIcon t;
    TweenAnim anim = t.anim(AnimType::ROTATEZ, 90.0f, -1, 10.0f);
    // The icon is placed at the 10 degrees given as its original angle, so that the play starts
    // from rest and Reset has a value other than 0 to restore.
    t.icon.transform().setLocalEulerAngles({0, 0, 10});
    anim.Animate(false);
    t.scene.w.stepFor(10.0);
    EXPECT_TRUE(anim.tweener.isActive());
    anim.Reset();
    EXPECT_FALSE(anim.tweener.isActive());
    EXPECT_NEAR(t.zAngle(), 10.0f, 1e-3f);

    TweenAnim fade = t.anim(AnimType::FADE, 0.0f, 1);
    fade.Animate(false);
    t.scene.w.stepFor(0.25);
    fade.Reset();
    // The original parameter was left at 0 here, yet the alpha has to come back to 1: a fade rests
    // at full opacity.
    EXPECT_FLOAT_EQ(t.image.color.a, 1.0f);
}

// An animation lasts its duration times its loops, and the view waits for the longest finite one:
// 0.3 s twice is 0.6 s and outlasts 0.2 s once. With an endless one in the list, none is chosen,
// the index is -1 and no launch is expected.
struct ViewCase {
    const char* name;
    std::vector<std::pair<float, int>> anims;  // duration, loops
    int launches;
    int chosen;
    double longest;  // seconds until the last finite animation ends
};

TEST(TweenAnimView, LaunchesOnceWhenTheLastFiniteAnimationEndsAndNeverWithAnEndlessOne) {
    const ViewCase cases[] = {
        {"one", {{0.5f, 1}}, 1, 0, 0.5},
        {"the longer last", {{0.2f, 1}, {0.3f, 2}}, 1, 1, 0.6},
        {"the longer first", {{0.5f, 3}, {0.3f, 1}}, 1, 0, 1.5},
        {"endless among finite", {{0.2f, 1}, {0.3f, -1}, {1.0f, 1}}, 0, -1, 1.0},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        AnimatedIcon t;
        int launches = 0;
        // The lambda limits the build scope: the view has its animations and its listener before
        // the scope closes and the first step runs.
        auto& view = [&]() -> TweenAnimView& {
            World::BuildScope build(t.scene.w.world(), t.icon);
            auto& v = t.icon.addComponent<TweenAnimView>();
            for (auto [duration, loops] : c.anims) {
                TweenAnim a;  // no graphic: the view's own node's
                a.animType = AnimType::ROTATEZ;
                a.animParam = 10.0f;
                a.animDuration = duration;
                a.animLoop = loops;
                v.anims.push_back(a);
            }
            v.onLaunchActionEvent().add([&] { ++launches; });
            return v;
        }();
        t.scene.w.step();
        EXPECT_EQ(view.idLongerTweener, c.chosen);
        ASSERT_TRUE(view.anims[0].graphicElmt);
        view.PlayAnim(false);
        t.scene.w.stepFor(c.longest - 0.05);
        EXPECT_EQ(launches, 0) << "before the longest ends";
        // The long extra wait would also reveal a second launch, or one made despite the endless
        // animation.
        t.scene.w.stepFor(2.0);
        EXPECT_EQ(launches, c.launches);
    }
}

TEST(TweenAnimView, PlaysOnEnableAndStopsWhenDisabled) {
    AnimatedIcon t;
    TweenAnimView* view = nullptr;
    {
        World::BuildScope build(t.scene.w.world(), t.icon);
        view = &t.icon.addComponent<TweenAnimView>();
        view->playOnEnable = true;
        TweenAnim a;
        a.animType = AnimType::ROTATEZ;
        a.animParam = 90.0f;
        a.animLoop = -1;
        view->anims.push_back(a);
    }
    // PlayAnim is not called, so the running tween can come from playOnEnable alone.
    t.scene.w.stepFor(0.2);
    EXPECT_TRUE(view->anims[0].tweener.isActive());
    view->setEnabled(false);
    EXPECT_FALSE(view->anims[0].tweener.isActive());
    const float angle = t.zAngle();
    t.scene.w.stepFor(0.5);
    // An exact comparison is right here, as a stopped tween must not write the angle again.
    EXPECT_EQ(t.zAngle(), angle);
}

}  // namespace
}  // namespace korvel::testing
