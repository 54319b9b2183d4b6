/*
 * Loads a synthetic camera script from JSON and works out the state of the scene at a given time.
 * load() takes the settings and checks them, then fetches the pictures and the keyframes, and
 * gives up with a message at the first fault. at() depends on the time order that load() enforces,
 * and frameCount() turns the last keyframe's time into a number of pictures. A script filled in by
 * hand may lack keyframes or a poster, and the methods have fallbacks for that.
 */
#include "platform/vision/synthetic_script.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/vision/procedural_texture.h"

namespace korvel {

namespace {

constexpr int kMaxSide = 4096;
constexpr std::size_t kMaxKeyframes = 100000;

bool loadPicture(const std::string& value, const std::filesystem::path& folder, int defaultSide,
                 CameraImage& out, std::string& error) {
    if (value.rfind("procedural:", 0) == 0) {
        std::uint64_t seed = 0;
        try {
            seed = std::stoull(value.substr(11));
        } catch (const std::exception&) {
            error = "\"" + value + "\" needs a number after procedural:";
            return false;
        }
        out = proceduralTexture(defaultSide, defaultSide * 3 / 4, seed);
        return true;
    }
    const auto file = folder / value;
    cv::Mat picture;
    try {
        // A file that cannot be decoded gives an empty picture or an exception; both end at the
        // one check below.
        picture = cv::imread(file.string(), cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        picture.release();
    }
    if (picture.empty() || picture.cols > kMaxSide || picture.rows > kMaxSide) {
        error = "picture " + file.string() + " is missing, unreadable or too large";
        return false;
    }
    cv::cvtColor(picture, picture, cv::COLOR_BGR2RGB);
    out.format = CameraPixelFormat::RGB888;
    out.width = picture.cols;
    out.height = picture.rows;
    out.stride = picture.cols * 3;
    out.pixels.assign(picture.data, picture.data + picture.total() * 3);
    return true;
}

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

}  // namespace

int SyntheticScript::frameCount() const {
    if (keyframes.empty() || !(fps > 0.0))
        return 0;
    // Counts both ends: one second at 30 fps is 31 frames. The 1e-9 absorbs rounding, as 0.29 *
    // 100 comes out just under 29 and would lose a frame.
    return static_cast<int>(std::floor(keyframes.back().time * fps + 1e-9)) + 1;
}

double SyntheticScript::physicalHeight() const {
    if (markerHeight > 0.0)
        return markerHeight;
    // Keeps the poster's aspect: 640x480 at 0.2 m wide gives 0.15 m. Without a poster the marker
    // counts as square.
    return poster.width > 0 ? markerWidth * poster.height / poster.width : markerWidth;
}

// Times outside the keyframes hold the first or last one. Keyframes must be in time order, since
// the search stops at the first one that is not before the given time.
SyntheticKeyframe SyntheticScript::at(double time) const {
    if (keyframes.empty())
        return {};
    if (time <= keyframes.front().time)
        return keyframes.front();
    for (std::size_t i = 1; i < keyframes.size(); ++i) {
        const SyntheticKeyframe& a = keyframes[i - 1];
        const SyntheticKeyframe& b = keyframes[i];
        if (time > b.time)
            continue;
        // Landing exactly on a keyframe takes it whole, so visible switches at that moment. Of
        // several keyframes with one time, the first is returned.
        if (time == b.time) {
            SyntheticKeyframe k = b;
            k.time = time;
            return k;
        }
        // Here a.time < time < b.time, so the divisor is above zero even when the script holds
        // equal times. From distance 2 at 0 s to 4 at 2 s, time 0.5 gives t = 0.25 and distance
        // 2.5.
        const double t = (time - a.time) / (b.time - a.time);
        // Starting from a carries over visible, which cannot be blended.
        SyntheticKeyframe k = a;
        k.time = time;
        k.distance = lerp(a.distance, b.distance, t);
        // Angles blend as plain numbers: yaw from 350 to 10 turns back through 180 rather than
        // across 0.
        k.yaw = lerp(a.yaw, b.yaw, t);
        k.pitch = lerp(a.pitch, b.pitch, t);
        k.roll = lerp(a.roll, b.roll, t);
        k.offsetX = lerp(a.offsetX, b.offsetX, t);
        k.offsetZ = lerp(a.offsetZ, b.offsetZ, t);
        k.blur = lerp(a.blur, b.blur, t);
        k.motionBlur = lerp(a.motionBlur, b.motionBlur, t);
        k.noise = lerp(a.noise, b.noise, t);
        k.light = lerp(a.light, b.light, t);
        k.lightGradient = lerp(a.lightGradient, b.lightGradient, t);
        k.occlusion = lerp(a.occlusion, b.occlusion, t);
        return k;
    }
    return keyframes.back();
}

std::optional<SyntheticScript> SyntheticScript::load(const std::filesystem::path& file,
                                                     std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "synthetic camera script " + file.string() + " cannot be read";
        return std::nullopt;
    }
    const auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        error = "synthetic camera script " + file.string() + " is not a JSON object";
        return std::nullopt;
    }
    SyntheticScript s;
    const auto folder = file.parent_path();
    try {
        // A missing key keeps the struct's default; a value of the wrong type throws and is
        // reported by the catch below.
        s.width = json.value("width", s.width);
        s.height = json.value("height", s.height);
        s.fov = json.value("fov", s.fov);
        s.fps = json.value("fps", s.fps);
        s.loop = json.value("loop", s.loop);
        s.seed = json.value("seed", s.seed);
        s.markerWidth = json.value("markerWidth", s.markerWidth);
        s.markerHeight = json.value("markerHeight", s.markerHeight);
        // Checked before the pictures, as width becomes the side of a procedural background. The
        // negated comparisons also refuse NaN.
        if (s.width < 16 || s.height < 16 || s.width > kMaxSide || s.height > kMaxSide ||
            !(s.fov > 1.0 && s.fov < 170.0) || !(s.fps > 0.0 && s.fps <= 1000.0) ||
            !(s.markerWidth > 0.0) || s.markerHeight < 0.0) {
            error = "synthetic camera script " + file.string() +
                    ": width/height 16..4096, fov 1..170, fps 0..1000 and a positive markerWidth";
            return std::nullopt;
        }
        if (!loadPicture(json.at("poster").get<std::string>(), folder, 640, s.poster, error))
            return std::nullopt;
        if (json.contains("background") && !loadPicture(json["background"].get<std::string>(),
                                                        folder, s.width, s.background, error)) {
            return std::nullopt;
        }
        const auto& frames = json.at("keyframes");
        if (!frames.is_array() || frames.empty() || frames.size() > kMaxKeyframes) {
            error = "synthetic camera script " + file.string() + " needs a list of keyframes";
            return std::nullopt;
        }
        for (const auto& f : frames) {
            SyntheticKeyframe k;
            k.time = f.value("time", 0.0);
            k.distance = f.value("distance", k.distance);
            k.yaw = f.value("yaw", 0.0);
            k.pitch = f.value("pitch", 0.0);
            k.roll = f.value("roll", 0.0);
            k.offsetX = f.value("offsetX", 0.0);
            k.offsetZ = f.value("offsetZ", 0.0);
            k.blur = f.value("blur", 0.0);
            k.motionBlur = f.value("motionBlur", 0.0);
            k.noise = f.value("noise", 0.0);
            k.light = f.value("light", 1.0);
            k.lightGradient = f.value("lightGradient", 0.0);
            k.occlusion = f.value("occlusion", 0.0);
            k.visible = f.value("visible", true);
            // Equal times are allowed and make a jump: just after them, at() blends from the later
            // keyframe.
            if (!s.keyframes.empty() && k.time < s.keyframes.back().time) {
                error = "synthetic camera script " + file.string() + ": keyframe times go back";
                return std::nullopt;
            }
            // The pitch limit keeps the camera above the marker plane, and the time limit keeps
            // frameCount() within int: 86400 s at 1000 fps is 86.4 million frames.
            if (!(k.distance > 0.01) || !(k.pitch > -89.0 && k.pitch < 89.0) || k.occlusion < 0.0 ||
                k.occlusion > 1.0 || !(k.blur >= 0.0 && k.blur <= 20.0) || k.noise < 0.0 ||
                k.noise > 255.0 || k.motionBlur > 100.0 || k.motionBlur < 0.0 || k.light < 0.0 ||
                k.time > 86400.0) {
                error = "synthetic camera script " + file.string() +
                        ": a keyframe has a value out of range";
                return std::nullopt;
            }
            s.keyframes.push_back(k);
        }
    } catch (const nlohmann::json::exception& e) {
        error = "synthetic camera script " + file.string() + ": " + e.what();
        return std::nullopt;
    }
    return s;
}

}  // namespace korvel
