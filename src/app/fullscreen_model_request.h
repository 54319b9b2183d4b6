#pragma once

#include <string>

#include "engine/core/routine.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"

namespace korvel {

// Opens the model of a 3D widget in the fullscreen 3D view for scripted sessions: downloads the
// widget's model file into the cache, imports it and raises the widget's fullscreen request with
// a hidden copy, as the widget does once its model is loaded.
class FullscreenModelRequest : public Behaviour {
  public:
    void open(Node& widget);

  private:
    Routine load(Ref<Node> widget);
    void show(const Ref<Node>& widget, Node* model, const std::string& error);
};

}  // namespace korvel
