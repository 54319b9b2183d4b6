#include "targets/recognition_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <random>

namespace korvel::server {
namespace {

constexpr int kBytes = FeatureSet::kDescriptorBytes;
constexpr int kMaxDistance = 64;
constexpr float kRatio = 0.8f;
constexpr std::uint64_t kTrainingSeed = 20240611;
constexpr char kMagic[8] = {'K', 'V', 'R', 'I', 'D', 'X', '0', '3'};

// The vocabulary: kCoarse clusters of descriptors, each split into up to kMaxFine lists, so
// that a list holds about kListRows rows whatever the number of targets.
constexpr int kCoarse = 64;
constexpr int kMaxFine = 512;
constexpr int kListRows = 400;
constexpr int kTrainingRounds = 4;
constexpr int kTrainingRowsPerList = 16;
// A frame feature is looked up in the lists of its kLeafProbes nearest fine centres, found
// under its kCoarseProbes nearest coarse ones: its nearest target feature often lies across
// the border of its own list.
constexpr int kCoarseProbes = 2;
constexpr int kLeafProbes = 3;
// With few lists of a cluster (a small index), more of them: lists are probed until this many
// rows were compared, from clusters holding this many rows together.
constexpr std::size_t kMinScannedRows = 1500;
constexpr std::size_t kCandidateRows = 4 * kMinScannedRows;
constexpr std::size_t kMaxLeafProbes = 24;

// A row's owner: its slot, then the feature's number in its target on the low bits.
constexpr int kFeatureBits = 11;
constexpr std::uint32_t kFeatureMask = (1u << kFeatureBits) - 1;
static_assert(RecognitionIndex::kMaxFeaturesPerTarget <= kFeatureMask + 1);

#if defined(__x86_64__)
#define KORVEL_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define KORVEL_POPCOUNT_CLONES
#endif

inline int hamming(const std::uint8_t* a, const std::uint8_t* b) {
    int d = 0;
    for (int i = 0; i < kBytes; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        d += std::popcount(x ^ y);
    }
    return d;
}

// Nearest of `count` centres; returns its number, `distance` its distance.
KORVEL_POPCOUNT_CLONES int nearest(const std::uint8_t* code, const std::uint8_t* centres, int count,
                                   int& distance) {
    int best = 0;
    distance = kBytes * 8 + 1;
    for (int c = 0; c < count; ++c) {
        const int d = hamming(code, centres + static_cast<std::size_t>(c) * kBytes);
        if (d < distance) {
            distance = d;
            best = c;
        }
    }
    return best;
}

// Distances from `code` to `count` centres.
KORVEL_POPCOUNT_CLONES void distances(const std::uint8_t* code, const std::uint8_t* centres,
                                      int count, int* out) {
    for (int c = 0; c < count; ++c)
        out[c] = hamming(code, centres + static_cast<std::size_t>(c) * kBytes);
}

// Keeps in `found` the nearest and second nearest of rows [begin, end) and those already there.
KORVEL_POPCOUNT_CLONES void scan(const std::uint8_t* code, const std::uint8_t* codes,
                                 std::uint32_t begin, std::uint32_t end,
                                 std::array<std::pair<int, int>, 2>& found) {
    for (std::uint32_t r = begin; r < end; ++r) {
        const int d = hamming(code, codes + static_cast<std::size_t>(r) * kBytes);
        if (d < found[1].first) {
            found[1] = {d, static_cast<int>(r)};
            if (found[1].first < found[0].first)
                std::swap(found[0], found[1]);
        }
    }
}

// Binary k-means (each centre the bitwise majority of its members) over `rows`, starting from
// distinct rows drawn at random; fewer centres when there are fewer distinct rows.
std::vector<std::uint8_t> trainCentres(const std::vector<const std::uint8_t*>& rows, int count,
                                       std::mt19937_64& random) {
    std::vector<std::uint8_t> centres;
    if (rows.empty())
        return centres;
    std::vector<const std::uint8_t*> shuffled = rows;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const std::uint8_t* row : shuffled) {
        if (static_cast<int>(centres.size() / kBytes) == count)
            break;
        bool seen = false;
        for (std::size_t c = 0; c < centres.size() && !seen; c += kBytes)
            seen = std::memcmp(centres.data() + c, row, kBytes) == 0;
        if (!seen)
            centres.insert(centres.end(), row, row + kBytes);
    }
    const int k = static_cast<int>(centres.size() / kBytes);
    std::vector<int> bits(static_cast<std::size_t>(k) * kBytes * 8);
    std::vector<int> members(static_cast<std::size_t>(k));
    for (int round = 0; round < kTrainingRounds; ++round) {
        std::fill(bits.begin(), bits.end(), 0);
        std::fill(members.begin(), members.end(), 0);
        for (const std::uint8_t* row : rows) {
            int d = 0;
            const int c = nearest(row, centres.data(), k, d);
            ++members[static_cast<std::size_t>(c)];
            int* counts = bits.data() + static_cast<std::size_t>(c) * kBytes * 8;
            for (int b = 0; b < kBytes * 8; ++b)
                counts[b] += (row[b / 8] >> (b % 8)) & 1;
        }
        for (int c = 0; c < k; ++c) {
            // An empty cluster keeps its centre: it still names a place rows may fall in.
            if (members[static_cast<std::size_t>(c)] == 0)
                continue;
            std::uint8_t* centre = centres.data() + static_cast<std::size_t>(c) * kBytes;
            const int* counts = bits.data() + static_cast<std::size_t>(c) * kBytes * 8;
            std::memset(centre, 0, kBytes);
            for (int b = 0; b < kBytes * 8; ++b) {
                if (2 * counts[b] > members[static_cast<std::size_t>(c)])
                    centre[b / 8] |= static_cast<std::uint8_t>(1u << (b % 8));
            }
        }
    }
    return centres;
}

template <typename T>
void writeAll(std::ofstream& out, const std::vector<T>& values) {
    out.write(reinterpret_cast<const char*>(values.data()),
              static_cast<std::streamsize>(values.size() * sizeof(T)));
}

template <typename T>
bool readAll(std::ifstream& in, std::vector<T>& values, std::uint64_t count) {
    values.resize(count);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(values.data()),
                                     static_cast<std::streamsize>(count * sizeof(T))));
}

}  // namespace

// Rows are grouped by list; row r of list l lies in [listStart[l], listStart[l + 1]).
struct RecognitionIndex::Impl {
    std::uint64_t slots = 0;
    std::uint32_t fine = 0;             // lists per coarse cluster
    std::vector<std::uint8_t> coarse;   // kCoarse centres
    std::vector<std::uint8_t> centres;  // kCoarse * fine centres: list l's is centres[l]
    std::vector<std::uint32_t> listStart;
    std::vector<std::uint8_t> codes;    // the rows' descriptors
    std::vector<std::uint32_t> owners;  // slot << kFeatureBits | feature number

    std::size_t rows() const { return owners.size(); }
    std::size_t lists() const { return static_cast<std::size_t>(kCoarse) * fine; }
    const std::uint8_t* centre(std::size_t list) const { return centres.data() + list * kBytes; }

    std::size_t listOf(const std::uint8_t* code) const {
        int d = 0;
        const int c = nearest(code, coarse.data(), kCoarse, d);
        const int f =
            nearest(code, centre(static_cast<std::size_t>(c) * fine), static_cast<int>(fine), d);
        return static_cast<std::size_t>(c) * fine + static_cast<std::size_t>(f);
    }

    // Nearest and second nearest rows to `code` in its probed lists: (distance, row) each,
    // row -1 when none.
    void search(const std::uint8_t* code, std::array<std::pair<int, int>, 2>& found) const;
};

void RecognitionIndex::Impl::search(const std::uint8_t* code,
                                    std::array<std::pair<int, int>, 2>& found) const {
    found = {std::pair{kBytes * 8 + 1, -1}, std::pair{kBytes * 8 + 1, -1}};
    // A small index is searched whole: its lists are too short for a few of them to hold the
    // nearest neighbours.
    if (rows() <= kMinScannedRows * 2) {
        scan(code, codes.data(), 0, static_cast<std::uint32_t>(rows()), found);
        return;
    }
    std::array<int, kMaxFine> d{};
    std::array<std::pair<int, int>, kCoarse> near;
    distances(code, coarse.data(), kCoarse, d.data());
    for (int c = 0; c < kCoarse; ++c)
        near[static_cast<std::size_t>(c)] = {d[static_cast<std::size_t>(c)], c};
    std::sort(near.begin(), near.end());
    std::vector<std::pair<int, std::size_t>> leaves;
    std::size_t held = 0;
    for (int p = 0; p < kCoarse && (p < kCoarseProbes || held < kCandidateRows); ++p) {
        const std::size_t first =
            static_cast<std::size_t>(near[static_cast<std::size_t>(p)].second) * fine;
        distances(code, centre(first), static_cast<int>(fine), d.data());
        for (std::size_t l = first; l < first + fine; ++l) {
            leaves.emplace_back(d[l - first], l);
            held += listStart[l + 1] - listStart[l];
        }
    }
    // Only the nearest few lists are ever scanned: a full sort of a large vocabulary's lists
    // would cost more than the scan.
    const auto nearest = std::min(leaves.size(), kMaxLeafProbes);
    std::partial_sort(leaves.begin(), leaves.begin() + static_cast<std::ptrdiff_t>(nearest),
                      leaves.end());
    leaves.resize(nearest);
    std::size_t scanned = 0;
    for (std::size_t p = 0; p < leaves.size() && (p < kLeafProbes || scanned < kMinScannedRows);
         ++p) {
        const std::size_t l = leaves[p].second;
        scan(code, codes.data(), listStart[l], listStart[l + 1], found);
        scanned += listStart[l + 1] - listStart[l];
    }
}

RecognitionIndex::RecognitionIndex() : impl_(std::make_unique<Impl>()) {}

std::size_t RecognitionIndex::featuresPerTarget(std::size_t targets) {
    return std::clamp<std::size_t>(kSmallIndexRows / std::max<std::size_t>(targets, 1),
                                   kFeaturesPerTarget, kMaxFeaturesPerTarget);
}

RecognitionIndex::RecognitionIndex(const std::vector<const FeatureSet*>& features)
    : RecognitionIndex() {
    Impl& impl = *impl_;
    impl.slots = features.size();
    const std::size_t perTarget = featuresPerTarget(features.size());
    std::vector<const std::uint8_t*> rows;
    std::vector<std::uint32_t> owners;
    for (std::size_t slot = 0; slot < features.size(); ++slot) {
        const FeatureSet* f = features[slot];
        const std::size_t keep = std::min<std::size_t>(f ? f->size() : 0, perTarget);
        for (std::size_t i = 0; i < keep; ++i) {
            rows.push_back(f->descriptor(i));
            owners.push_back(static_cast<std::uint32_t>(slot << kFeatureBits | i));
        }
    }
    impl.fine = static_cast<std::uint32_t>(
        std::clamp<std::size_t>(rows.size() / (kCoarse * kListRows), 1, kMaxFine));
    impl.listStart.assign(impl.lists() + 1, 0);
    if (rows.empty())
        return;
    // The same targets give the same vocabulary, and so the same recognitions, on every run.
    std::mt19937_64 random(kTrainingSeed);
    const std::size_t sampleSize = std::min<std::size_t>(
        rows.size(), static_cast<std::size_t>(kCoarse) * impl.fine * kTrainingRowsPerList);
    std::vector<const std::uint8_t*> sample;
    std::sample(rows.begin(), rows.end(), std::back_inserter(sample), sampleSize, random);
    impl.coarse = trainCentres(sample, kCoarse, random);
    // Fewer distinct rows than coarse centres: the missing ones repeat the first.
    while (impl.coarse.size() < static_cast<std::size_t>(kCoarse) * kBytes)
        impl.coarse.insert(impl.coarse.end(), impl.coarse.begin(), impl.coarse.begin() + kBytes);
    std::vector<std::vector<const std::uint8_t*>> byCoarse(kCoarse);
    for (const std::uint8_t* row : sample) {
        int d = 0;
        byCoarse[static_cast<std::size_t>(nearest(row, impl.coarse.data(), kCoarse, d))].push_back(
            row);
    }
    impl.centres.reserve(impl.lists() * kBytes);
    for (int c = 0; c < kCoarse; ++c) {
        auto fine = trainCentres(byCoarse[static_cast<std::size_t>(c)], static_cast<int>(impl.fine),
                                 random);
        if (fine.empty())
            fine.assign(impl.coarse.begin() + c * kBytes, impl.coarse.begin() + (c + 1) * kBytes);
        // A cluster with fewer distinct rows than lists repeats its centres; the repeats stay
        // empty, as every row goes to the first of equally near centres.
        const std::size_t distinct = fine.size() / kBytes;
        for (std::size_t c = distinct; c < impl.fine; ++c) {
            const std::size_t from = (c % distinct) * kBytes;
            for (std::size_t b = 0; b < kBytes; ++b)
                fine.push_back(fine[from + b]);
        }
        impl.centres.insert(impl.centres.end(), fine.begin(), fine.end());
    }
    std::vector<std::uint32_t> listOfRow(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        listOfRow[r] = static_cast<std::uint32_t>(impl.listOf(rows[r]));
        ++impl.listStart[listOfRow[r] + 1];
    }
    for (std::size_t l = 0; l < impl.lists(); ++l)
        impl.listStart[l + 1] += impl.listStart[l];
    impl.codes.resize(rows.size() * kBytes);
    impl.owners.resize(rows.size());
    std::vector<std::uint32_t> next(impl.listStart.begin(), impl.listStart.end() - 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::uint32_t at = next[listOfRow[r]]++;
        std::memcpy(impl.codes.data() + static_cast<std::size_t>(at) * kBytes, rows[r], kBytes);
        impl.owners[at] = owners[r];
    }
}

RecognitionIndex::~RecognitionIndex() = default;

std::size_t RecognitionIndex::slots() const {
    return static_cast<std::size_t>(impl_->slots);
}

std::size_t RecognitionIndex::rows() const {
    return impl_->rows();
}

bool RecognitionIndex::save(const std::filesystem::path& file) const {
    auto temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        const std::array<std::uint64_t, 3> header{impl_->slots, impl_->fine, impl_->rows()};
        out.write(kMagic, sizeof kMagic);
        out.write(reinterpret_cast<const char*>(header.data()), sizeof header);
        writeAll(out, impl_->coarse);
        writeAll(out, impl_->centres);
        writeAll(out, impl_->listStart);
        writeAll(out, impl_->codes);
        writeAll(out, impl_->owners);
        if (!out.flush())
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    return !ec;
}

std::unique_ptr<RecognitionIndex> RecognitionIndex::load(const std::filesystem::path& file,
                                                         std::size_t slots) {
    std::ifstream in(file, std::ios::binary);
    char magic[8];
    std::array<std::uint64_t, 3> header{};
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        !in.read(reinterpret_cast<char*>(header.data()), sizeof header) || header[0] != slots ||
        header[1] < 1 || header[1] > kMaxFine || header[2] > slots * featuresPerTarget(slots)) {
        return nullptr;
    }
    std::unique_ptr<RecognitionIndex> index(new RecognitionIndex());
    Impl& impl = *index->impl_;
    impl.slots = header[0];
    impl.fine = static_cast<std::uint32_t>(header[1]);
    const std::uint64_t rows = header[2];
    const std::uint64_t centreBytes = rows == 0 ? 0 : impl.lists() * kBytes;
    if (!readAll(in, impl.coarse, rows == 0 ? 0 : kCoarse * kBytes) ||
        !readAll(in, impl.centres, centreBytes) || !readAll(in, impl.listStart, impl.lists() + 1) ||
        !readAll(in, impl.codes, rows * kBytes) || !readAll(in, impl.owners, rows) ||
        in.peek() != std::char_traits<char>::eof()) {
        return nullptr;
    }
    // Lists that cover the rows in order, and owners within the targets: anything else is a
    // damaged file, which would read past the rows.
    if (impl.listStart.front() != 0 || impl.listStart.back() != rows ||
        !std::is_sorted(impl.listStart.begin(), impl.listStart.end())) {
        return nullptr;
    }
    for (const std::uint32_t owner : impl.owners) {
        if ((owner >> kFeatureBits) >= slots || (owner & kFeatureMask) >= featuresPerTarget(slots))
            return nullptr;
    }
    return index;
}

std::vector<TargetIndex::Candidate> RecognitionIndex::candidates(const FeatureSet& frame,
                                                                 int minVotes,
                                                                 int maxCandidates) const {
    std::vector<TargetIndex::Candidate> out;
    if (impl_->rows() == 0 || frame.size() == 0)
        return out;
    // Per slot that won a frame feature: (distance, frame feature, target feature).
    std::vector<std::pair<std::size_t, std::array<int, 3>>> won;
    std::array<std::pair<int, int>, 2> found;
    for (std::size_t r = 0; r < frame.size(); ++r) {
        impl_->search(frame.descriptor(r), found);
        const auto [d1, best] = found[0];
        const auto [d2, second] = found[1];
        if (best < 0 || d1 > kMaxDistance)
            continue;
        const std::uint32_t owner = impl_->owners[static_cast<std::size_t>(best)];
        const std::size_t slot = owner >> kFeatureBits;
        const bool distinct =
            second >= 0 && d2 > 0 &&
            (impl_->owners[static_cast<std::size_t>(second)] >> kFeatureBits) != slot;
        if (distinct && static_cast<float>(d1) >= kRatio * static_cast<float>(d2))
            continue;
        won.push_back({slot, {d1, static_cast<int>(r), static_cast<int>(owner & kFeatureMask)}});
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
