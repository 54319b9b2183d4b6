/*
 * Walks a world's node tree and folds what affects the picture into one 64-bit FNV-1a hash.
 * addScene() takes the screen size, fog and ambient light, then addNode() descends the tree and
 * hands each component to addComponent(), which picks a helper by dynamic type. The result depends
 * on the order of the calls, so only signatures built by the same sequence can be compared.
 * Textures, materials and meshes enter by address and version instead of by content. A setting
 * that newly affects drawing has to be added here too, or a changed frame may pass for an
 * unchanged one.
 */
#include "platform/gl/gl_frame_signature.h"

#include <array>
#include <atomic>
#include <typeinfo>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/image_effect.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/render_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/skinned_mesh_renderer.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/text_mesh.h"
#include "engine/render/texture.h"
#include "engine/scene/node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "platform/gl/camera_background.h"

namespace korvel {
namespace {

constexpr std::uint64_t kPrime = 1099511628211ull;

// The camera's position is not added here: it comes in with the transforms that addNode() adds for
// its node and the nodes above it.
void addCamera(GlFrameSignature& s, const Camera& c) {
    s.add(c.orthographic);
    s.add(c.fieldOfView);
    s.add(c.orthographicSize);
    s.add(c.nearClipPlane);
    s.add(c.farClipPlane);
    s.add(c.rect);
    s.add(c.depth);
    s.add(c.clearFlags);
    s.add(c.backgroundColor);
    s.add(c.cullingMask);
    s.add(c.depthTextureMode);
    s.addTexture(c.targetTexture.get());
}

// A renderer of none of the types below adds just its materials and sorting order; a mesh held by
// a MeshFilter comes in when addComponent() meets that component.
void addRenderer(GlFrameSignature& s, const Renderer& r) {
    for (const auto& material : r.sharedMaterials())
        s.addMaterial(material.get());
    s.add(r.sortingOrder);
    if (auto* skinned = dynamic_cast<const SkinnedMeshRenderer*>(&r)) {
        s.addMesh(skinned->sharedMesh.get());
        // The bones pose the mesh wherever they hang in the scene.
        for (const Node* bone : skinned->bones())
            if (bone)
                s.add(bone->transform().localToWorldMatrix());
    } else if (auto* sprite = dynamic_cast<const SpriteRenderer*>(&r)) {
        if (const Sprite* picture = sprite->sprite.get()) {
            // This hashes the pointer itself, so switching to another sprite with equal settings
            // still changes the signature.
            s.add(picture);
            s.add(picture->alive());
            s.addTexture(picture->texture().get());
            s.add(picture->rect());
            s.add(picture->pivot());
            s.add(picture->pixelsPerUnit());
        }
        s.add(sprite->color);
        s.add(sprite->flipX);
        s.add(sprite->flipY);
    } else if (auto* text = dynamic_cast<const TextMesh*>(&r)) {
        s.addText(text->text);
        s.add(text->fontSize);
        s.add(text->characterSize);
        s.add(text->lineSpacing);
        s.add(text->anchor);
        s.add(text->alignment);
        s.add(text->color);
        s.add(text->richText);
    }
}

// The graphic's size is not added here; it comes from the RectTransform branch of addComponent().
void addGraphic(GlFrameSignature& s, const Graphic& g) {
    s.add(g.color);
    if (auto* image = dynamic_cast<const Image*>(&g)) {
        if (const Sprite* picture = image->sprite.get()) {
            s.add(picture);
            s.add(picture->alive());
            s.addTexture(picture->texture().get());
            s.add(picture->rect());
        }
        s.add(image->type);
        s.add(image->fillAmount);
        s.add(image->preserveAspect);
    } else if (auto* raw = dynamic_cast<const RawImage*>(&g)) {
        s.addTexture(raw->texture.get());
        s.add(raw->uvRect);
    } else if (auto* label = dynamic_cast<const Label*>(&g)) {
        s.addText(label->text());
        s.add(label->fontSize);
        s.add(label->bold);
        s.add(label->italic);
        s.add(label->alignment);
        s.add(label->richText);
        s.add(label->wrap);
        s.add(label->lineSpacing);
        s.add(label->font.get());
    }
}

void addLight(GlFrameSignature& s, const Light& l) {
    s.add(l.type);
    s.add(l.color);
    s.add(l.intensity);
    s.add(l.range);
    s.add(l.spotAngle);
    s.add(l.shadows);
}

void addCanvas(GlFrameSignature& s, const Canvas& c) {
    s.add(c.renderMode);
    s.add(c.scaleMode);
    s.add(c.referenceResolution);
    s.add(c.matchWidthOrHeight);
    s.add(c.sortingOrder);
    s.add(c.worldCamera.get());
    s.add(c.scaleFactor());
}

// The type's hash tells apart components that add no settings. A type that no branch matches
// contributes only its type, alive state and enabled state. An active image effect adds a fresh
// number, since its look cannot be told from its state.
void addComponent(GlFrameSignature& s, const Component& component) {
    s.add(typeid(component).hash_code());
    s.add(component.alive());
    s.add(component.enabled());
    // Settings of a disabled component are left out, so editing them does not cause a redraw.
    if (!component.enabled())
        return;
    if (auto* camera = dynamic_cast<const Camera*>(&component))
        addCamera(s, *camera);
    else if (auto* background = dynamic_cast<const CameraBackground*>(&component))
        s.addTexture(background->texture.get());
    else if (auto* renderer = dynamic_cast<const Renderer*>(&component))
        addRenderer(s, *renderer);
    else if (auto* filter = dynamic_cast<const MeshFilter*>(&component))
        s.addMesh(filter->sharedMesh.get());
    else if (auto* light = dynamic_cast<const Light*>(&component))
        addLight(s, *light);
    else if (auto* graphic = dynamic_cast<const Graphic*>(&component))
        addGraphic(s, *graphic);
    else if (auto* canvas = dynamic_cast<const Canvas*>(&component))
        addCanvas(s, *canvas);
    else if (auto* group = dynamic_cast<const CanvasGroup*>(&component))
        s.add(group->alpha);
    else if (auto* mask = dynamic_cast<const Mask*>(&component))
        s.add(mask->showMaskGraphic);
    else if (auto* rect = dynamic_cast<const RectTransform*>(&component))
        s.add(rect->rect());
    else if (auto* effect = dynamic_cast<const ImageEffect*>(&component);
             effect && effect->isActiveAndEnabled())
        s.addUnknown();
}

}  // namespace

// Each byte is xored in and then multiplied, modulo 2^64, which makes the result depend on byte
// order. The template overload passes an object's raw bytes, so 0.0f and -0.0f count as different
// values.
void GlFrameSignature::add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        hash_ = (hash_ ^ bytes[i]) * kPrime;
}

void GlFrameSignature::addText(std::string_view text) {
    // The length goes first so that neighbouring texts cannot run together: "ab" then "c" differs
    // from "a" then "bc".
    add(text.size());
    add(text.data(), text.size());
}

void GlFrameSignature::addTexture(const Texture* texture) {
    // The address is added before the null test, so gaining or losing a texture shows in the
    // signature as well.
    add(texture);
    if (!texture)
        return;
    add(texture->alive());
    add(texture->version());
    add(texture->width());
    add(texture->height());
    add(texture->filterMode);
    add(texture->wrapMode);
}

void GlFrameSignature::addMaterial(const Material* material) {
    add(material);
    if (!material)
        return;
    add(material->alive());
    add(material->shader());
    add(material->version());
    // Textures are followed through the slots, so a new version of one counts even when the
    // material itself has not changed.
    for (const auto& [name, slot] : material->textures())
        addTexture(slot.texture.get());
}

void GlFrameSignature::addMesh(const Mesh* mesh) {
    add(mesh);
    if (!mesh)
        return;
    add(mesh->alive());
    add(mesh->version());
}

void GlFrameSignature::addUnknown() {
    // The counter is shared by the whole process, so each call gets a number of its own. Relaxed
    // order is enough because nothing else is synchronised through it.
    static std::atomic<std::uint64_t> unknowns{0};
    add(unknowns.fetch_add(1, std::memory_order_relaxed));
}

void GlFrameSignature::addScene(const World& world, int width, int height) {
    add(width);
    add(height);
    const RenderSettings& settings = world.renderSettings();
    add(settings.fog);
    add(settings.fogMode);
    add(settings.fogColor);
    add(settings.fogDensity);
    add(settings.fogStartDistance);
    add(settings.fogEndDistance);
    add(settings.ambientLight);
    addNode(world.sceneRoot());
}

void GlFrameSignature::addNode(const Node& node) {
    add(&node);
    // A new node may occupy the address of a freed one, so the address is not relied on alone.
    add(node.instanceId());
    // An inactive node cuts off its whole subtree: changes to its components or below it leave the
    // signature as it was.
    add(node.activeSelf());
    if (!node.activeSelf())
        return;
    add(node.layer);
    // Components first: a layout rectangle brings its node's position up to date when read.
    for (const auto& component : node.components())
        addComponent(*this, *component);
    const Transform& t = node.transform();
    // Local values are enough because the transforms of the nodes above are added during the same
    // walk.
    add(t.localPosition());
    add(t.localRotation());
    add(t.localScale());
    // The count fixes where a node's children end. Without it, a node that moves from being a last
    // child to being its parent's next sibling could leave the same sequence of values.
    add(node.children().size());
    for (const auto& child : node.children())
        addNode(*child);
}

}  // namespace korvel
