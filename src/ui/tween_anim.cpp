/*
 * Builds one tween for a UI graphic and keeps its handle so that it can be stopped. Init reads the
 * resting alpha or scale and must run before Reset or a reverse Animate, which both rely on
 * originalAnimParam. Animate picks the tween by animType, Reset kills it and restores the resting
 * value, and StopAnimate only kills it.
 */
#include "ui/tween_anim.h"

#include "engine/core/world.h"
#include "engine/scene/node.h"
#include "engine/tween/easing.h"
#include "engine/tween/tween_manager.h"

namespace korvel {

namespace {

Vector3 axisOf(TweenAnim::AnimType type) {
    switch (type) {
        case TweenAnim::AnimType::ROTATEX:
            return Vector3::right();
        case TweenAnim::AnimType::ROTATEY:
            return Vector3::up();
        default:
            return Vector3::forward();
    }
}

}  // namespace

void TweenAnim::Init() {
    if (!graphicElmt)
        return;
    // Rotations keep the configured originalAnimParam, as nothing is read for them. Scale is taken
    // from x alone and later written to all three axes, so a graphic scaled 1 by 2 would come back
    // from Reset as 1 by 1.
    if (animType == AnimType::FADE)
        originalAnimParam = graphicElmt->color.a;
    else if (animType == AnimType::SCALE)
        originalAnimParam = graphicElmt->node().transform().localScale().x;
}

void TweenAnim::Animate(bool playReverse) {
    if (playReverse)
        Reset();
    if (!graphicElmt)
        return;
    Graphic& graphic = *graphicElmt;
    Transform& transform = graphic.node().transform();
    TweenManager& tweens = graphic.world().tweens();
    // An endless animation plays once in reverse: an animLoop of -1 gives 1, while 3 stays 3.
    const int loops = playReverse && animLoop == -1 ? 1 : animLoop;
    Tween* tween = nullptr;
    switch (animType) {
        case AnimType::FADE:
            tween = &tweens
                         .fade(
                             graphic, [&graphic] { return graphic.color; },
                             [&graphic](Color c) { graphic.color = c; },
                             playReverse ? originalAnimParam : animParam, animDuration)
                         .setLoops(loops, LoopType::Yoyo);
            break;
        case AnimType::ROTATEX:
        case AnimType::ROTATEY:
        case AnimType::ROTATEZ:
            // The turn is relative, so its reverse is the negated angle: an animParam of 90 turns
            // by -90. Fade and scale aim at absolute values and go to originalAnimParam instead.
            tween = &tweens
                         .localRotate(transform,
                                      axisOf(animType) * (playReverse ? -animParam : animParam),
                                      animDuration, RotateMode::LocalAxisAdd)
                         .setLoops(loops, LoopType::Restart);
            break;
        case AnimType::SCALE: {
            const float end = playReverse ? originalAnimParam : animParam;
            tween = &tweens.scale(transform, Vector3(end, end, end), animDuration)
                         .setLoops(loops, LoopType::Yoyo);
            break;
        }
    }
    if (!tween)
        return;
    tween->setEase(Ease::OutCirc);
    tweener = *tween;
}

void TweenAnim::Reset() {
    // Killed first, so that a running tween can't write over the value restored below.
    tweener.kill();
    if (!graphicElmt)
        return;
    Graphic& graphic = *graphicElmt;
    Transform& transform = graphic.node().transform();
    // Read so that the two axes not being reset keep their angles.
    const Vector3 euler = transform.localEulerAngles();
    switch (animType) {
        case AnimType::FADE:
            graphic.color.a = originalAnimParam;
            break;
        case AnimType::ROTATEX:
            transform.setLocalEulerAngles({originalAnimParam, euler.y, euler.z});
            break;
        case AnimType::ROTATEY:
            transform.setLocalEulerAngles({euler.x, originalAnimParam, euler.z});
            break;
        case AnimType::ROTATEZ:
            transform.setLocalEulerAngles({euler.x, euler.y, originalAnimParam});
            break;
        case AnimType::SCALE:
            transform.setLocalScale({originalAnimParam, originalAnimParam, originalAnimParam});
            break;
    }
}

void TweenAnim::StopAnimate() {
    tweener.kill();
}

}  // namespace korvel
