#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/math/vector.h"
#include "engine/scene/behaviour.h"
#include "platform/simulated/ar_script.h"

namespace korvel {

class ArPlatform;
class Node;
class SimulatedArPlatform;

// Plays a scripted session on the world it lives in: each command runs in the first frame at
// or after its time (seconds of unscaled time since `play`). Camera commands go to the
// simulated AR platform (on another platform they only log); the application pause goes to
// any platform; pointer, key and screen commands are injected as a host would; node commands
// address the first active node of that name in tree order.
class ScriptRunner : public Behaviour {
  public:
    // `platform` must outlive the runner.
    void play(std::vector<ScriptCommand> commands, ArPlatform& platform);
    // Every command ran and every gesture ended.
    bool finished() const { return next_ >= commands_.size() && gestures_.empty(); }

    // Switches the network on or off (the host's device); without it the command only logs.
    std::function<void(bool online)> setNetwork;
    // Opens the model of a 3D widget in the fullscreen 3D view (the host's model loading);
    // without it the command only logs.
    std::function<void(Node& widget)> openFullscreen;

    void update() override;

  private:
    // A finger path in screen pixels, interpolated over its duration; a tap lasts one frame.
    struct Finger {
        std::uint64_t id;
        Vector2 from;
        Vector2 to;
    };
    struct Gesture {
        std::vector<Finger> fingers;
        double start = 0;
        double duration = 0;
        bool down = false;
    };

    void run(const ScriptCommand& command);
    // The scripted camera, or null with a warning when the platform follows a real one.
    SimulatedArPlatform* scriptedCamera(const ScriptCommand& command) const;
    void press(const ScriptCommand& command);
    void tapAt(Vector2 screenPoint);
    void stepGestures(double now);
    Node* findActive(const std::string& name) const;
    bool screenPointOf(Node& node, Vector2& point) const;
    void turn(const std::string& orientation);

    std::vector<ScriptCommand> commands_;
    std::size_t next_ = 0;
    double start_ = 0;
    ArPlatform* platform_ = nullptr;
    SimulatedArPlatform* simulated_ = nullptr;
    std::vector<Gesture> gestures_;
    std::uint64_t nextFinger_ = 1000;
    bool backDown_ = false;
};

}  // namespace korvel
