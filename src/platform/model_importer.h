#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace korvel {

class Node;

struct ModelImportOptions {
    // The model's animations start by themselves, looping, once it is built.
    bool autoPlayAnimations = true;
    // The root keeps the position, rotation and scale stored in the file; otherwise it is reset.
    bool keepFileTransform = true;
};

// Loads 3D model files asynchronously into scene nodes. Found by the system as a service of the
// World (`world.service<ModelImporter>()`).
class ModelImporter {
  public:
    virtual ~ModelImporter() = default;

    // Exactly one of `root` (the model's root, a new top node of the scene) or `error` is set.
    using Done = std::function<void(Node* root, const std::string& error)>;

    // Starts reading `file` off the main thread and returns at once; `done` is called exactly
    // once, on the main thread during a later step of the world, never within this call.
    virtual void loadAsync(const std::filesystem::path& file, ModelImportOptions options,
                           Done done) = 0;
};

}  // namespace korvel
