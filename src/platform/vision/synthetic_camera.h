#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/vision/camera_source.h"
#include "platform/vision/synthetic_script.h"

namespace korvel {

// Renders what a camera moving along a scripted path sees of a printed poster lying in a
// textured scene: perspective, blur, noise, lighting and a hand-sized occluder, with the true
// camera pose of every picture known, so that recognition and tracking can be measured without
// hardware.
class SyntheticCamera : public CameraSource {
  public:
    explicit SyntheticCamera(SyntheticScript script);
    ~SyntheticCamera() override;
    static std::unique_ptr<SyntheticCamera> open(const std::filesystem::path& script,
                                                 std::string& error);

    Status read(CameraImage& frame, double& time, std::string& error) override;
    double playbackRate() const override { return script_.fps; }
    std::optional<CameraIntrinsics> intrinsics() const override;
    std::string description() const override { return description_; }

    // The picture of the scene in state `state`.
    CameraImage render(const SyntheticKeyframe& state) const;
    // Camera pose in the engine's world for a state (the marker at the origin).
    Pose cameraPose(const SyntheticKeyframe& state) const;
    // The state of the last picture `read` returned.
    const SyntheticKeyframe& lastState() const { return last_; }
    const SyntheticScript& script() const { return script_; }

  private:
    struct Impl;
    SyntheticScript script_;
    std::unique_ptr<Impl> impl_;
    std::string description_ = "synthetic";
    long long frame_ = 0;
    SyntheticKeyframe last_;
};

}  // namespace korvel
