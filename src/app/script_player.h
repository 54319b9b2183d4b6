#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/vector.h"
#include "platform/simulated/ar_script.h"

namespace korvel {

class Node;
class PosixDevice;
class SimulatedArPlatform;
class World;

// Plays a scripted session into a world: AR events go to the simulated platform, touches and
// keys to the world's input as a person's fingers would make them (a tap lasts one frame, drags
// and pinches move every frame), screen and application changes to the host. Call `beforeFrame`
// before each world step; commands run in the first frame whose start reaches their time.
class ScriptPlayer {
  public:
    struct Host {
        World& world;
        SimulatedArPlatform* ar = nullptr;  // null: AR commands are logged and skipped
        PosixDevice* device = nullptr;
        // Resizes the window or offscreen surface (the screen follows).
        std::function<void(int width, int height)> resize;
    };

    ScriptPlayer(std::vector<ScriptCommand> commands, Host host);

    void beforeFrame();
    bool finished() const { return next_ >= commands_.size() && gestures_.empty(); }

    // Screen point of a node: the centre of its UI rectangle, or its position seen by the main
    // camera. Empty when the node is missing or off screen.
    static std::optional<Vector2> screenPointOf(const World& world, const Node& node);

  private:
    struct Gesture {
        double start;
        double duration;
        std::vector<std::uint64_t> fingers;
        std::function<std::vector<Vector2>(float t)> positions;
        bool begun = false;
    };

    void run(const ScriptCommand& command);
    void tapAt(Vector2 point);
    void releaseKeys();
    void advanceGestures(double now);

    std::vector<ScriptCommand> commands_;
    Host host_;
    std::size_t next_ = 0;
    std::vector<Gesture> gestures_;
    std::vector<std::uint64_t> pendingUps_;
    std::vector<Vector2> pendingUpPositions_;
    bool backHeld_ = false;
    std::optional<std::string> pendingText_;
    std::uint64_t nextFinger_ = 1;
};

}  // namespace korvel
