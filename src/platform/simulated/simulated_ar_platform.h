#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ar_platform.h"

namespace korvel {

// RGB picture of a marker poster, rows top first.
struct PosterPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    // Physical aspect of the printed marker (width / height).
    float aspect = 1.0f;
};

// AR platform driven by a script instead of a camera: recognitions, tracking found/lost and
// camera poses are told to it, and it renders what the camera would see from the pose: the
// poster (the tracked target's, else the last one seen, else the first of the target list)
// lying on a table in a room, before any recognition as well.
class SimulatedArPlatform : public ArPlatform {
  public:
    // `targetsDir` may hold "targets.json" and the posters it names; without it, or for a target
    // it does not list, a generated test card stands for the poster.
    explicit SimulatedArPlatform(std::filesystem::path targetsDir = {}, int cameraWidth = 640,
                                 int cameraHeight = 480);

    bool isInitialized() const override { return initialized_; }
    void initialize() override { initialized_ = true; }

    // Scripted events, delivered by the next `update`.
    void recognise(const std::string& uniqueTargetId, const std::string& name);
    void found() { visible_ = posterVisible_ = true; }
    void lost() { visible_ = posterVisible_ = false; }
    void setPose(const Pose& pose) { pose_ = pose; }

    // The formats the camera can deliver (RGB888 and GRAYSCALE at first); a registered format
    // no longer supported stops being delivered.
    void setSupportedFormats(std::set<CameraPixelFormat> formats);
    bool setFocusMode(FocusMode mode) override;
    FocusMode focusMode() const { return focusMode_; }
    bool setFrameFormat(CameraPixelFormat format, bool enabled) override;
    std::shared_ptr<const CameraImage> cameraImage(CameraPixelFormat format) const override;
    void update(double time) override;

    const Pose& pose() const { return pose_; }
    // The pose of a camera looking straight down at the whole marker, upright.
    static Pose defaultPose();
    int cameraWidth() const { return cameraWidth_; }
    int cameraHeight() const { return cameraHeight_; }
    // Poster shown for a target id (loaded or generated on first use).
    const PosterPicture& poster(const std::string& uniqueTargetId) const;

  private:
    // What the picture shows: it is drawn again only when this changed.
    struct View {
        Pose pose;
        bool posterVisible = false;
        std::string poster;
        bool operator==(const View& other) const {
            return pose.position == other.pose.position && pose.rotation == other.pose.rotation &&
                   posterVisible == other.posterVisible && poster == other.poster;
        }
    };
    View view() const;
    void render() const;
    const std::string& posterInView() const;
    void loadTargetList();

    std::filesystem::path targetsDir_;
    int cameraWidth_;
    int cameraHeight_;
    bool initialized_ = false;
    bool visible_ = false;
    bool posterVisible_ = true;
    mutable std::string lastPoster_;
    std::string firstTarget_;  // in the order of the target list
    std::optional<TargetSearchResult> pendingResult_;
    Pose pose_;
    FocusMode focusMode_ = FocusMode::FOCUS_MODE_NORMAL;
    std::set<CameraPixelFormat> supported_{CameraPixelFormat::RGB888, CameraPixelFormat::GRAYSCALE};
    std::set<CameraPixelFormat> formats_;
    std::map<std::string, std::filesystem::path> posterFiles_;
    std::map<std::string, float> posterAspects_;
    mutable std::map<std::string, PosterPicture> posters_;  // loaded on first use
    // This frame's pictures, drawn when first asked for.
    mutable std::shared_ptr<CameraImage> rgb_;
    mutable std::shared_ptr<CameraImage> gray_;
    mutable bool frameValid_ = false;
    mutable View drawnView_;
};

}  // namespace korvel
