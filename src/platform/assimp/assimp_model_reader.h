#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/assimp/model_description.h"
#include "platform/assimp/model_limits.h"

namespace korvel {

class ImageCodec;

struct ModelReadResult {
    std::unique_ptr<ModelDescription> model;  // null on failure
    std::string error;
    bool ok() const { return model != nullptr; }
};

// Reads a model file with Assimp into a ModelDescription. The format comes from the content:
// a glTF binary or an FBX loads whatever its name says; other formats Assimp knows load by
// their extension. The model may only reach files inside its own folder (external textures,
// material libraries). Thread-safe: each call uses its own importer.
class AssimpModelReader {
  public:
    explicit AssimpModelReader(const ImageCodec& codec, ModelLimits limits = {})
        : codec_(codec), limits_(limits) {}

    ModelReadResult read(const std::filesystem::path& file) const;

    const ModelLimits& limits() const { return limits_; }

  private:
    const ImageCodec& codec_;
    ModelLimits limits_;
};

}  // namespace korvel
