/*
 * Keeps extracted feature sets on disk, one binary file per 64-bit key. A key from `contentHash`
 * becomes a file name, under which `store` writes and `load` looks. Both follow one layout: the
 * magic bytes, a 32-bit count, that many keypoint records, then the descriptors. A missing or
 * malformed file gives an empty result, and a failed write gives false, so the cache reports
 * trouble without throwing for it.
 */
#include "platform/vision/feature_cache.h"

#include <cstring>
#include <fstream>
#include <system_error>

#include "engine/core/log.h"

namespace korvel {

namespace {

// `load` refuses a file that starts with other bytes. A change to the layout needs a change here
// too, or files in the former layout could be read as the new one.
constexpr char kMagic[8] = {'K', 'V', 'F', 'E', 'A', 'T', '0', '1'};
// Bounds a cache file may claim before anything is allocated for it.
constexpr std::uint32_t kMaxFeatures = 100000;

// Copied to and from disk as raw memory, so the order and types of the fields are the file format,
// in the byte order of the machine.
struct StoredKeypoint {
    float x, y, size, angle, response;
    std::int32_t octave;
};

}  // namespace

std::uint64_t FeatureCache::contentHash(std::span<const std::uint8_t> bytes, std::string_view tag) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    for (char c : tag)
        mix(static_cast<std::uint8_t>(c));
    // Ends the tag. Without this zero, tag "ab" with bytes "c" would feed the same sequence as tag
    // "a" with bytes "bc" and share its file.
    mix(0);
    for (std::uint8_t b : bytes)
        mix(b);
    return h;
}

std::filesystem::path FeatureCache::fileFor(std::uint64_t hash) const {
    char name[32];
    // Zero-padded to 16 hex digits: hash 255 gives 00000000000000ff.feat, 21 characters and a
    // terminator, within the 32 of the buffer.
    std::snprintf(name, sizeof name, "%016llx.feat", static_cast<unsigned long long>(hash));
    return folder_ / name;
}

std::optional<FeatureSet> FeatureCache::load(std::uint64_t hash) const {
    std::ifstream in(fileFor(hash), std::ios::binary);
    // A file that cannot be opened is an ordinary miss, hence no warning.
    if (!in)
        return std::nullopt;
    char magic[8];
    std::uint32_t count = 0;
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        !in.read(reinterpret_cast<char*>(&count), sizeof count) || count > kMaxFeatures) {
        log::warning("Feature cache file " + fileFor(hash).string() + " is corrupt, ignored");
        return std::nullopt;
    }
    std::vector<StoredKeypoint> stored(count);
    FeatureSet features;
    features.descriptors.resize(static_cast<std::size_t>(count) * FeatureSet::kDescriptorBytes);
    // The length must match the count exactly: a short read fails, and so does a byte left over
    // after the descriptors.
    if (!in.read(reinterpret_cast<char*>(stored.data()),
                 static_cast<std::streamsize>(stored.size() * sizeof(StoredKeypoint))) ||
        !in.read(reinterpret_cast<char*>(features.descriptors.data()),
                 static_cast<std::streamsize>(features.descriptors.size())) ||
        in.peek() != std::char_traits<char>::eof()) {
        log::warning("Feature cache file " + fileFor(hash).string() + " is truncated, ignored");
        return std::nullopt;
    }
    features.keypoints.reserve(count);
    for (const auto& k : stored)
        features.keypoints.push_back({k.x, k.y, k.size, k.angle, k.response, k.octave});
    return features;
}

bool FeatureCache::store(std::uint64_t hash, const FeatureSet& features) const {
    std::error_code ec;
    // The error code is not looked at: a folder that could not be made shows up as a failed open
    // just below.
    std::filesystem::create_directories(folder_, ec);
    const auto file = fileFor(hash);
    auto temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            log::warning("Feature cache folder " + folder_.string() +
                         " is not writable: features will be extracted at each start");
            return false;
        }
        // `load` derives the sizes of both arrays from this one number, so the descriptors must
        // hold `kDescriptorBytes` for each keypoint.
        const auto count = static_cast<std::uint32_t>(features.size());
        out.write(kMagic, sizeof kMagic);
        out.write(reinterpret_cast<const char*>(&count), sizeof count);
        for (const auto& k : features.keypoints) {
            const StoredKeypoint s{k.x, k.y, k.size, k.angle, k.response, k.octave};
            out.write(reinterpret_cast<const char*>(&s), sizeof s);
        }
        out.write(reinterpret_cast<const char*>(features.descriptors.data()),
                  static_cast<std::streamsize>(features.descriptors.size()));
        // Writes are buffered, so a full disk may only show here. The stream is closed before the
        // removal because Windows does not delete a file open this way.
        if (!out.flush()) {
            log::warning("Feature cache file " + temporary.string() + " could not be written");
            out.close();
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    // Comes after the inner block, whose end closes the stream. The rename replaces a file already
    // stored under this hash.
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        log::warning("Feature cache file " + file.string() +
                     " could not be renamed: " + ec.message());
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace korvel
