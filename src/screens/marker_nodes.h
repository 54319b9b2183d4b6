#pragma once

#include <memory>
#include <string>

#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/physics/box_collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture2d.h"
#include "engine/scene/node.h"
#include "engine/scene/node_template.h"

namespace korvel {

// A material of one flat colour, drawn without light.
std::shared_ptr<Material> unlit(Color colour);

// The turn from the marker's frame (normal +y, top edge -z, left edge +x) to a viewer's (right
// +x, up +y, facing -z), and back: it is its own inverse.
Quaternion markerToView();

// A flat quad lying on the marker plane, upright for a camera looking down at the marker.
Node& markerQuad(Node& parent, std::string name, std::shared_ptr<Material> material);

// The placeholder shown when a preview picture cannot be read: a grey checker.
std::shared_ptr<Texture2D> noImageTexture();

// The parts of every widget template: the widget behaviour on the root; the container carries
// the tap collider, the preview plane (drawn with `planeMaterial`) and the red marker that flags
// a missing or failed media. The container spans the widget's bounds in the marker plane
// whatever its width and depth, so the marker sits at the widget's centre, just above its
// preview.
template <class W>
W& widgetParts(Node& root, std::shared_ptr<Texture2D> placeholder,
               std::shared_ptr<Material> planeMaterial) {
    auto& widget = root.addComponent<W>();
    Node& container = root.createChild("widgetContainer");
    auto& collider = container.addComponent<BoxCollider>();
    Node& plane = markerQuad(container, "imagePlane", std::move(planeMaterial));
    Node& error = markerQuad(container, "errorOccurFlag", unlit(Color::red()));
    error.transform().setLocalPosition({0.0f, 0.1f, 0.0f});
    error.transform().setLocalScale({0.1f, 0.1f, 0.1f});
    widget.widgetContainer = container;
    widget.imagePlane = *plane.getComponent<MeshRenderer>();
    widget.elementCollider = collider;
    widget.errorOccurFlag = error;
    widget.noImageTexture = std::move(placeholder);
    return widget;
}

// Widget template with the common parts alone, its preview drawn as it is.
template <class W>
NodeTemplate widgetTemplate(std::string name, std::shared_ptr<Texture2D> placeholder) {
    return {name, [placeholder](Node& root) {
                widgetParts<W>(root, placeholder, std::make_shared<Material>("Unlit/Texture"));
            }};
}

}  // namespace korvel
