#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar_platform.h"
#include "platform/http_client.h"
#include "platform/vision/target_database.h"

namespace korvel {

// Recognition by the content server: camera pictures are sent, one at a time and at most four a
// second, to its recognition route; a result comes back with the target's tracking data (its
// features fetched once and kept in a cache folder), so that the target is tracked on the device.
// Pictures that are blurred, or barely differ from the last one the server found nothing in,
// are not sent (the latter for a few seconds). Main thread only: `poll` and `send` are called
// once a frame while recognition is on.
class CloudRecognizer {
  public:
    struct Hit {
        TargetSearchResult result;
        Target target;
    };
    struct Settings {
        double minInterval = 0.25;  // seconds between two pictures sent
        // Pixels of the picture sent, on its longer side: the width local recognition searches.
        int longSide = 640;
        double minSharpness = 20.0;  // variance of the Laplacian below which a picture is blurred
        double minChange = 3.0;      // mean grey-level change from the last picture sent
        // Seconds after which an unchanged picture is asked about again: a camera held still
        // is recognised once the server knows its target or its picture got through better.
        double unchangedRetry = 2.0;
    };
    using HitHandler = std::function<void(Hit)>;
    // The server could not be reached (or answered an error): why.
    using FailureHandler = std::function<void(const std::string& why)>;

    CloudRecognizer(HttpClient& http, std::string recognitionUrl,
                    std::filesystem::path featureCache, Settings settings);
    CloudRecognizer(HttpClient& http, std::string recognitionUrl,
                    std::filesystem::path featureCache)
        : CloudRecognizer(http, std::move(recognitionUrl), std::move(featureCache), Settings{}) {}
    ~CloudRecognizer();
    CloudRecognizer(const CloudRecognizer&) = delete;
    CloudRecognizer& operator=(const CloudRecognizer&) = delete;

    void setHandlers(HitHandler onHit, FailureHandler onFailure);

    // Collects finished answers.
    void poll();
    // Nothing in flight and the last picture went long enough ago.
    bool wantsPicture(double time) const {
        return !busy() && time - lastSent_ >= settings_.minInterval;
    }
    // Sends `frame` (the upright view; none when null) unless it is blurred or barely differs
    // from a recent picture without a target.
    void send(double time, const CameraImage* frame,
              const std::optional<CameraIntrinsics>& intrinsics);
    // Drops the request in flight and its answer (recognition was switched off).
    void cancel();

    int picturesSent() const { return sent_; }
    bool busy() const { return query_.valid() || features_.valid(); }

  private:
    std::optional<Target> cachedTarget(const std::string& hash) const;

    HttpClient& http_;
    std::string url_;
    std::filesystem::path cache_;
    Settings settings_;
    HitHandler onHit_;
    FailureHandler onFailure_;
    HttpRequest query_;
    HttpRequest features_;
    std::optional<Hit> pending_;  // a result waiting for its features
    std::string pendingHash_;
    double lastSent_ = -1e9;
    std::vector<std::uint8_t> sentThumbnail_;  // of the picture in flight
    std::vector<std::uint8_t> lastThumbnail_;  // of the last picture without a target
    int sent_ = 0;
};

}  // namespace korvel
