#pragma once

#include <memory>

#include "engine/scene/node_template.h"

namespace korvel {

class ContentManager2;
class Texture2D;

// The 3D model widget: the placeholder box, the slot the model is fitted into (`face`, then
// `faceContainer`, whose first child takes the layer's tilt), the reference cube, the control
// panel, the busy indicator, the percentage and the dissolve that reveals the model.
NodeTemplate objectWidgetTemplate(std::shared_ptr<Texture2D> placeholder);

// The action widget: its picture on the marker carries the tap collider.
NodeTemplate actionWidgetTemplate(std::shared_ptr<Texture2D> placeholder);

// The dissolve's noise: smooth value noise, the same on every run.
std::shared_ptr<Texture2D> dissolveNoise(int size = 64);

// Gives the AR controller the two templates above.
void setModelWidgetTemplates(ContentManager2& manager, std::shared_ptr<Texture2D> placeholder);

}  // namespace korvel
