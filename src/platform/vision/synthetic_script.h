#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar_platform.h"

namespace korvel {

// The state of the synthetic scene at one time. The camera looks at a point of the marker
// plane from `distance` marker widths away, tilted `pitch` degrees from the marker's normal
// towards its bottom edge, turned `yaw` degrees around the normal and `roll` degrees around
// its own view axis.
struct SyntheticKeyframe {
    double time = 0.0;
    double distance = 2.0;
    double yaw = 0.0;
    double pitch = 0.0;
    double roll = 0.0;
    double offsetX = 0.0;  // looked-at point, in marker widths along world x and z
    double offsetZ = 0.0;
    double blur = 0.0;           // Gaussian blur sigma, pixels
    double motionBlur = 0.0;     // horizontal smear length, pixels
    double noise = 0.0;          // Gaussian noise sigma, grey levels
    double light = 1.0;          // brightness gain
    double lightGradient = 0.0;  // brightness change from the left edge to the right one
    double occlusion = 0.0;      // part of the marker hidden, from its right edge (0..1)
    bool visible = true;         // false: the marker is not in the scene
};

// A scripted synthetic camera: the poster, the scene and the keyframes between which every
// number is interpolated linearly (switches keep the earlier keyframe's value until the next
// keyframe's time).
//
// File form (JSON): {"poster": "poster.png" | "procedural:SEED", "markerWidth": 0.2,
// "markerHeight": 0.15, "background": "room.png" | "procedural:SEED", "width": 640,
// "height": 480, "fov": 50, "fps": 30, "loop": false, "seed": 1, "keyframes": [{"time": 0,
// "distance": 2, "yaw": 0, "pitch": 0, "roll": 0, "offsetX": 0, "offsetZ": 0, "blur": 0,
// "motionBlur": 0, "noise": 0, "light": 1, "lightGradient": 0, "occlusion": 0,
// "visible": true}, ...]}. Paths are relative to the script's folder; "fov" is vertical.
struct SyntheticScript {
    CameraImage poster;         // RGB888
    double markerWidth = 0.2;   // metres
    double markerHeight = 0.0;  // 0: from the poster's aspect
    CameraImage background;     // RGB888 of any size; empty: a procedural one
    int width = 640;
    int height = 480;
    double fov = 50.0;
    double fps = 30.0;
    bool loop = false;
    std::uint64_t seed = 1;
    std::vector<SyntheticKeyframe> keyframes;

    int frameCount() const;
    SyntheticKeyframe at(double time) const;
    double physicalHeight() const;

    static std::optional<SyntheticScript> load(const std::filesystem::path& file,
                                               std::string& error);
};

}  // namespace korvel
