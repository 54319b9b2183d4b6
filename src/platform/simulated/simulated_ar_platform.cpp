/*
 * Stands in for an AR camera by drawing, in software, a poster lying on a table as seen from a
 * pose. recognise() only queues a result; update() reports it, drives tracking and passes on the
 * camera pose, and does nothing before the platform is initialised. cameraImage() draws on demand:
 * it compares the current view with the one last drawn, calls render() when they differ, and
 * derives the gray picture from the RGB one. Posters come from a target list, with a test card
 * where no picture can be had, and are cached by target id.
 */
#include "platform/simulated/simulated_ar_platform.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/math/mathf.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"

namespace korvel {

namespace {

// What lies around the poster: a table of wide boards it rests on, a wall beyond.
void roomColour(const Vector3& dir, const Vector3* tableHit, std::uint8_t* out) {
    if (!tableHit) {
        // Lighter towards the ceiling.
        const float up = std::clamp(dir.normalized().y, -1.0f, 1.0f);
        // Lies between 0.70 and 0.94, so the products below stay within a byte without clamping.
        const float shade = 0.82f + 0.12f * up;
        out[0] = static_cast<std::uint8_t>(222 * shade);
        out[1] = static_cast<std::uint8_t>(214 * shade);
        out[2] = static_cast<std::uint8_t>(200 * shade);
        return;
    }
    constexpr float kBoardWidth = 9.0f;
    const float across = tableHit->x / kBoardWidth;
    // floor rather than a plain cast keeps boards equally wide left of zero: x = -4.5 gives across
    // = -0.5, board -1 and inBoard 0.5, where a cast would give board 0.
    const int board = static_cast<int>(std::floor(across));
    const float inBoard = across - static_cast<float>(board);
    // Each board has its own tone; the seams between them are darker.
    const float tone = 0.9f + 0.1f * static_cast<float>((board * 7919 + 13) % 5) / 4.0f;
    // Darkens 3% of the 9-unit board at both edges, so two neighbours form a seam 0.54 units wide.
    const float seam = (inBoard < 0.03f || inBoard > 0.97f) ? 0.65f : 1.0f;
    // Varies between 0.92 and 1 along the board; adding the board number shifts the wave so that
    // neighbours do not line up.
    const float grain = 0.96f + 0.04f * std::sin(tableHit->z * 1.7f + static_cast<float>(board));
    const float shade = tone * seam * grain;
    out[0] = static_cast<std::uint8_t>(std::clamp(150.0f * shade, 0.0f, 255.0f));
    out[1] = static_cast<std::uint8_t>(std::clamp(112.0f * shade, 0.0f, 255.0f));
    out[2] = static_cast<std::uint8_t>(std::clamp(80.0f * shade, 0.0f, 255.0f));
}

// A recognisable stand-in poster: coloured quadrants with a checker border.
PosterPicture testCard() {
    PosterPicture p;
    p.width = 512;
    p.height = 384;
    p.aspect = 4.0f / 3.0f;
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
            const bool border = x < 24 || y < 24 || x >= p.width - 24 || y >= p.height - 24;
            if (border) {
                // Checks of 12 pixels make the 24-pixel border two checks deep.
                const std::uint8_t v = ((x / 12 + y / 12) % 2) ? 255 : 0;
                px[0] = px[1] = px[2] = v;
                continue;
            }
            const bool right = x >= p.width / 2;
            const bool bottom = y >= p.height / 2;
            const std::uint8_t quadrant[4][3] = {
                {220, 40, 40}, {40, 180, 60}, {40, 80, 220}, {240, 200, 40}};
            // Rows count 2 and columns 1: top left is entry 0, top right 1, bottom left 2, bottom
            // right 3.
            const auto& c = quadrant[(bottom ? 2 : 0) + (right ? 1 : 0)];
            std::copy(c, c + 3, px);
        }
    }
    return p;
}

}  // namespace

SimulatedArPlatform::SimulatedArPlatform(std::filesystem::path targetsDir, int cameraWidth,
                                         int cameraHeight)
    : targetsDir_(std::move(targetsDir)),
      cameraWidth_(std::clamp(cameraWidth, 16, 4096)),
      cameraHeight_(std::clamp(cameraHeight, 16, 4096)),
      pose_(defaultPose()) {
    // Without a folder no list is read, and each target is shown as the test card.
    if (!targetsDir_.empty())
        loadTargetList();
}

Pose SimulatedArPlatform::defaultPose() {
    // At this height a 60-degree camera sees the marker's width with a margin.
    return Pose{{0.0f, 26.0f, 0.0f}, Quaternion::Euler(90.0f, 180.0f, 0.0f)};
}

void SimulatedArPlatform::loadTargetList() {
    const auto listPath = targetsDir_ / "targets.json";
    std::ifstream in(listPath);
    if (!in) {
        log::warning("No target list at " + listPath.string() + ": test cards stand for posters");
        return;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value. The contains() test
    // must stay ahead of json["targets"], because indexing a const object with a missing key is
    // undefined.
    const auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.contains("targets") || !json["targets"].is_array()) {
        log::warning("Unreadable target list " + listPath.string());
        return;
    }
    for (const auto& target : json["targets"]) {
        if (!target.is_object())
            continue;
        const std::string id = target.value("id", std::string{});
        const std::string picture = target.value("picture", std::string{});
        // Only plain file names inside the folder are taken.
        if (id.empty() || picture.empty() || picture.find('/') != std::string::npos ||
            picture.find("..") != std::string::npos) {
            continue;
        }
        // A repeated id takes the later picture, while firstTarget_ keeps the first usable entry
        // of the list.
        posterFiles_[id] = targetsDir_ / picture;
        if (firstTarget_.empty())
            firstTarget_ = id;
        // A size counts only when both sides are positive: 20 by 15 gives 1.333. Otherwise the
        // aspect of the picture itself remains.
        const double w = target.value("width", 0.0);
        const double h = target.value("height", 0.0);
        if (w > 0 && h > 0)
            posterAspects_[id] = static_cast<float>(w / h);
    }
}

// Looks in the cache first, then decodes the listed file, then falls back to the test card. The
// fallback is cached as well, so an unreadable file is tried and logged once per target.
const PosterPicture& SimulatedArPlatform::poster(const std::string& uniqueTargetId) const {
    if (auto it = posters_.find(uniqueTargetId); it != posters_.end())
        return it->second;
    PosterPicture picture;
    if (auto file = posterFiles_.find(uniqueTargetId); file != posterFiles_.end()) {
        std::ifstream in(file->second, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        const DecodedImage image = PngJpegImageCodec().decode(bytes);
        if (image.ok()) {
            picture.width = image.width;
            picture.height = image.height;
            picture.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
            // Decoded rows are bottom first; posters are kept top first like camera pictures.
            for (int y = 0; y < image.height; ++y) {
                // Reads the rows from the far end: in a picture 4 rows high, row 0 is taken from
                // decoded row 3.
                const std::uint8_t* src =
                    &image.rgba[static_cast<std::size_t>(image.height - 1 - y) * image.width * 4];
                std::uint8_t* dst = &picture.rgb[static_cast<std::size_t>(y) * image.width * 3];
                for (int x = 0; x < image.width; ++x) {
                    // Copies three of the four bytes, dropping alpha.
                    std::copy(src + x * 4, src + x * 4 + 3, dst + x * 3);
                }
            }
            picture.aspect = static_cast<float>(image.width) / static_cast<float>(image.height);
        } else {
            log::warning("Poster of target " + uniqueTargetId + " unreadable (" + image.error +
                         "): a test card stands for it");
        }
    }
    // Catches both a target without a listed file and one whose file did not decode.
    if (picture.rgb.empty())
        picture = testCard();
    // The listed size wins over the pixel size, so render() stretches the picture to these
    // proportions.
    if (auto aspect = posterAspects_.find(uniqueTargetId); aspect != posterAspects_.end()) {
        picture.aspect = aspect->second;
    }
    return posters_.emplace(uniqueTargetId, std::move(picture)).first->second;
}

// The camera shows this poster from the next picture on, but the result waits for update(). A
// second call before that replaces the first result.
void SimulatedArPlatform::recognise(const std::string& uniqueTargetId, const std::string& name) {
    pendingResult_ =
        TargetSearchResult{name.empty() ? uniqueTargetId : name, uniqueTargetId, {}, 5};
    lastPoster_ = uniqueTargetId;
    posterVisible_ = true;
}

bool SimulatedArPlatform::setFocusMode(FocusMode mode) {
    focusMode_ = mode;
    return true;
}

void SimulatedArPlatform::setSupportedFormats(std::set<CameraPixelFormat> formats) {
    supported_ = std::move(formats);
    // Keeps a dropped format from being delivered. It stays off even when it is supported again,
    // until setFrameFormat enables it anew.
    std::erase_if(formats_, [this](CameraPixelFormat f) { return !supported_.contains(f); });
}

bool SimulatedArPlatform::setFrameFormat(CameraPixelFormat format, bool enabled) {
    // Refuses an unsupported format whether it is being turned on or off.
    if (!supported_.contains(format))
        return false;
    if (enabled) {
        formats_.insert(format);
    } else {
        formats_.erase(format);
    }
    return true;
}

void SimulatedArPlatform::update(double) {
    if (!initialized_)
        return;
    notifyStarted();
    // Tracking follows what the camera sees; a new recognition is reported first and its
    // tracking found comes with the next frame.
    if (!trackedTarget().empty())
        setTracking(visible_);
    if (pendingResult_) {
        // Emptied before the notification, so a recognise() made from within it is kept for the
        // next update instead of being wiped. A result that arrives while recognition is off is
        // used up too and does not return later.
        const TargetSearchResult result = *std::exchange(pendingResult_, std::nullopt);
        if (cloudRecognitionEnabled()) {
            // Set even if a scripted loss cleared it before, so that the next update can report
            // the new target as tracked.
            visible_ = true;
            notifySearchResult(result);
        } else {
            log::info("Recognition of " + result.uniqueTargetId +
                      " ignored: cloud recognition is off");
        }
    }
    // Comes after the tracking change above, so a target lost in this update already withdraws the
    // pose.
    setCameraPose(isTracking() ? std::optional<Pose>(pose_) : std::nullopt);
}

// Prefers the tracked target, then the one remembered, then the first of the list. Remembering the
// tracked one keeps its poster in view after tracking ends. The result is empty when there is none
// of these, and poster() then gives the test card.
const std::string& SimulatedArPlatform::posterInView() const {
    if (!trackedTarget().empty())
        lastPoster_ = trackedTarget();
    else if (lastPoster_.empty())
        lastPoster_ = firstTarget_;
    return lastPoster_;
}

SimulatedArPlatform::View SimulatedArPlatform::view() const {
    // The name is left empty while the poster is hidden, so a change of target out of view does
    // not force a new drawing.
    return View{pose_, posterVisible_, posterVisible_ ? posterInView() : std::string()};
}

void SimulatedArPlatform::render() const {
    // Kept for cameraImage(), which compares it with the current view to decide whether to draw
    // again.
    drawnView_ = view();
    const int w = cameraWidth_;
    const int h = cameraHeight_;
    // A picture a reader still holds stays as it is; the new one gets its own buffer.
    if (!rgb_ || rgb_.use_count() > 1)
        rgb_ = std::make_shared<CameraImage>();
    // Belongs to the previous picture. Only this reference is dropped; a reader holding the gray
    // picture keeps it.
    gray_.reset();
    // The view is drawn upright and stored as the sensor holds it, turned a quarter
    // counter-clockwise: the upright pixel (px, py) lands on row w - 1 - px, column py.
    rgb_->format = CameraPixelFormat::RGB888;
    rgb_->width = h;
    rgb_->height = w;
    rgb_->stride = h * 3;
    std::vector<std::uint8_t>& frame = rgb_->pixels;
    frame.resize(static_cast<std::size_t>(w) * h * 3);
    // The camera looks at the poster from the scripted pose before any recognition too, and
    // after the marker closed; only a scripted "lost" turns it out of view.
    const PosterPicture* picture = posterVisible_ ? &poster(posterInView()) : nullptr;
    const float targetWidth = kTargetWorldWidth;
    const float targetHeight = picture ? targetWidth / std::max(picture->aspect, 1e-3f) : 0.0f;
    // The distance, in pixels, at which the picture height fills the field of view: 480 rows at 60
    // degrees give 240 / 0.577, about 416.
    const float focal = (h * 0.5f) / std::tan(fieldOfView() * 0.5f * Mathf::Deg2Rad);
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            // With w = 640 and h = 480, upright (0, 0) goes to row 639, column 0, and (639, 0) to
            // row 0, column 0.
            std::uint8_t* out = &frame[(static_cast<std::size_t>(w - 1 - px) * h + py) * 3];
            // The ray passes through the pixel's centre, hence the 0.5. Rows count downwards and y
            // points up, hence the reversed subtraction.
            const Vector3 local{px + 0.5f - w * 0.5f, h * 0.5f - (py + 0.5f), focal};
            const Vector3 dir = pose_.rotation * local;
            // Meets the plane y = 0, in multiples of the unnormalised dir: from height 26 with
            // dir.y = -416, t is 0.0625. A ray almost parallel to the plane gets -1 and, like one
            // that meets it behind the camera, is drawn as wall.
            const float t = std::fabs(dir.y) < 1e-6f ? -1.0f : -pose_.position.y / dir.y;
            if (t <= 0.0f) {
                roomColour(dir, nullptr, out);
                continue;
            }
            const Vector3 hit = pose_.position + dir * t;
            // u grows towards -x and v towards +z, so the poster's top left corner lies at x =
            // +width / 2, z = -height / 2, and the origin is its middle.
            const float u = (targetWidth * 0.5f - hit.x) / targetWidth;
            const float v = (hit.z + targetHeight * 0.5f) / targetHeight;
            if (!picture || u < 0.0f || u >= 1.0f || v < 0.0f || v >= 1.0f) {
                roomColour(dir, &hit, out);
                continue;
            }
            // Bilinear sample of the poster.
            const float fx = u * picture->width - 0.5f;
            // Subtracting 0.5 puts whole numbers on pixel centres. For u = 0.5 and a width of 512,
            // fx is 255.5, an even mix of columns 255 and 256.
            const float fy = v * picture->height - 0.5f;
            const int x0 = std::clamp(static_cast<int>(std::floor(fx)), 0, picture->width - 1);
            const int y0 = std::clamp(static_cast<int>(std::floor(fy)), 0, picture->height - 1);
            const int x1 = std::min(x0 + 1, picture->width - 1);
            const int y1 = std::min(y0 + 1, picture->height - 1);
            // At u = 0, fx is -0.5 and x0 is clamped to 0; without this clamp the weight would be
            // negative and extrapolate past the edge pixel.
            const float ax = std::clamp(fx - x0, 0.0f, 1.0f);
            const float ay = std::clamp(fy - y0, 0.0f, 1.0f);
            auto at = [&](int x, int y, int c) {
                return static_cast<float>(
                    picture->rgb[(static_cast<std::size_t>(y) * picture->width + x) * 3 + c]);
            };
            for (int c = 0; c < 3; ++c) {
                const float top = at(x0, y0, c) * (1 - ax) + at(x1, y0, c) * ax;
                const float bottom = at(x0, y1, c) * (1 - ax) + at(x1, y1, c) * ax;
                out[c] = static_cast<std::uint8_t>(std::lround(top * (1 - ay) + bottom * ay));
            }
        }
    }
    frameValid_ = true;
}

// Gives null before initialisation and for a format that is not enabled. A picture handed out is
// not drawn over while its reader holds it, since render() then takes a new buffer.
std::shared_ptr<const CameraImage> SimulatedArPlatform::cameraImage(
    CameraPixelFormat format) const {
    if (!initialized_ || !formats_.contains(format))
        return nullptr;
    // The picture is drawn when asked for, and again only once the view changed: a still camera
    // costs nothing.
    if (!frameValid_ || drawnView_ != view())
        render();
    if (format == CameraPixelFormat::RGB888)
        return rgb_;
    // Built at most once per drawn picture, because render() resets it.
    if (!gray_) {
        gray_ = std::make_shared<CameraImage>();
        gray_->format = format;
        gray_->width = rgb_->width;
        gray_->height = rgb_->height;
        gray_->stride = rgb_->width;
        gray_->pixels.resize(static_cast<std::size_t>(rgb_->width) * rgb_->height);
        for (std::size_t i = 0; i < gray_->pixels.size(); ++i) {
            const std::uint8_t* p = &rgb_->pixels[i * 3];
            // The weights add up to 256, so the shift by 8 brings white back to 255; pure red
            // gives 255 * 77 >> 8 = 76.
            gray_->pixels[i] = static_cast<std::uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
        }
    }
    return gray_;
}

}  // namespace korvel
