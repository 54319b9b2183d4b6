#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/vision/target_index.h"
#include "platform/vision/vision_types.h"

namespace korvel::server {

// The compact nearest-neighbour index of a server's targets: the first (strongest) features of
// each target only, so that 100,000 targets fit in memory, in inverted lists: a two-level
// vocabulary of binary centres (trained by binary k-means) splits the descriptors into lists of
// a few hundred, stored contiguously with their owner (36 bytes a feature), and a frame feature
// is compared by Hamming distance with the rows of its few nearest lists only. It votes for the
// targets a camera picture may show; the candidates are then verified against their full
// features. Built once, saved beside the target store and loaded at restart without being built
// again. Immutable once built: safe for any number of concurrent searches.
class RecognitionIndex {
  public:
    // Features indexed per target at scale; a small set of targets has more of each indexed,
    // up to `kMaxFeaturesPerTarget`, as long as they stay within `kSmallIndexRows` rows.
    static constexpr int kFeaturesPerTarget = 224;
    static constexpr int kMaxFeaturesPerTarget = 2047;
    static constexpr std::size_t kSmallIndexRows = 250000;
    static std::size_t featuresPerTarget(std::size_t targets);

    // `features[slot]`: the features of the target in that slot, strongest first.
    explicit RecognitionIndex(const std::vector<const FeatureSet*>& features);
    ~RecognitionIndex();
    RecognitionIndex(const RecognitionIndex&) = delete;
    RecognitionIndex& operator=(const RecognitionIndex&) = delete;

    // The index saved by `save` for `slots` targets; null when the files are missing, corrupt
    // or for another number of targets.
    static std::unique_ptr<RecognitionIndex> load(const std::filesystem::path& file,
                                                  std::size_t slots);
    // Written beside `file` then renamed, so that a crash leaves the previous index whole.
    bool save(const std::filesystem::path& file) const;

    // Targets with at least `minVotes` frame features whose nearest neighbour is theirs, most
    // voted first; `Candidate::target` is the slot, the matches' target side a feature number.
    std::vector<TargetIndex::Candidate> candidates(const FeatureSet& frame, int minVotes,
                                                   int maxCandidates) const;

    std::size_t slots() const;
    std::size_t rows() const;

  private:
    RecognitionIndex();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvel::server
