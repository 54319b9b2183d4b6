#pragma once

#include <memory>

#include "engine/scene/behaviour.h"
#include "interaction/move.h"

namespace korvel {

class World;

// Turns the touches of each frame into one current move: a drag while one finger is down, a
// pinch once a second finger lands. Its users read `currentMove` in their own frame steps.
class InputManager : public Behaviour {
  public:
    // The scene's recogniser: the stored one while it lives, else the first live one found in
    // the scene (then stored); null when the scene has none.
    static InputManager* Instance(World& world);

    std::shared_ptr<Move> currentMove;

    void update() override;

  private:
    void endMove();
    void followPinch();
    void followDrag();

    static inline Ref<InputManager> instance;
};

}  // namespace korvel
