#pragma once

#include <optional>
#include <string>

#include "engine/scene/behaviour.h"
#include "engine/scene/node.h"

namespace korvel {

// The splash screen's controller: hands the application name to the AR controller, waits
// `delay` seconds when the network is reachable, or shows `panel` until it is, empties the
// temporary cache folder, then loads `scene`.
class SplashTimer : public Behaviour {
  public:
    std::string appName;
    float delay = 2.0f;
    std::string scene;
    Ref<Node> panel;
    bool needToUseUpdate = false;

    // The no-network line is repeated at most this often, however fast the frames go.
    static constexpr double kNoNetworkLogPeriod = 1.0;

    void start() override;
    void update() override;
    void loadScene();

  private:
    bool networkReachable() const;
    void showPanel(bool shown);
    void logNoNetwork();
    Routine cleanCache();

    std::optional<double> lastNoNetworkLog_;
};

}  // namespace korvel
