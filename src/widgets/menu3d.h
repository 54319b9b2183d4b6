#pragma once

#include <vector>

#include "engine/math/vector.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"
#include "engine/scene/object.h"
#include "engine/tween/tween_handle.h"
#include "widgets/menu_burger_status.h"

namespace korvel {

// The control panel that pops out of a widget: each button flies out of a hidden point along a
// path of anchors while growing from nothing, and flies back the same way while shrinking.
class Menu3D : public Behaviour {
  public:
    struct MenuItem {
        Ref<Node> button;
        // The first anchor is the hidden starting point, the last the open position.
        std::vector<Ref<Node>> anchors;
        std::vector<Vector3> pathWaypoints;
        float delayBeforeStart = 0.0f;
        float delayBeforeClose = 0.0f;
    };

    std::vector<MenuItem> items;
    float speed = 0.5f;
    MenuBurgerStatus status = MenuBurgerStatus::CLOSED;

    void start() override;
    void onEnable() override;

    void OpenMenu();
    void CloseMenu();

  private:
    // Stops whatever flight is under way, so that only the direction started last moves the
    // buttons and sets the status.
    void stopFlights();
    Routine openRoutine(unsigned flight);
    Routine closeRoutine(unsigned flight);
    void finishFlight(unsigned flight, MenuBurgerStatus reached);
    static bool usable(const MenuItem& item);

    unsigned flight_ = 0;
    RoutineHandle routine_;
    std::vector<TweenHandle> sequences_;
};

}  // namespace korvel
