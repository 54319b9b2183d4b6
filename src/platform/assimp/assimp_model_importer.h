#pragma once

#include <memory>

#include "platform/assimp/assimp_model_reader.h"
#include "platform/model_importer.h"
#include "platform/worker_thread.h"

namespace korvel {

class ImageCodec;
class World;

// The ModelImporter on Assimp: files are read and converted one after the other on a worker
// thread, then built into nodes on the main thread when the world drains its queue. `world`
// and `codec` must outlive the importer; a load still running when the importer goes away
// finishes on the worker and is never reported.
class AssimpModelImporter : public ModelImporter {
  public:
    AssimpModelImporter(World& world, const ImageCodec& codec, ModelLimits limits = {});
    ~AssimpModelImporter() override;
    AssimpModelImporter(const AssimpModelImporter&) = delete;
    AssimpModelImporter& operator=(const AssimpModelImporter&) = delete;

    void loadAsync(const std::filesystem::path& file, ModelImportOptions options,
                   Done done) override;

  private:
    World& world_;
    AssimpModelReader reader_;
    // Expires with the importer, so that late completions are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    WorkerThread worker_;
};

}  // namespace korvel
