#include "targets/recognition_index.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <opencv2/flann.hpp>

namespace korvel::server {
namespace {

constexpr int kMaxDistance = 64;
constexpr float kRatio = 0.8f;
constexpr unsigned kClusterSeed = 20240611;
constexpr int kChecks = 256;
constexpr char kMagic[8] = {'K', 'V', 'R', 'I', 'D', 'X', '0', '1'};

cv::flann::HierarchicalClusteringIndexParams clusteringParams() {
    return cv::flann::HierarchicalClusteringIndexParams(16, cvflann::FLANN_CENTERS_RANDOM, 2, 64);
}

std::filesystem::path treeFile(const std::filesystem::path& file) {
    auto tree = file;
    tree += ".trees";
    return tree;
}

}  // namespace

struct RecognitionIndex::Impl {
    cv::Mat descriptors;
    std::vector<std::uint32_t> firstRow;  // slot -> first row; one more entry: the row count
    std::unique_ptr<cv::flann::Index> index;

    std::size_t slotOf(std::size_t row) const {
        return static_cast<std::size_t>(std::upper_bound(firstRow.begin(), firstRow.end(), row) -
                                        firstRow.begin()) -
               1;
    }
};

RecognitionIndex::RecognitionIndex() : impl_(std::make_unique<Impl>()) {}

RecognitionIndex::RecognitionIndex(const std::vector<const FeatureSet*>& features)
    : RecognitionIndex() {
    std::size_t rows = 0;
    impl_->firstRow.reserve(features.size() + 1);
    for (const FeatureSet* f : features) {
        impl_->firstRow.push_back(static_cast<std::uint32_t>(rows));
        rows += std::min<std::size_t>(f ? f->size() : 0, kFeaturesPerTarget);
    }
    impl_->firstRow.push_back(static_cast<std::uint32_t>(rows));
    if (rows == 0)
        return;
    impl_->descriptors.create(static_cast<int>(rows), FeatureSet::kDescriptorBytes, CV_8U);
    for (std::size_t slot = 0; slot < features.size(); ++slot) {
        const std::size_t count = impl_->firstRow[slot + 1] - impl_->firstRow[slot];
        if (count > 0) {
            std::memcpy(impl_->descriptors.ptr(static_cast<int>(impl_->firstRow[slot])),
                        features[slot]->descriptors.data(), count * FeatureSet::kDescriptorBytes);
        }
    }
    // FLANN draws its cluster centres from rand() and OpenCV's generator: fixed seeds give the
    // same index, and so the same recognitions, on every run.
    std::srand(kClusterSeed);
    cv::theRNG().state = kClusterSeed;
    impl_->index = std::make_unique<cv::flann::Index>(impl_->descriptors, clusteringParams(),
                                                      cvflann::FLANN_DIST_HAMMING);
}

RecognitionIndex::~RecognitionIndex() = default;

std::size_t RecognitionIndex::slots() const {
    return impl_->firstRow.empty() ? 0 : impl_->firstRow.size() - 1;
}

std::size_t RecognitionIndex::rows() const {
    return static_cast<std::size_t>(impl_->descriptors.rows);
}

bool RecognitionIndex::save(const std::filesystem::path& file) const {
    auto temporary = file;
    temporary += ".tmp";
    auto temporaryTrees = treeFile(file);
    temporaryTrees += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        const auto slotCount = static_cast<std::uint64_t>(slots());
        out.write(kMagic, sizeof kMagic);
        out.write(reinterpret_cast<const char*>(&slotCount), sizeof slotCount);
        out.write(reinterpret_cast<const char*>(impl_->firstRow.data()),
                  static_cast<std::streamsize>(impl_->firstRow.size() * sizeof(std::uint32_t)));
        out.write(reinterpret_cast<const char*>(impl_->descriptors.data),
                  static_cast<std::streamsize>(rows() * FeatureSet::kDescriptorBytes));
        if (!out.flush())
            return false;
    }
    if (impl_->index)
        impl_->index->save(temporaryTrees.string());
    std::error_code ec;
    if (impl_->index)
        std::filesystem::rename(temporaryTrees, treeFile(file), ec);
    if (!ec)
        std::filesystem::rename(temporary, file, ec);
    return !ec;
}

std::unique_ptr<RecognitionIndex> RecognitionIndex::load(const std::filesystem::path& file,
                                                         std::size_t slots) {
    std::ifstream in(file, std::ios::binary);
    char magic[8];
    std::uint64_t slotCount = 0;
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        !in.read(reinterpret_cast<char*>(&slotCount), sizeof slotCount) || slotCount != slots) {
        return nullptr;
    }
    std::unique_ptr<RecognitionIndex> index(new RecognitionIndex());
    Impl& impl = *index->impl_;
    impl.firstRow.resize(slots + 1);
    if (!in.read(reinterpret_cast<char*>(impl.firstRow.data()),
                 static_cast<std::streamsize>(impl.firstRow.size() * sizeof(std::uint32_t))) ||
        !std::is_sorted(impl.firstRow.begin(), impl.firstRow.end()) || impl.firstRow.front() != 0) {
        return nullptr;
    }
    const std::uint32_t rows = impl.firstRow.back();
    if (rows > slots * kFeaturesPerTarget)
        return nullptr;
    if (rows == 0)
        return index;
    impl.descriptors.create(static_cast<int>(rows), FeatureSet::kDescriptorBytes, CV_8U);
    if (!in.read(reinterpret_cast<char*>(impl.descriptors.data),
                 static_cast<std::streamsize>(std::size_t{rows} * FeatureSet::kDescriptorBytes)) ||
        in.peek() != std::char_traits<char>::eof()) {
        return nullptr;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(treeFile(file), ec))
        return nullptr;
    impl.index = std::make_unique<cv::flann::Index>();
    if (!impl.index->load(impl.descriptors, treeFile(file).string()))
        return nullptr;
    return index;
}

std::vector<TargetIndex::Candidate> RecognitionIndex::candidates(const FeatureSet& frame,
                                                                 int minVotes,
                                                                 int maxCandidates) const {
    std::vector<TargetIndex::Candidate> out;
    if (!impl_->index || frame.size() == 0)
        return out;
    const cv::Mat query(static_cast<int>(frame.size()), FeatureSet::kDescriptorBytes, CV_8U,
                        const_cast<std::uint8_t*>(frame.descriptors.data()));
    cv::Mat indices;
    cv::Mat distances;
    impl_->index->knnSearch(query, indices, distances, 2, cv::flann::SearchParams(kChecks));
    const auto distance = [&](int r, int c) {
        return distances.type() == CV_32S ? distances.at<int>(r, c)
                                          : static_cast<int>(distances.at<float>(r, c));
    };
    // Per slot that won a frame feature: (distance, frame feature, target feature).
    std::vector<std::pair<std::size_t, std::array<int, 3>>> won;
    const auto rows = static_cast<int>(this->rows());
    for (int r = 0; r < indices.rows; ++r) {
        const int best = indices.at<int>(r, 0);
        const int second = indices.at<int>(r, 1);
        if (best < 0 || best >= rows)
            continue;
        const int d1 = distance(r, 0);
        const int d2 = distance(r, 1);
        if (d1 > kMaxDistance)
            continue;
        const std::size_t slot = impl_->slotOf(static_cast<std::size_t>(best));
        const bool distinct = second >= 0 && second < rows && d2 > 0 &&
                              impl_->slotOf(static_cast<std::size_t>(second)) != slot;
        if (distinct && static_cast<float>(d1) >= kRatio * static_cast<float>(d2))
            continue;
        won.push_back({slot, {d1, r, best - static_cast<int>(impl_->firstRow[slot])}});
    }
    // Grouped by slot, closest first within each: the homography sampling tries the likeliest
    // matches first.
    std::sort(won.begin(), won.end());
    for (std::size_t i = 0; i < won.size();) {
        std::size_t end = i;
        while (end < won.size() && won[end].first == won[i].first)
            ++end;
        if (static_cast<int>(end - i) >= minVotes) {
            TargetIndex::Candidate c;
            c.target = static_cast<int>(won[i].first);
            c.votes = static_cast<int>(end - i);
            for (std::size_t k = i; k < end; ++k)
                c.matches.emplace_back(won[k].second[1], won[k].second[2]);
            out.push_back(std::move(c));
        }
        i = end;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.votes > b.votes; });
    if (out.size() > static_cast<std::size_t>(maxCandidates))
        out.resize(static_cast<std::size_t>(maxCandidates));
    return out;
}

}  // namespace korvel::server
