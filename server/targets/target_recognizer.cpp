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
    struct Checked {
        Target target;
        std::optional<Detection> rough;
        std::optional<Detection> confirmed;
    };
    const PoseSolver solver(intrinsics);
    const auto check = [&](const TargetIndex::Candidate& c) {
        Checked out;
        const StoredTarget& stored = targets.targets[static_cast<std::size_t>(c.target)];
        auto features = store_.features(stored.featuresHash);
        if (!features)
            return out;
        out.target.record = {stored.id, stored.name, {}, stored.width, stored.height};
        out.target.referenceWidth = stored.referenceWidth;
        out.target.referenceHeight = stored.referenceHeight;
        out.target.features = std::move(*features);
        out.rough = roughAgreement(matcher_, frame, picture.width, picture.height, out.target, c);
        out.confirmed = confirmCandidate(matcher_, frame, picture.width, picture.height, out.target,
                                         c, out.rough);
        if (out.confirmed &&
            !solver.solve(out.confirmed->picturePoints, out.confirmed->imagePoints, out.target)) {
            out.confirmed.reset();
        }
        return out;
    };
    std::vector<std::future<Checked>> running;
    for (std::size_t i = 1; i < candidates.size(); ++i)
        running.push_back(std::async(std::launch::async, check, std::cref(candidates[i])));
    std::vector<Checked> checked;
    checked.push_back(check(candidates.front()));
    for (auto& r : running)
        checked.push_back(r.get());
    // The candidates in the order of their rough agreement, as the client ranks them: the
    // first confirmed one is the answer.
    std::vector<std::size_t> order(checked.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto agreeing = [&](std::size_t i) {
        return checked[i].rough ? checked[i].rough->inliers() : 0;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return agreeing(a) > agreeing(b); });
    for (const std::size_t i : order) {
        if (checked[i].confirmed) {
            return Recognition{targets.targets[static_cast<std::size_t>(candidates[i].target)],
                               std::move(*checked[i].confirmed)};
        }
    }
    return std::nullopt;
}

}  // namespace korvel::server
