#pragma once

#include <string>

#include "engine/scene/behaviour.h"

namespace korvel {

class Label;

// The win panel: the server's message after a won card's registration, and the reward's link.
class PanoGagne : public Behaviour {
  public:
    std::string msg;
    std::string URLtogift;
    Ref<Label> ui_msg;

    void start() override;
    void init();
    void openGift();
};

}  // namespace korvel
