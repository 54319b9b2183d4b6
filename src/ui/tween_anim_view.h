#pragma once

#include <vector>

#include "engine/ui/action_launcher.h"
#include "ui/tween_anim.h"

namespace korvel {

// Plays a set of graphic animations together and fires its launch actions when the one that
// finishes last has finished.
class TweenAnimView : public ActionLauncher {
  public:
    bool playOnEnable = false;
    std::vector<TweenAnim> anims;
    // The animation whose end fires the launch actions; -1 for none (an endless animation).
    int idLongerTweener = 0;

    void awake() override;
    void onEnable() override;
    void onDisable() override;

    void PlayAnim(bool reverse);
    void SetPlayOnEnable(bool value) { playOnEnable = value; }
};

}  // namespace korvel
