#pragma once

#include "engine/scene/behaviour.h"

namespace korvel {

// The line that sweeps the view, top to bottom and back, while no marker is open.
class ScanLine : public Behaviour {
  public:
    float mTime = 0.0f;
    float mScanDuration = 4.0f;
    bool mMovingDown = true;

    void start() override { mTime = 0.0f; }
    void update() override;
    void ResetAnimation() {
        mTime = 0.0f;
        mMovingDown = true;
    }
};

}  // namespace korvel
