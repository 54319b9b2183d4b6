#include "platform/assimp/assimp_model_importer.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform/assimp/model_node_builder.h"

namespace korvel {

AssimpModelImporter::AssimpModelImporter(World& world, const ImageCodec& codec, ModelLimits limits)
    : world_(world), reader_(codec, limits) {}

// The worker, the last member, stops first: loads already read still post, and find the
// importer gone.
AssimpModelImporter::~AssimpModelImporter() = default;

void AssimpModelImporter::loadAsync(const std::filesystem::path& file, ModelImportOptions options,
                                    Done done) {
    std::weak_ptr<bool> alive = alive_;
    worker_.post([this, alive, file, options, done = std::move(done)]() mutable {
        // The reader stays usable until the worker, a member declared after it, has stopped.
        auto result = std::make_shared<ModelReadResult>(reader_.read(file));
        world_.mainThreadQueue().post([this, alive, file, options, result, done = std::move(done)] {
            if (!alive.lock())
                return;
            if (!result->ok()) {
                log::warning("model import of \"" + file.filename().string() +
                             "\" failed: " + result->error);
                done(nullptr, result->error);
                return;
            }
            Node& root = buildModelNodes(world_, *result->model, file.stem().string(), options);
            done(&root, {});
        });
    });
}

}  // namespace korvel
