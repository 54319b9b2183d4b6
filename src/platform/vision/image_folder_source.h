#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/vision/camera_source.h"

namespace korvel {

// The PNG, JPEG and BMP pictures of a folder, in file-name order, played at 30 a second.
// An unreadable picture is skipped with a warning.
class ImageFolderSource : public CameraSource {
  public:
    static constexpr double kRate = 30.0;

    static std::unique_ptr<ImageFolderSource> open(const std::filesystem::path& folder,
                                                   std::string& error);

    Status read(CameraImage& frame, double& time, std::string& error) override;
    double playbackRate() const override { return kRate; }
    std::string description() const override { return "dir:" + folder_.string(); }

  private:
    ImageFolderSource(std::filesystem::path folder, std::vector<std::filesystem::path> files)
        : folder_(std::move(folder)), files_(std::move(files)) {}

    std::filesystem::path folder_;
    std::vector<std::filesystem::path> files_;
    std::size_t next_ = 0;
    long long frames_ = 0;
};

}  // namespace korvel
