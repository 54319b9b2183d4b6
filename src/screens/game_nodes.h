#pragma once

#include <memory>

#include "engine/render/texture2d.h"
#include "engine/scene/node.h"
#include "engine/scene/node_template.h"

namespace korvel {

class ContentManager2;

// The scratch card of a "Jeu" layer: the cover plane (alpha-blended, so that rubbed pixels show
// the back plane under it), the zone's node, the win and loss displays with fireworks, the
// result text on its backing, and the two buttons below the card.
NodeTemplate jeuWidgetTemplate(std::shared_ptr<Texture2D> placeholder);

class PanoForm;
class PanoRegles;

// The game's panels on a canvas, hidden: the rules (which lead to the form), the participant
// form, the win panel and the message panel.
struct GamePanels {
    PanoRegles* rules;
    PanoForm* form;
    Node* won;
    Node* message;
};
GamePanels buildGamePanels(Node& canvas);

// The game's template and its four panels (rules, form, win, message) on the AR screen's
// canvas, each with its close button, hidden until the game opens them.
void buildGame(Node& canvas, ContentManager2& manager, std::shared_ptr<Texture2D> placeholder);

}  // namespace korvel
