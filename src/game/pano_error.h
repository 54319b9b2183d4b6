#pragma once

#include <string>

#include "engine/scene/behaviour.h"

namespace korvel {

class Label;

// The game's message panel: errors, refused form entries, the answer to a draw registration.
class PanoError : public Behaviour {
  public:
    std::string errorMsg;
    Ref<Label> ui_errorMsg;

    void start() override;
    void init();
};

}  // namespace korvel
