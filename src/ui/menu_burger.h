#pragma once

#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/screen.h"
#include "engine/media/video_player.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/object.h"
#include "ui/oriented_mode.h"
#include "widgets/menu_burger_status.h"

namespace korvel {

// The application's main menu: a burger toggle and a menu body that slides in and out (or plays
// an opening and a closing clip), in one layout per screen orientation.
class MenuBurger : public Behaviour {
  public:
    bool isOpenAtStart = true;
    bool enableOnStart = false;
    Ref<VideoPlayer> videoTransition;
    std::string videoOpenTransition;
    std::string videoCloseTransition;
    MenuBurgerStatus status = MenuBurgerStatus::CLOSED;
    std::vector<OrientedMode> modes;
    // Index into `modes`; -1 before the first layout is chosen.
    int currentMode = -1;
    bool updateDisplay = false;

    void awake() override;
    void onDestroy() override;

    void Init();
    void ToggleMenu();
    void OpenMenu();
    void CloseMenu();
    void SetOpenedStatus();
    void SetOpenedStatus(VideoPlayer& videoSrc);
    void SetClosedStatus();
    void SetClosedStatus(VideoPlayer& videoSrc);
    void UpdateResolution(Vector2 resolution);
    void UpdateOrientation(DeviceOrientation orientation);

    const OrientedMode* mode() const;

  private:
    Routine swapLayout(ScreenOrientation orientation);
    void updateButton() const;
    void showBody(bool active) const;
    int firstModeFor(ScreenOrientation orientation) const;

    Subscription openClipEnd_;
    Subscription closeClipEnd_;
};

}  // namespace korvel
