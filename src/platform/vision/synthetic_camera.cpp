/*
 * Renders pictures of a scripted scene with OpenCV. The constructor prepares what stays fixed
 * between pictures: the poster at several sizes, the resized background and the intrinsics. read()
 * turns its frame counter into a script time, takes the scene state at that time and passes it to
 * render(), which places the poster through cameraPose() and then applies light, blur and noise.
 * render() and cameraPose() can also be called directly, without moving the playback position.
 */
#include "platform/vision/synthetic_camera.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include <opencv2/imgproc.hpp>

#include "platform/vision/pose_conversion.h"
#include "platform/vision/procedural_texture.h"

namespace korvel {

namespace {

// A view of the image's own pixels, not a copy: the image must outlive the matrix, and nothing may
// write through it.
cv::Mat asMat(const CameraImage& image) {
    return cv::Mat(image.height, image.width, CV_8UC3,
                   const_cast<std::uint8_t*>(image.pixels.data()),
                   static_cast<std::size_t>(image.stride));
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

}  // namespace

struct SyntheticCamera::Impl {
    std::vector<cv::Mat> posterLevels;  // the poster and its halvings, against aliasing
    cv::Mat background;                 // at the camera's size
    CameraIntrinsics intrinsics;
};

SyntheticCamera::SyntheticCamera(SyntheticScript script)
    : script_(std::move(script)), impl_(std::make_unique<Impl>()) {
    if (script_.poster.width <= 0 || script_.poster.pixels.empty())
        script_.poster = proceduralTexture(640, 480, script_.seed);
    impl_->posterLevels.push_back(asMat(script_.poster).clone());
    // Halves until a level is at most 64 pixels wide: 640 gives 320, 160, 80 and 40, five levels
    // with the original.
    while (impl_->posterLevels.back().cols > 64) {
        cv::Mat half;
        cv::pyrDown(impl_->posterLevels.back(), half);
        impl_->posterLevels.push_back(half);
    }
    const CameraImage background =
        script_.background.width > 0
            ? script_.background
            : proceduralTexture(script_.width, script_.height, script_.seed + 7919);
    cv::resize(asMat(background), impl_->background, cv::Size(script_.width, script_.height), 0, 0,
               cv::INTER_AREA);
    impl_->intrinsics =
        CameraIntrinsics::fromVerticalFov(script_.width, script_.height, script_.fov);
}

SyntheticCamera::~SyntheticCamera() = default;

std::unique_ptr<SyntheticCamera> SyntheticCamera::open(const std::filesystem::path& script,
                                                       std::string& error) {
    auto loaded = SyntheticScript::load(script, error);
    if (!loaded)
        return nullptr;
    auto camera = std::make_unique<SyntheticCamera>(std::move(*loaded));
    camera->description_ = "synthetic:" + script.string();
    return camera;
}

std::optional<CameraIntrinsics> SyntheticCamera::intrinsics() const {
    return impl_->intrinsics;
}

// dir points from the looked-at point to the camera. With pitch 0 it is (0, 1, 0), so distance 2
// puts the camera two marker widths straight above; a positive pitch at yaw 0 leans it towards +z.
Pose SyntheticCamera::cameraPose(const SyntheticKeyframe& s) const {
    const double w = kTargetWorldWidth;
    const double pitch = radians(s.pitch);
    const double yaw = radians(s.yaw);
    const Vector3 dir{static_cast<float>(std::sin(pitch) * std::sin(yaw)),
                      static_cast<float>(std::cos(pitch)),
                      static_cast<float>(std::sin(pitch) * std::cos(yaw))};
    const Vector3 look{static_cast<float>(s.offsetX * w), 0.0f, static_cast<float>(s.offsetZ * w)};
    const Vector3 forward = -dir;
    // Seen from straight above, the camera's right is the picture's right, world -x.
    const Vector3 right{static_cast<float>(-std::cos(yaw)), 0.0f,
                        static_cast<float>(std::sin(yaw))};
    // right depends on yaw alone and is perpendicular to forward at every pitch, so the basis
    // stays defined when looking straight down. At pitch 0 and yaw 0, up is world -z.
    const Vector3 up = Vector3::Cross(forward, right);
    const Quaternion base = Quaternion::LookRotation(forward, up);
    Pose pose;
    pose.position = look + dir * static_cast<float>(s.distance * w);
    // Multiplied from the left, roll turns the finished orientation about the view axis, so the
    // looked-at point stays on that axis.
    pose.rotation = Quaternion::AngleAxis(static_cast<float>(s.roll), forward) * base;
    return pose;
}

// The order of the effects matters: light acts on the sharp scene, the blurs follow, and noise
// comes last so that they do not smooth it away.
CameraImage SyntheticCamera::render(const SyntheticKeyframe& s) const {
    cv::Mat frame = impl_->background.clone();
    const double markerW = script_.markerWidth;
    const double markerH = script_.physicalHeight();
    const MarkerPose marker = markerPoseFromCamera(cameraPose(s), markerW);
    const CameraIntrinsics& k = impl_->intrinsics;
    const cv::Matx33d camera(k.fx, 0, k.cx, 0, k.fy, k.cy, 0, 0, 1);
    // The marker lies at Z = 0, so the rotation's third column drops out; the other two columns
    // and the translation form a 3x3 homography.
    const auto& r = marker.rotation;
    const auto& t = marker.translation;
    // Marker plane (X, Y, 1) in metres to the camera picture.
    const cv::Matx33d plane =
        camera * cv::Matx33d(r[0], r[1], t[0], r[3], r[4], t[1], r[6], r[7], t[2]);
    if (s.visible) {
        // Pick the poster level closest to its size on screen.
        const cv::Vec3d centre = plane * cv::Vec3d(0, 0, 1);
        const double onScreen = centre[2] > 0 ? k.fx * markerW / centre[2] : 0.0;
        std::size_t level = 0;
        // Goes down while the next level still has 1.5 times the pixels needed: 100 pixels on
        // screen with a 640-pixel poster stops at 160, as 80 is under 150.
        while (level + 1 < impl_->posterLevels.size() &&
               impl_->posterLevels[level + 1].cols >= onScreen * 1.5) {
            ++level;
        }
        const cv::Mat& poster = impl_->posterLevels[level];
        const cv::Matx33d toPlane(markerW / poster.cols, 0, -markerW / 2, 0, markerH / poster.rows,
                                  -markerH / 2, 0, 0, 1);
        const cv::Matx33d h = plane * toPlane;
        cv::warpPerspective(poster, frame, cv::Mat(h), frame.size(), cv::INTER_LINEAR,
                            cv::BORDER_TRANSPARENT);
        if (s.occlusion > 0.0) {
            // A band over the marker's right side, covering that part of its area.
            const double x0 = markerW * (0.5 - s.occlusion);
            const double xs[4] = {x0, markerW / 2, markerW / 2, x0};
            const double ys[4] = {-markerH / 2, -markerH / 2, markerH / 2, markerH / 2};
            std::vector<cv::Point> band;
            for (int i = 0; i < 4; ++i) {
                const cv::Vec3d p = plane * cv::Vec3d(xs[i], ys[i], 1.0);
                // A corner behind the camera has no valid projection; stopping leaves fewer than
                // four points, and the band is skipped.
                if (p[2] <= 0)
                    break;
                band.emplace_back(cvRound(p[0] / p[2]), cvRound(p[1] / p[2]));
            }
            if (band.size() == 4)
                cv::fillConvexPoly(frame, band, cv::Scalar(190, 150, 130), cv::LINE_AA);
        }
    }
    if (s.light != 1.0 || s.lightGradient != 0.0) {
        // With light 1 and gradient 0.4 the gain runs from 0.8 at the left edge through 1.0 in the
        // middle to nearly 1.2 at the right.
        cv::Mat gain(1, frame.cols, CV_32F);
        for (int x = 0; x < frame.cols; ++x)
            gain.at<float>(x) = static_cast<float>(
                s.light * (1.0 + s.lightGradient * (static_cast<double>(x) / frame.cols - 0.5)));
        cv::Mat f;
        frame.convertTo(f, CV_32FC3);
        for (int y = 0; y < f.rows; ++y) {
            auto* row = f.ptr<cv::Vec3f>(y);
            for (int x = 0; x < f.cols; ++x)
                row[x] *= gain.at<float>(x);
        }
        f.convertTo(frame, CV_8UC3);
    }
    if (s.motionBlur >= 1.0) {
        const int length = std::max(1, static_cast<int>(std::lround(s.motionBlur)));
        cv::blur(frame, frame, cv::Size(length, 1));
    }
    if (s.blur > 0.05)
        cv::GaussianBlur(frame, frame, cv::Size(), s.blur);
    if (s.noise > 0.0) {
        cv::Mat noise(frame.size(), CV_16SC3);
        // Seeded from the script's seed and the state's time in milliseconds, so rendering the
        // same state again repeats the same noise.
        cv::RNG rng(script_.seed * 1000003ull + static_cast<std::uint64_t>(s.time * 1000.0) + 17);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, s.noise);
        cv::Mat sum;
        // Noise can be negative, so the sum is taken in signed 16 bits and clamped to 0..255 on
        // the way back.
        cv::add(frame, noise, sum, cv::noArray(), CV_16SC3);
        sum.convertTo(frame, CV_8UC3);
    }
    CameraImage out;
    out.format = CameraPixelFormat::RGB888;
    out.width = frame.cols;
    out.height = frame.rows;
    out.stride = frame.cols * 3;
    out.pixels.resize(static_cast<std::size_t>(out.stride) * out.height);
    std::memcpy(out.pixels.data(), frame.data, out.pixels.size());
    return out;
}

CameraSource::Status SyntheticCamera::read(CameraImage& frame, double& time, std::string&) {
    const int count = script_.frameCount();
    if (count <= 0)
        return Status::End;
    if (frame_ >= count && !script_.loop)
        return Status::End;
    // A looping script wraps the scene time while the reported time keeps rising: at 30 fps with
    // 31 frames, frame 31 shows time 0 but reports 31/30 s.
    const double local = static_cast<double>(frame_ % count) / script_.fps;
    last_ = script_.at(local);
    frame = render(last_);
    time = static_cast<double>(frame_) / script_.fps;
    ++frame_;
    return Status::Frame;
}

}  // namespace korvel
