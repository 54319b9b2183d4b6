#pragma once

#include <string>

#include "engine/scene/behaviour.h"

namespace korvel {

class Button;
class Label;
class Toggle;

// The rules panel: the player accepts the rules (and may read them) before the form opens.
class PanoRegles : public Behaviour {
  public:
    std::string URL_Regles;
    Ref<Label> textOptIn;
    Ref<Toggle> agreeToRules;
    Ref<Toggle> agreeToUseData;
    Ref<Button> nextPanelButton;
    Ref<Node> nextPanel;
    Ref<Node> wonSprite;
    Ref<Node> lostSprite;
    bool isGagne = false;

    void init();
    void ShowNextButton();
    void clickNext();
    void clickURL();
};

}  // namespace korvel
