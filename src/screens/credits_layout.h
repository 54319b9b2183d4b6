#pragma once

#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"

namespace korvel {

class RectTransform;

// Lays the information page out for the screen's orientation: in portrait the logo
// `portraitLogo` heads the page above the text; in landscape `landscapeLogo` stands in a column
// left of it. Checked every frame, so a turn shows the other layout at once.
class CreditsLayout : public Behaviour {
  public:
    Ref<Node> portraitLogo;
    Ref<Node> landscapeLogo;
    Ref<RectTransform> text;
    // The text's scrollbar, kept at its right edge.
    Ref<RectTransform> bar;

    void start() override { apply(); }
    void update() override { apply(); }

  private:
    void apply();
    int landscape_ = -1;
};

}  // namespace korvel
