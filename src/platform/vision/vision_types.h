#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace korvel {

// 8-bit luminance picture, rows top first, no padding.
struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
};

// A feature point in picture pixels (x right, y down).
struct Keypoint {
    float x = 0.0f;
    float y = 0.0f;
    float size = 0.0f;
    float angle = 0.0f;
    float response = 0.0f;
    int octave = 0;
};

// Keypoints with their binary descriptors, `kDescriptorBytes` bytes each, in keypoint order.
struct FeatureSet {
    static constexpr int kDescriptorBytes = 32;
    std::vector<Keypoint> keypoints;
    std::vector<std::uint8_t> descriptors;

    std::size_t size() const { return keypoints.size(); }
    const std::uint8_t* descriptor(std::size_t i) const {
        return descriptors.data() + i * kDescriptorBytes;
    }
};

// 3x3 projective map, row-major, from target picture pixels to camera picture pixels.
using Homography = std::array<double, 9>;

struct Point2 {
    float x = 0.0f;
    float y = 0.0f;
};

// Pinhole camera in pixels, with OpenCV's distortion coefficients (k1 k2 p1 p2 k3).
struct CameraIntrinsics {
    int width = 0;
    int height = 0;
    double fx = 0.0;
    double fy = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    std::array<double, 5> distortion{};

    bool valid() const { return width > 0 && height > 0 && fx > 0.0 && fy > 0.0; }
    // A distortion-free camera centred on the picture with this vertical field of view.
    static CameraIntrinsics fromVerticalFov(int width, int height, double fovDegrees);
    // The same camera seen at another picture size.
    CameraIntrinsics scaledTo(int newWidth, int newHeight) const;
    double verticalFovDegrees() const;
};

// Pose of the marker in the OpenCV camera frame (x right, y down, z forward): a marker point p,
// in metres in the marker frame (x right, y down along the picture, origin at its centre,
// z into the picture), is seen at rotation * p + translation.
struct MarkerPose {
    std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
    std::array<double, 3> translation{};
};

}  // namespace korvel
