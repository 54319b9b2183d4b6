#include "interaction/translate_object.h"

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/world.h"
#include "engine/math/mathf.h"

namespace korvel {

namespace {

// World units the target moves for a drag across the whole screen.
constexpr float kUnitsPerScreen = 10.0f;

}  // namespace

void TranslateObject::awake() {
    if (target)
        originalPosition = target->transform().position();
    setEnabled(false);
    if (!container || !targetBoxCollider) {
        log::warning("TranslateObject: no area to move in, the target moves freely");
        return;
    }
    const Bounds area = container->bounds();
    const Vector3 extents = targetBoxCollider->bounds().extents;
    maxTranslationUp = area.max().y - extents.y;
    maxTranslationDown = area.min().y + extents.y;
    maxTranslationRight = area.min().x + extents.x;
    maxTranslationLeft = area.max().x - extents.x;
    hasLimits_ = true;
}

void TranslateObject::Reset() {
    transX = transY = horizontalDelta = verticalDelta = 0.0f;
    if (target)
        target->transform().setPosition(originalPosition);
    isTranslating = false;
}

void TranslateObject::update() {
    const Input& input = world().input();
    if (!input.getButton("Fire1")) {
        isTranslating = false;
        return;
    }
    // The first frame of a press only arms.
    if (!isTranslating) {
        isTranslating = true;
        return;
    }
    if (input.touchCount() == 0 || !target)
        return;
    const Vector2 d = input.getTouch(0).deltaPosition;
    horizontalDelta = d.x;
    verticalDelta = d.y;
    const Screen& screen = world().screen();
    transX = screen.width() > 0 ? d.x / static_cast<float>(screen.width()) : 0.0f;
    transY = screen.height() > 0 ? d.y / static_cast<float>(screen.height()) : 0.0f;
    Transform& t = target->transform();
    if (translateInY)
        t.Translate({0, transY * kUnitsPerScreen, 0}, Transform::Space::Self);
    if (translateInX)
        t.Translate({transX * kUnitsPerScreen, 0, 0}, Transform::Space::Self);
    if (!hasLimits_)
        return;
    // The engine's clamp takes the lower limit first, so an area narrower than the object pins
    // it to the upper limit instead of failing.
    Vector3 p = t.localPosition();
    if (translateInX)
        p.x = Mathf::Clamp(p.x, maxTranslationRight, maxTranslationLeft);
    if (translateInY)
        p.y = Mathf::Clamp(p.y, maxTranslationDown, maxTranslationUp);
    t.setLocalPosition(p);
}

}  // namespace korvel
