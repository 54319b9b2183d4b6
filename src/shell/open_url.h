#pragma once

#include <string>

#include "engine/scene/behaviour.h"
#include "engine/scene/object.h"

namespace korvel {

class Button;

// Makes the button on its node open a fixed address in the system's browser.
class OpenURL : public Behaviour {
  public:
    Ref<Button> openUrlButton;
    std::string url;

    void start() override;
    void OpenUrl();
};

}  // namespace korvel
