/*
 * Starts each newly constructed sprite renderer on one common default material and derives its
 * world box from the sprite's pivot-relative rectangle. Changing that material through
 * `sharedMaterial()` affects all renderers still using it.
 */
#include "engine/render/sprite_renderer.h"

#include "engine/render/shader.h"
#include "engine/scene/node.h"

namespace korvel {

namespace {

std::shared_ptr<Material> defaultSpriteMaterial() {
    static const auto material = [] {
        auto m = std::make_shared<Material>(Shader::builtIn("Sprites/Default"));
        m->name = "Sprites-Default";
        return m;
    }();
    return material;
}

}  // namespace

SpriteRenderer::SpriteRenderer() {
    setSharedMaterial(defaultSpriteMaterial());
}

Bounds SpriteRenderer::bounds() const {
    // Without a live sprite the box shrinks to a point at the node.
    if (!sprite || !sprite->alive())
        return Bounds(transform().position(), Vector3::zero());
    const Rect r = sprite->localRect();
    const Bounds local(Vector3(r.center().x, r.center().y, 0.0f), Vector3(r.width, r.height, 0.0f));
    return local.transformed(transform().localToWorldMatrix());
}

}  // namespace korvel
