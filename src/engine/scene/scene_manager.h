#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/event.h"

namespace korvel {

class World;

// Screens are scenes built in code and loaded by name. A load takes effect at the end of the
// frame that asked for it: every top node of the scene not marked `surviveSceneLoad` is
// destroyed, then the scene's builder runs. Only top nodes are checked for `surviveSceneLoad`;
// a marked node deeper in the tree goes with its parent.
class SceneManager {
  public:
    using Builder = std::function<void(World&)>;

    explicit SceneManager(World& world);
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // Registers or replaces the builder of a scene.
    void registerScene(std::string name, Builder builder);
    bool hasScene(std::string_view name) const;

    // An unknown name logs an error and changes nothing. The last request of a frame wins; a
    // request made while a scene is being replaced (its nodes destroyed, its builder running)
    // waits for the end of the next frame.
    void loadScene(std::string_view name);

    // Name of the last scene built; empty before the first.
    const std::string& activeSceneName() const { return active_; }
    // True while a scene is being replaced.
    bool isBuilding() const { return building_; }

    // Raised after a scene was built, with its name.
    Event<const std::string&> sceneLoaded;

    // Carries out the pending load; the world calls it at the end of each frame.
    void endOfFrame();

  private:
    World& world_;
    std::map<std::string, Builder, std::less<>> builders_;
    std::optional<std::string> pending_;
    std::optional<std::string> next_;
    std::string active_;
    bool building_ = false;
};

}  // namespace korvel
