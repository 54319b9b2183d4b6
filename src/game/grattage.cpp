/*
 * Lets the pointer rub a cover picture away to show a result picture behind it. awake copies the
 * cover texture, hands the copy to cover_ and creates one child node for the cover and one for the
 * result. update casts a ray from the pointer, turns the hit into texture pixels with
 * calculCoordonnees, and paints there if verificateur has not met the point before. When the
 * points in pointsEffaces outnumber seuilDePoints, reveal destroys the cover and shows the
 * outcome. Without a cover picture tex stays null and update does nothing.
 */
#include "game/grattage.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/animation.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/math/vector_text.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/texture2d.h"

namespace korvel {

namespace {

// Position and rotation are copied from the parent and the local scale is one, so the cover and
// the result lie exactly on each other and `order` decides which is drawn in front.
Node& pictureChild(Node& parent, const char* name, std::shared_ptr<Sprite> sprite, int order) {
    Node& child = parent.createChild(name);
    child.transform().setPosition(parent.transform().position());
    child.transform().setRotation(parent.transform().rotation());
    child.transform().setLocalScale(Vector3::one());
    auto& renderer = child.addComponent<SpriteRenderer>();
    renderer.sprite = std::move(sprite);
    renderer.color = Color::white();
    renderer.sortingOrder = order;
    return child;
}

void playLooped(Node& node) {
    if (auto* animation = node.getComponentInChildren<Animation>()) {
        if (animation->clip)
            animation->clip->wrapMode = AnimationWrapMode::Loop;
        animation->play();
    }
}

}  // namespace

void Grattage::awake() {
    auto* own = node().getComponent<SpriteRenderer>();
    // The texture of the node's own sprite replaces an imageGrattable set beforehand; that one is
    // used only when there is no such sprite.
    if (own && own->sprite)
        imageGrattable = own->sprite->texture();
    if (!imageGrattable) {
        log::info(
            "pas d'image d'enregistrée, la texture de l'image à gratter sera prise comme "
            "référence");
        return;
    }
    log::info("La texture de " + imageGrattable->name + " est au format " +
              textureFormatName(imageGrattable->format()));
    // Rubbing paints the picture: the surface works on a copy of its own.
    tex = std::make_shared<Texture2D>(*imageGrattable);
    // cover_ and mySprite work on the same texture, so what is rubbed through cover_ shows on the
    // front node once tex is applied.
    cover_.emplace(tex);
    const auto width = static_cast<float>(tex->width());
    const auto height = static_cast<float>(tex->height());
    mySprite = Sprite::create(tex, Rect(0, 0, width, height), {0.5f, 0.5f}, pixelsPerUnit);
    Node& front = pictureChild(node(), "SPriteAGratter", mySprite, 5);
    // The pointer ray needs a collider to hit. Its size is the picture in scene units: 400 pixels
    // at 100 per unit make a box 4 units wide.
    front.addComponent<BoxCollider>(Vector3{},
                                    Vector3{width / pixelsPerUnit, height / pixelsPerUnit, 0});
    sr = *front.getComponent<SpriteRenderer>();
    newSpriteObj = front;
    ImageAGratter = front;
    if (imageResult) {
        mySpriteResult = Sprite::create(imageResult,
                                        Rect(0, 0, static_cast<float>(imageResult->width()),
                                             static_cast<float>(imageResult->height())),
                                        {0.5f, 0.5f}, pixelsPerUnit);
    }
    // Created even when there is no result picture, with an empty sprite, because showCursor and
    // reveal attach their nodes to it.
    Node& result = pictureChild(node(), "SPriteResult", mySpriteResult, 4);
    if (shader)
        result.getComponent<SpriteRenderer>()->setMaterial(std::make_shared<Material>(shader));
    srResult = *result.getComponent<SpriteRenderer>();
    newSpriteResult = result;
}

void Grattage::onDestroy() {
    cover_.reset();
    tex.reset();
}

// The wanted share of the picture's pixels, divided by a figure that grows with the brush. A 1000
// by 1000 picture at 50 percent with a brush of 100 gives 500000 / 4241.15, about 117.9, so the
// 118th distinct point reveals the result. Without a texture it is 0, but update has returned by
// then.
float Grattage::seuilDePoints() const {
    if (!tex)
        return 0.0f;
    return (pourcentageSeuil / 100.0f * static_cast<float>(tex->height()) *
            static_cast<float>(tex->width())) /
           (static_cast<float>(TailleDuPinceau) * 3.1415927f * 13.5f);
}

void Grattage::showCursor() {
    // Set before the early return below, so that update calls this once even when there is no
    // cursor template.
    cursoraffiche = true;
    if (auto* own = node().getComponent<SpriteRenderer>())
        own->setEnabled(false);
    if (!cursor || !newSpriteResult)
        return;
    // Placed under the result node, not the cover. The first new point rubbed destroys it through
    // cur.
    Node& c = world().instantiate(cursor, newSpriteResult.get());
    Transform& t = c.transform();
    t.setPosition(newSpriteResult->transform().position());
    t.setRotation(newSpriteResult->transform().rotation());
    t.setLocalScale(Vector3::one());
    t.setPosition(t.position() + Vector3{0, 0, -0.5f} + t.up() * transform().localScale().y);
    playLooped(c);
    cur = c;
}

// Solves p = plan + c * planU + b * planV in the x-y plane and scales c and b to pixels; tex must
// be set. The zone is recomputed at each call, so a moved or scaled node is followed. For a 200 by
// 100 texture at 100 pixels per unit, centred on the origin with scale 1, plan is (-1, -0.5), u
// (2, 0) and v (0, 1): a hit at (0.5, 0.25) gives b and c of 0.75, hence pixel (150, 75).
Vector2 Grattage::calculCoordonnees(Vector3 p) {
    const float width = static_cast<float>(tex->width());
    const float height = static_cast<float>(tex->height());
    const Vector3 scale = transform().localScale();
    const float halfWidth = scale.x * width / pixelsPerUnit / 2;
    const float halfHeight = scale.y * height / pixelsPerUnit / 2;
    const Vector3 right = transform().right();
    const Vector3 up = transform().up();
    plan = transform().position() - right * halfWidth - up * halfHeight;
    planU = {2 * halfWidth * right.x, 2 * halfWidth * right.y};
    planV = {2 * halfHeight * up.x, 2 * halfHeight * up.y};
    const Vector2 u = planU;
    const Vector2 v = planV;
    float b = 1.0f;
    const float det = v.y * u.x - v.x * u.y;
    if (det != 0.0f)
        b = (u.x * (p.y - plan.y) - u.y * (p.x - plan.x)) / det;
    else
        log::info("Calcul impossible, attentions aux vecteurs " + toText(u) + " et " + toText(v));
    float c = 1.0f;
    if (u.x != 0.0f)
        c = (p.x - plan.x - b * v.x) / u.x;
    else
        log::info("Calcul impossible, attentions au vecteur " + toText(u));
    return {c * width, b * height};
}

// Coordinates are compared exactly: a pointer held still adds one point, while the slightest move
// adds another. The scan is linear in the points kept so far.
bool Grattage::verificateur(Vector2 point) {
    for (const Vector2& seen : pointsEffaces)
        if (seen.x == point.x && seen.y == point.y)
            return false;
    pointsEffaces.push_back(point);
    return true;
}

void Grattage::update() {
    if (revealed_ || !tex)
        return;
    if (!cursoraffiche && newSpriteObj && newSpriteObj->activeInHierarchy())
        showCursor();
    Input& input = world().input();
    if (input.getMouseButton(0)) {
        Camera* camera = Camera::main(world());
        RaycastHit hit;
        const Vector2 pointer = input.mousePosition();
        if (camera &&
            Physics::raycast(world(), camera->screenPointToRay({pointer.x, pointer.y, 0}), hit)) {
            const Vector2 at = calculCoordonnees(hit.point);
            if (verificateur(at)) {
                // A centre just outside the picture can still touch it with the brush's edge,
                // hence the margin. The finite and size tests also keep the conversion to int
                // defined.
                const double reach = TailleDuPinceau + 1.0;
                if (std::isfinite(at.x) && std::isfinite(at.y) && std::abs(at.x) < 1e9 &&
                    std::abs(at.y) < 1e9 && at.x > -reach && at.y > -reach &&
                    at.x < tex->width() + reach && at.y < tex->height() + reach) {
                    cover_->pinceau(static_cast<int>(at.x), static_cast<int>(at.y), C,
                                    TailleDuPinceau);
                    tex->apply();
                }
                if (cur)
                    world().destroy(*cur);
            }
        }
    }
    // Tested after the point is recorded, so the stroke that crosses the threshold reveals the
    // result in the same update.
    if (seuilDePoints() < static_cast<float>(pointsEffaces.size()))
        reveal();
}

void Grattage::reveal() {
    // Never cleared again: update returns on it from now on, so the outcome is shown once.
    revealed_ = true;
    if (newSpriteObj)
        world().destroy(*newSpriteObj);
    if (!newSpriteResult)
        return;
    const Transform& result = newSpriteResult->transform();
    const float halfHeight = static_cast<float>(tex->height()) / pixelsPerUnit * 0.5f;
    if (reussite && fireworks) {
        Node& f = world().instantiate(fireworks);
        const Vector3 p = result.position();
        // Half the picture's height below its centre, which is the bottom edge of an upright
        // picture at scale 1.
        f.transform().setPosition({p.x, p.y - halfHeight, p.z});
        f.transform().setEulerAngles({transform().eulerAngles().x + 230.0f, 0, 0});
    }
    const NodeTemplate& display = reussite ? bravo : perdu;
    if (bravo && display) {
        Node& d = world().instantiate(display, newSpriteResult.get());
        Transform& t = d.transform();
        t.setPosition(result.position());
        t.setRotation(result.rotation());
        t.setLocalScale(Vector3::one());
        // Two units below the top edge at scale 1: a picture 1000 pixels high at 100 per unit has
        // a half height of 5, so the node goes 3 units above the centre.
        t.setPosition(t.position() + t.up() * ((halfHeight - 2.0f) * transform().localScale().y));
        t.Rotate({0, -180, 0});
        if (auto* animation = d.getComponentInChildren<Animation>())
            animation->play();
    }
}

}  // namespace korvel
