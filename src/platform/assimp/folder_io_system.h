#pragma once

#include <assimp/DefaultIOSystem.h>

#include <filesystem>

namespace korvel {

// Lets Assimp open only files of one folder (the model, its material library, its buffers and
// textures): whatever path the model names, only its file name is looked up there, so that a
// downloaded model can never read elsewhere on the device.
class FolderIoSystem : public Assimp::DefaultIOSystem {
  public:
    explicit FolderIoSystem(std::filesystem::path folder) : folder_(std::move(folder)) {}

    bool Exists(const char* file) const override;
    Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;

  private:
    std::string confined(const char* file) const;

    std::filesystem::path folder_;
};

}  // namespace korvel
