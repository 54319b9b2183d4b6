/*
 * Asks a recognition server what a camera picture shows and delivers the answer as a Hit that
 * carries the features for tracking. send() holds back blurred and unchanged pictures and posts a
 * reduced JPEG of the others; poll(), which has to be called repeatedly, collects the answer. When
 * the features it names are in the file cache the hit goes out at once. Otherwise pending_ and
 * pendingHash_ keep the answer while a second request fetches them. The handlers run inside
 * poll().
 */
#include "platform/vision/cloud_recognizer.h"

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/core/log.h"
#include "platform/vision/feature_cache.h"
#include "platform/vision/gray_conversion.h"

namespace korvel {

namespace {

constexpr int kJpegQuality = 80;
const cv::Size kThumbnail(32, 24);

std::optional<std::uint64_t> parseHash(const std::string& hex) {
    // strtoull alone would accept leading blanks, a sign or 0x, and would stop quietly at the
    // first odd character. Sixteen digits fill 64 bits exactly, so nothing overflows; upper-case
    // digits are refused. "00000000000000ff" gives 255.
    if (hex.size() != 16 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    return std::strtoull(hex.c_str(), nullptr, 16);
}

std::string number(double value) {
    // The JSON writer uses a decimal point whatever the locale, and enough digits to read the same
    // double back.
    return nlohmann::json(value).dump();
}

}  // namespace

CloudRecognizer::CloudRecognizer(HttpClient& http, std::string recognitionUrl,
                                 std::filesystem::path featureCache, Settings settings)
    : http_(http),
      url_(std::move(recognitionUrl)),
      cache_(std::move(featureCache)),
      settings_(settings) {}

CloudRecognizer::~CloudRecognizer() {
    cancel();
}

void CloudRecognizer::setHandlers(HitHandler onHit, FailureHandler onFailure) {
    onHit_ = std::move(onHit);
    onFailure_ = std::move(onFailure);
}

void CloudRecognizer::cancel() {
    if (query_.valid())
        query_.abort();
    if (features_.valid())
        features_.abort();
    query_ = HttpRequest();
    features_ = HttpRequest();
    pending_.reset();
    // With no thumbnail to compare and a last sending time far in the past, the next picture is
    // not held back as unchanged.
    lastThumbnail_.clear();
    lastSent_ = -1e9;
}

// Reads pending_ unchecked, so it must be set before the call: it supplies the record and the
// reference size, the cache only the features. Returns nothing for a malformed hash or when the
// cache cannot load the features.
std::optional<Target> CloudRecognizer::cachedTarget(const std::string& hash) const {
    const auto key = parseHash(hash);
    if (!key)
        return std::nullopt;
    auto features = FeatureCache(cache_).load(*key);
    if (!features)
        return std::nullopt;
    Target target = pending_->target;
    target.features = std::move(*features);
    return target;
}

void CloudRecognizer::poll() {
    if (query_.valid() && query_.isDone()) {
        // The finished request leaves the member before its answer is handled, so that no answer
        // is processed twice.
        HttpRequest done = std::move(query_);
        query_ = HttpRequest();
        // Only a picture the server searched and found nothing in is worth not repeating.
        const std::vector<std::uint8_t> searched = std::move(sentThumbnail_);
        sentThumbnail_.clear();
        // 503: the server is still loading its targets; the next picture asks again.
        if (done.responseCode() == 503)
            return;
        // Connection errors and statuses from 500 up, 503 aside, reach the failure handler. Other
        // refusals, such as a 400, are only logged below.
        if (done.result() == HttpResult::ConnectionError || done.responseCode() >= 500) {
            if (onFailure_)
                onFailure_(done.error().empty() ? "status " + std::to_string(done.responseCode())
                                                : done.error());
            return;
        }
        const auto json = nlohmann::json::parse(done.text(), nullptr, false);
        if (done.responseCode() != 200 || !json.is_object()) {
            log::warning("Cloud recognition: the server refused the picture (" +
                         std::to_string(done.responseCode()) + "): " + done.text());
            return;
        }
        if (json.value("status", "") != "found") {
            lastThumbnail_ = searched;
            return;
        }
        const auto& t = json.value("target", nlohmann::json::object());
        Hit hit;
        hit.result = {json.value("targetName", ""), json.value("uniqueTargetId", ""),
                      json.value("metaData", ""), json.value("trackingRating", 0)};
        hit.target.record = {hit.result.uniqueTargetId,
                             hit.result.targetName,
                             {},
                             t.value("width", 0.0),
                             t.value("height", 0.0)};
        hit.target.referenceWidth = t.value("referenceWidth", 0);
        hit.target.referenceHeight = t.value("referenceHeight", 0);
        pendingHash_ = t.value("featuresHash", "");
        // The fetch branch further down dereferences parseHash(pendingHash_) without a test and
        // relies on this check.
        if (hit.result.uniqueTargetId.empty() || !parseHash(pendingHash_) ||
            hit.target.referenceWidth <= 0 || hit.target.referenceHeight <= 0) {
            log::warning("Cloud recognition: an answer without tracking data was ignored");
            return;
        }
        pending_ = std::move(hit);
        if (auto cached = cachedTarget(pendingHash_)) {
            // The hit is moved into a local and pending_ emptied before the handler runs, so a
            // handler that calls cancel() does not take the data away from under itself.
            Hit ready{pending_->result, std::move(*cached)};
            pending_.reset();
            if (onHit_)
                onHit_(std::move(ready));
            return;
        }
        features_ = http_.getBytes(t.value("features", ""));
    }
    if (features_.valid() && features_.isDone()) {
        HttpRequest done = std::move(features_);
        features_ = HttpRequest();
        if (done.result() != HttpResult::Success) {
            pending_.reset();
            if (onFailure_)
                onFailure_("the target's features could not be fetched: " + done.error());
            return;
        }
        const auto key = *parseHash(pendingHash_);
        const auto file = FeatureCache(cache_).fileFor(key);
        std::error_code ec;
        std::filesystem::create_directories(cache_, ec);
        auto temporary = file;
        temporary += ".tmp";
        {
            // The inner block closes the stream, and so flushes it, before the rename gives the
            // file its final name.
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            const auto bytes = done.data();
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        std::filesystem::rename(temporary, file, ec);
        // Reading the new file back through the cache makes a failed write or damaged features
        // show up here as no target. This has to precede the move out of pending_, which
        // cachedTarget() reads.
        auto target = cachedTarget(pendingHash_);
        Hit hit = std::move(*pending_);
        pending_.reset();
        if (!target) {
            std::filesystem::remove(file, ec);
            log::warning("Cloud recognition: the features of " + hit.result.uniqueTargetId +
                         " are unreadable, the result was ignored");
            return;
        }
        hit.target = std::move(*target);
        if (onHit_)
            onHit_(std::move(hit));
    }
}

void CloudRecognizer::send(double time, const CameraImage* frame,
                           const std::optional<CameraIntrinsics>& intrinsics) {
    if (!wantsPicture(time) || !frame)
        return;
    std::string error;
    const GrayImage gray = toGray(*frame, 0, error);
    if (gray.empty())
        return;
    const cv::Mat full(gray.height, gray.width, CV_8UC1,
                       const_cast<std::uint8_t*>(gray.pixels.data()));
    // Capped at 1 so that small pictures are not enlarged. With a longSide of 640, a 1280x720
    // picture is scaled by 0.5 to 640x360.
    const double scale =
        std::min(1.0, static_cast<double>(settings_.longSide) / std::max(gray.width, gray.height));
    cv::Mat small;
    cv::resize(full, small, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::Mat laplacian;
    cv::Laplacian(small, laplacian, CV_32F);
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(laplacian, mean, deviation);
    // The squared deviation is the variance of the Laplacian, which is low for a blurred or
    // featureless picture: a deviation of 6 is compared as 36.
    if (deviation[0] * deviation[0] < settings_.minSharpness)
        return;
    cv::Mat thumbnail;
    cv::resize(small, thumbnail, kThumbnail, 0, 0, cv::INTER_AREA);
    std::vector<std::uint8_t> thumb(thumbnail.datastart, thumbnail.dataend);
    // An empty lastThumbnail_ fails the size test, so there is no comparison until a search has
    // found nothing. Once unchangedRetry seconds have passed since the last sending, even an
    // unchanged picture goes out again.
    if (lastThumbnail_.size() == thumb.size() && time - lastSent_ < settings_.unchangedRetry) {
        double change = 0.0;
        for (std::size_t i = 0; i < thumb.size(); ++i)
            change += std::abs(int{thumb[i]} - int{lastThumbnail_[i]});
        // The mean grey difference per thumbnail pixel: a sum of 1536 over 32 x 24 = 768 pixels
        // gives 2.
        if (change / static_cast<double>(thumb.size()) < settings_.minChange)
            return;
    }
    std::vector<std::uint8_t> jpeg;
    if (!cv::imencode(".jpg", small, jpeg, {cv::IMWRITE_JPEG_QUALITY, kJpegQuality}))
        return;
    MultipartForm form;
    form.addFile("picture", std::move(jpeg), "camera.jpg", "image/jpeg");
    if (intrinsics && intrinsics->valid()) {
        // The server receives the reduced picture, so the focal lengths and the centre must be
        // given in that picture's pixels.
        const CameraIntrinsics k = intrinsics->scaledTo(small.cols, small.rows);
        form.addField("intrinsics", "{\"fx\":" + number(k.fx) + ",\"fy\":" + number(k.fy) +
                                        ",\"cx\":" + number(k.cx) + ",\"cy\":" + number(k.cy) +
                                        "}");
    }
    query_ = http_.postForm(url_, std::move(form));
    // Kept apart from lastThumbnail_ until poll() learns that the search found nothing; after a
    // failure the same view may then be sent again.
    sentThumbnail_ = std::move(thumb);
    lastSent_ = time;
    ++sent_;
}

}  // namespace korvel
