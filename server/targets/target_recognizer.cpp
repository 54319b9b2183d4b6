#include "targets/target_recognizer.h"

#include <algorithm>
#include <future>

#include <opencv2/imgproc.hpp>

#include "platform/vision/candidate_check.h"
#include "platform/vision/feature_extractor.h"
#include "platform/vision/pose_solver.h"

namespace korvel::server {
namespace {

constexpr int kFrameFeatures = 1000;
constexpr int kFastThreshold = 12;
constexpr int kMinVotes = 8;
constexpr std::size_t kParallelChecks = 2;
// Pictures with a shorter longer side are searched enlarged to it, as the device searches its
// own at this size: in a client's small picture a poster seen from afar is too few pixels wide
// for the features of the target's coarsest scales, which the enlarged one finds.
constexpr int kSearchLongSide = 640;

GrayImage enlarged(const GrayImage& picture, double scale) {
    const cv::Mat in(picture.height, picture.width, CV_8UC1,
                     const_cast<std::uint8_t*>(picture.pixels.data()));
    cv::Mat out;
    cv::resize(in, out, cv::Size(), scale, scale, cv::INTER_LINEAR);
    GrayImage image;
    image.width = out.cols;
    image.height = out.rows;
    image.pixels.assign(out.datastart, out.dataend);
    return image;
}

// A detection in the enlarged picture, in the pixels of the picture itself.
void shrink(Detection& detection, double scale) {
    for (int i = 0; i < 6; ++i)
        detection.homography[static_cast<std::size_t>(i)] /= scale;
    for (Point2& p : detection.imagePoints) {
        p.x = static_cast<float>(p.x / scale);
        p.y = static_cast<float>(p.y / scale);
    }
    detection.reprojectionError /= scale;
}

}  // namespace

std::optional<Recognition> TargetRecognizer::recognise(const AppTargets& targets,
                                                       const GrayImage& picture,
                                                       const CameraIntrinsics& intrinsics) const {
    if (!targets.index || picture.empty())
        return std::nullopt;
    const double scale =
        static_cast<double>(kSearchLongSide) / std::max(picture.width, picture.height);
    if (scale > 1.0) {
        const GrayImage searched = enlarged(picture, scale);
        auto found =
            search(targets, searched, intrinsics.scaledTo(searched.width, searched.height));
        if (found)
            shrink(found->detection, static_cast<double>(searched.width) / picture.width);
        return found;
    }
    return search(targets, picture, intrinsics);
}

std::optional<Recognition> TargetRecognizer::search(const AppTargets& targets,
                                                    const GrayImage& picture,
                                                    const CameraIntrinsics& intrinsics) const {
    const FeatureSet frame = FeatureExtractor({kFrameFeatures, kFastThreshold}).extract(picture);
    const auto candidates = targets.index->candidates(frame, kMinVotes, kMaxCandidates);
    if (candidates.empty())
        return std::nullopt;
    // Each candidate's full features and the rough agreement of its index matches, which ranks
    // the candidates as the client ranks them.
    struct Checked {
        std::size_t candidate = 0;
        Target target;
        std::optional<Detection> rough;
        std::optional<Detection> confirmed;
    };
    std::vector<Checked> checked;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const StoredTarget& stored =
            targets.targets[static_cast<std::size_t>(candidates[i].target)];
        auto features = store_.features(stored.featuresHash);
        if (!features)
            continue;
        Checked c;
        c.candidate = i;
        c.target.record = {stored.id, stored.name, {}, stored.width, stored.height};
        c.target.referenceWidth = stored.referenceWidth;
        c.target.referenceHeight = stored.referenceHeight;
        c.target.features = std::move(*features);
        c.rough =
            roughAgreement(matcher_, frame, picture.width, picture.height, c.target, candidates[i]);
        checked.push_back(std::move(c));
    }
    const auto agreeing = [](const Checked& c) { return c.rough ? c.rough->inliers() : 0; };
    std::stable_sort(checked.begin(), checked.end(),
                     [&](const Checked& a, const Checked& b) { return agreeing(a) > agreeing(b); });
    const PoseSolver solver(intrinsics);
    const auto confirm = [&](Checked& c) {
        c.confirmed = confirmCandidate(matcher_, frame, picture.width, picture.height, c.target,
                                       candidates[c.candidate], c.rough);
        if (c.confirmed &&
            !solver.solve(c.confirmed->picturePoints, c.confirmed->imagePoints, c.target)) {
            c.confirmed.reset();
        }
    };
    // The first confirmed in that order is the answer. They are confirmed in parallel, a few
    // at a time: the best ranked is most often the one, and the rest are then not matched.
    for (std::size_t first = 0; first < checked.size(); first += kParallelChecks) {
        const std::size_t end = std::min(checked.size(), first + kParallelChecks);
        std::vector<std::future<void>> running;
        for (std::size_t i = first + 1; i < end; ++i)
            running.push_back(std::async(std::launch::async, confirm, std::ref(checked[i])));
        confirm(checked[first]);
        for (auto& r : running)
            r.get();
        for (std::size_t i = first; i < end; ++i) {
            if (checked[i].confirmed) {
                return Recognition{
                    targets
                        .targets[static_cast<std::size_t>(candidates[checked[i].candidate].target)],
                    std::move(*checked[i].confirmed)};
            }
        }
    }
    return std::nullopt;
}

}  // namespace korvel::server
