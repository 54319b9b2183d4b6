#include "platform/vision/target_index.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include <opencv2/flann.hpp>

namespace korvel {

namespace {

// Hamming distance (of 256 bits) above which two descriptors are not taken as the same point.
constexpr int kMaxDistance = 64;
constexpr float kRatio = 0.8f;
constexpr unsigned kClusterSeed = 20240611;

}  // namespace

struct TargetIndex::Impl {
    cv::Mat descriptors;
    std::vector<int> owner;     // descriptor row -> target
    std::vector<int> firstRow;  // target -> row of its first descriptor
    std::size_t targetCount = 0;
    std::unique_ptr<cv::flann::Index> index;
};

TargetIndex::TargetIndex(const TargetDatabase& database) : impl_(std::make_unique<Impl>()) {
    std::size_t rows = 0;
    for (const auto& t : database.targets())
        rows += t.features.size();
    impl_->targetCount = database.targets().size();
    if (rows == 0)
        return;
    impl_->descriptors.create(static_cast<int>(rows), FeatureSet::kDescriptorBytes, CV_8U);
    impl_->owner.reserve(rows);
    int row = 0;
    for (std::size_t t = 0; t < database.targets().size(); ++t) {
        const FeatureSet& f = database.targets()[t].features;
        impl_->firstRow.push_back(row);
        for (std::size_t i = 0; i < f.size(); ++i, ++row) {
            std::memcpy(impl_->descriptors.ptr(row), f.descriptor(i), FeatureSet::kDescriptorBytes);
            impl_->owner.push_back(static_cast<int>(t));
        }
    }
    // Hierarchical k-medoids trees: ORB bits are too correlated for hashing to spread them into
    // small buckets, while clustering keeps the search cost growing slowly with the database.
    // FLANN draws its cluster centres from rand() and OpenCV's generator: fixed seeds give the
    // same index, and so the same recognitions, on every run.
    std::srand(kClusterSeed);
    cv::theRNG().state = kClusterSeed;
    impl_->index = std::make_unique<cv::flann::Index>(
        impl_->descriptors,
        cv::flann::HierarchicalClusteringIndexParams(16, cvflann::FLANN_CENTERS_RANDOM, 2, 64),
        cvflann::FLANN_DIST_HAMMING);
}

TargetIndex::~TargetIndex() = default;

std::vector<TargetIndex::Candidate> TargetIndex::candidates(const FeatureSet& frame, int minVotes,
                                                            int maxCandidates) const {
    std::vector<Candidate> out;
    if (!impl_->index || frame.size() == 0)
        return out;
    const cv::Mat query(static_cast<int>(frame.size()), FeatureSet::kDescriptorBytes, CV_8U,
                        const_cast<std::uint8_t*>(frame.descriptors.data()));
    cv::Mat indices;
    cv::Mat distances;
    impl_->index->knnSearch(query, indices, distances, 2, cv::flann::SearchParams(64));
    // Per target: (distance, frame keypoint, target keypoint) of the descriptors it won.
    std::vector<std::vector<std::array<int, 3>>> found(impl_->targetCount);
    const int rows = static_cast<int>(impl_->owner.size());
    for (int r = 0; r < indices.rows; ++r) {
        const int best = indices.at<int>(r, 0);
        const int second = indices.at<int>(r, 1);
        if (best < 0 || best >= rows)
            continue;
        const int d1 = distances.type() == CV_32S ? distances.at<int>(r, 0)
                                                  : static_cast<int>(distances.at<float>(r, 0));
        const int d2 = distances.type() == CV_32S ? distances.at<int>(r, 1)
                                                  : static_cast<int>(distances.at<float>(r, 1));
        if (d1 > kMaxDistance)
            continue;
        const int target = impl_->owner[static_cast<std::size_t>(best)];
        const bool distinct = second >= 0 && second < rows && d2 > 0 &&
                              impl_->owner[static_cast<std::size_t>(second)] != target;
        if (distinct && static_cast<float>(d1) >= kRatio * static_cast<float>(d2))
            continue;
        found[static_cast<std::size_t>(target)].push_back(
            {d1, r, best - impl_->firstRow[static_cast<std::size_t>(target)]});
    }
    for (std::size_t t = 0; t < found.size(); ++t) {
        auto& matches = found[t];
        if (static_cast<int>(matches.size()) < minVotes)
            continue;
        // Closest first: the homography sampling tries the likeliest matches first.
        std::sort(matches.begin(), matches.end());
        Candidate c;
        c.target = static_cast<int>(t);
        c.votes = static_cast<int>(matches.size());
        for (const auto& m : matches)
            c.matches.emplace_back(m[1], m[2]);
        out.push_back(std::move(c));
    }
    std::sort(out.begin(), out.end(),
              [](const Candidate& a, const Candidate& b) { return a.votes > b.votes; });
    if (out.size() > static_cast<std::size_t>(maxCandidates))
        out.resize(static_cast<std::size_t>(maxCandidates));
    return out;
}

}  // namespace korvel
