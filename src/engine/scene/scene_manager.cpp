/*
 * Keeps scene builders by name and swaps scenes in `endOfFrame`. `loadScene` only records a name;
 * `endOfFrame` then destroys the old top nodes, runs the builder and raises `sceneLoaded`. While
 * `building_` is set, requests go to `next_` and are promoted to `pending_` afterwards.
 */
#include "engine/scene/scene_manager.h"

#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace korvel {

SceneManager::SceneManager(World& world) : world_(world) {}

void SceneManager::registerScene(std::string name, Builder builder) {
    builders_[std::move(name)] = std::move(builder);
}

bool SceneManager::hasScene(std::string_view name) const {
    return builders_.find(name) != builders_.end();
}

void SceneManager::loadScene(std::string_view name) {
    if (!hasScene(name)) {
        log::error("Scene '" + std::string(name) +
                   "' couldn't be loaded because it has not been registered");
        return;
    }
    if (building_)
        next_ = std::string(name);
    else
        pending_ = std::string(name);
}

void SceneManager::endOfFrame() {
    if (!pending_)
        return;
    const std::string name = std::move(*pending_);
    pending_.reset();
    auto it = builders_.find(name);
    if (it == builders_.end())
        return;

    // From here on a request (from an onDestroy or from the builder) waits for the next frame.
    building_ = true;
    // Destroying nodes changes the list of children, so the doomed ones are collected first. Weak
    // handles skip a node that an earlier destruction already took along.
    std::vector<Ref<Node>> doomed;
    for (const auto& top : world_.sceneRoot().children()) {
        if (!top->surviveSceneLoad)
            doomed.emplace_back(top.get());
    }
    for (auto& node : doomed) {
        if (Node* n = node.get())
            world_.destroyImmediate(*n);
    }

    active_ = name;
    const Builder builder = it->second;  // the builder may register scenes itself
    // Caught here so that `building_` is still cleared and the deferred request promoted.
    try {
        builder(world_);
    } catch (const std::exception& e) {
        log::error("Building scene '" + name + "' failed: " + e.what());
    }
    building_ = false;
    pending_ = std::move(next_);
    // A moved-from optional still holds a value; without this reset the next load would promote a
    // leftover name.
    next_.reset();
    // `building_` is already false, so a handler calling `loadScene` replaces a request deferred
    // during the build.
    sceneLoaded.raise(active_);
}

}  // namespace korvel
