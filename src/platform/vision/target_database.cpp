/*
 * Builds the list of recognisable targets from a folder's targets.json. load() validates the
 * entries and passes them to loadEntry(), which reads and checks the picture, then takes the
 * features from the cache or has add() extract them and stores the result. Pictures are scaled to
 * a reference size for the features and to a smaller one for alignment. A bad entry is logged
 * through addError() and skipped, so callers get a database that may be empty and find the reasons
 * in errors().
 */
#include "platform/vision/target_database.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/core/log.h"
#include "platform/vision/feature_cache.h"
#include "platform/vision/feature_extractor.h"
#include "platform/vision/picture_header.h"

namespace korvel {

namespace {

constexpr std::uintmax_t kMaxPictureBytes = std::uintmax_t{64} << 20;
constexpr int kMaxPictureSide = 8192;
// The features are taken at the reference size and at half of it: a shorter side below this
// leaves the half picture too small for a feature pyramid, and no usable outline to verify.
constexpr int kMinReferenceSide = 32;
// Changing the extraction changes this tag, so older cache files are not reused.
constexpr std::string_view kFeatureTag = "orb-harris-640-700+350-fast12-v1";

// Works on the path's parts: a ".." anywhere refuses it, so "a/../b.png" fails as well although it
// stays in the folder.
bool safeRelative(const std::filesystem::path& p) {
    if (p.empty() || p.is_absolute() || p.has_root_name())
        return false;
    for (const auto& part : p) {
        if (part == "..")
            return false;
    }
    return true;
}

GrayImage fromMat(const cv::Mat& gray) {
    GrayImage out;
    out.width = gray.cols;
    out.height = gray.rows;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    // The destination already has the right size and type, so copyTo fills out.pixels instead of
    // allocating. Rows end up packed without padding, which asMat() relies on.
    gray.copyTo(cv::Mat(out.height, out.width, CV_8UC1, out.pixels.data()));
    return out;
}

cv::Mat asMat(const GrayImage& image) {
    return cv::Mat(image.height, image.width, CV_8UC1,
                   const_cast<std::uint8_t*>(image.pixels.data()));
}

}  // namespace

// Scales both ways, so that feature coordinates share one range whatever the picture's size:
// 1280x960 becomes 640x480 and 320x200 becomes 640x400. The picture must not be empty, as its
// longer side is the divisor.
GrayImage TargetDatabase::referencePicture(const GrayImage& picture) {
    const double scale =
        static_cast<double>(kReferenceSide) / std::max(picture.width, picture.height);
    const int w = std::max(1, static_cast<int>(std::lround(picture.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(picture.height * scale)));
    cv::Mat resized;
    cv::resize(asMat(picture), resized, cv::Size(w, h), 0, 0,
               scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    return fromMat(resized);
}

GrayImage TargetDatabase::alignmentPicture(const GrayImage& reference) {
    const double scale =
        static_cast<double>(kAlignmentSide) / std::max(reference.width, reference.height);
    // Enlarging would add no detail, so a small picture is returned as it is; 640x480 becomes
    // 160x120.
    if (scale >= 1.0)
        return reference;
    const int w = std::max(1, static_cast<int>(std::lround(reference.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(reference.height * scale)));
    cv::Mat resized;
    cv::resize(asMat(reference), resized, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    return fromMat(resized);
}

FeatureSet TargetDatabase::extractTargetFeatures(const GrayImage& reference) {
    FeatureSet all = FeatureExtractor({700, 12}).extract(reference);
    cv::Mat half;
    cv::resize(asMat(reference), half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    const FeatureSet small = FeatureExtractor({350, 12}).extract(fromMat(half));
    for (std::size_t i = 0; i < small.size(); ++i) {
        Keypoint k = small.keypoints[i];
        // Pixel i of the half picture covers pixels 2i and 2i + 1 of the reference, whose middle
        // is 2i + 0.5: x = 10 becomes 20.5.
        k.x = k.x * 2.0f + 0.5f;
        k.y = k.y * 2.0f + 0.5f;
        k.size *= 2.0f;
        all.keypoints.push_back(k);
    }
    // Appended in the same order as the keypoints, so that positions in the two lists keep
    // agreeing.
    all.descriptors.insert(all.descriptors.end(), small.descriptors.begin(),
                           small.descriptors.end());
    return all;
}

// Replacing in place leaves the indices of the targets as they were. The target is stored as
// given, without the checks of add().
void TargetDatabase::addPrepared(Target target) {
    const int existing = indexOf(target.record.id);
    if (existing >= 0) {
        targets_[static_cast<std::size_t>(existing)] = std::move(target);
    } else {
        targets_.push_back(std::move(target));
    }
}

void TargetDatabase::addError(std::string message) {
    log::error(message);
    errors_.push_back(std::move(message));
}

// Points into targets_, so adding a target can leave the pointer dangling.
const Target* TargetDatabase::find(const std::string& id) const {
    const int i = indexOf(id);
    return i < 0 ? nullptr : &targets_[static_cast<std::size_t>(i)];
}

int TargetDatabase::indexOf(const std::string& id) const {
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        if (targets_[i].record.id == id)
            return static_cast<int>(i);
    }
    return -1;
}

bool TargetDatabase::usable(const TargetRecord& record, int width, int height) {
    if (width <= 0 || height <= 0) {
        addError("Target " + record.id + ": empty picture");
        return false;
    }
    // !(x > 0.0) also refuses NaN, and isfinite refuses infinity.
    if (!(record.width > 0.0) || !(record.height > 0.0) || !std::isfinite(record.width) ||
        !std::isfinite(record.height)) {
        addError("Target " + record.id + ": width and height must be positive");
        return false;
    }
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        addError("Target " + record.id + ": picture is " + std::to_string(width) + "x" +
                 std::to_string(height) + ", more than 8192 pixels a side");
        return false;
    }
    const long long shorter = std::min(width, height);
    const long long longer = std::max(width, height);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (shorter < kMinReferenceSide) {
        addError("Target " + record.id + ": picture " + size +
                 " is too small to be recognised (at least " + std::to_string(kMinReferenceSide) +
                 " pixels a side needed)");
        return false;
    }
    // The aspect limit of 1/20, multiplied out to stay in integers: with a longer side of 2000,
    // 100 passes (64000 < 64000 is false) and 99 is refused. At the limit, scaling the longer side
    // to 640 leaves 32 for the shorter.
    if (shorter * kReferenceSide < kMinReferenceSide * longer) {
        addError("Target " + record.id + ": picture " + size +
                 " is too narrow to be recognised (its shorter side must be at least 1/" +
                 std::to_string(kReferenceSide / kMinReferenceSide) + " of its longer one)");
        return false;
    }
    return true;
}

bool TargetDatabase::add(TargetRecord record, const GrayImage& picture) {
    // std::max turns a negative side into 0 before the cast, which would make it a huge number;
    // usable() then refuses the picture.
    if (picture.pixels.size() < static_cast<std::size_t>(std::max(picture.width, 0)) *
                                    static_cast<std::size_t>(std::max(picture.height, 0))) {
        addError("Target " + record.id + ": picture buffer shorter than its size");
        return false;
    }
    if (!usable(record, picture.empty() ? 0 : picture.width, picture.height))
        return false;
    Target target;
    try {
        const GrayImage reference = referencePicture(picture);
        target.referenceWidth = reference.width;
        target.referenceHeight = reference.height;
        target.features = extractTargetFeatures(reference);
        target.picture = alignmentPicture(reference);
    } catch (const cv::Exception& e) {
        addError("Target " + record.id + ": picture could not be processed: " + e.what());
        return false;
    }
    // Moved after the steps above because their messages need record.id; from here on the id is in
    // target.record.
    target.record = std::move(record);
    if (target.features.size() < 30) {
        addError("Target " + target.record.id +
                 ": picture has too little texture to be recognised");
        return false;
    }
    targets_.push_back(std::move(target));
    return true;
}

// The checks go from cheap to costly: file size before reading, the size declared in the header
// before decoding, and the decoded picture last.
bool TargetDatabase::loadEntry(const TargetRecord& record, const std::filesystem::path& folder,
                               const FeatureCache& cache) {
    const std::filesystem::path file = folder / record.picture;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    if (ec) {
        addError("Target " + record.id + ": picture " + file.string() + " is missing");
        return false;
    }
    if (bytes > kMaxPictureBytes) {
        addError("Target " + record.id + ": picture " + file.string() + " is too large");
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    // A small compressed file can unfold into a huge picture, so the declared size is checked
    // before imdecode allocates it. Where no size is found, the check after decoding decides.
    if (const auto size = declaredPictureSize(data);
        size && (size->width > kMaxPictureSide || size->height > kMaxPictureSide)) {
        addError("Target " + record.id + ": picture " + file.string() + " is " +
                 std::to_string(size->width) + "x" + std::to_string(size->height) +
                 ", more than 8192 pixels a side");
        return false;
    }
    cv::Mat gray;
    try {
        gray = cv::imdecode(data, cv::IMREAD_GRAYSCALE);
    } catch (const cv::Exception&) {
        gray.release();
    }
    if (gray.empty() || gray.cols > kMaxPictureSide || gray.rows > kMaxPictureSide) {
        addError("Target " + record.id + ": picture " + file.string() +
                 " is not a readable PNG or JPEG of at most 8192 pixels a side");
        return false;
    }
    if (!usable(record, gray.cols, gray.rows))
        return false;
    const GrayImage picture = fromMat(gray);
    // The key is made from the file's bytes and the extraction tag but not the printed size, so
    // editing width or height in targets.json still finds the cached features.
    const std::uint64_t hash = FeatureCache::contentHash(data, kFeatureTag);
    // The cache holds features alone, so both scaled pictures are made again. The texture check is
    // not repeated: features are stored below after add() has accepted them.
    if (auto cached = cache.load(hash)) {
        try {
            const GrayImage reference = referencePicture(picture);
            targets_.push_back({record, reference.width, reference.height, std::move(*cached),
                                alignmentPicture(reference)});
        } catch (const cv::Exception& e) {
            addError("Target " + record.id + ": picture could not be processed: " + e.what());
            return false;
        }
        return true;
    }
    if (!add(record, picture))
        return false;
    cache.store(hash, targets_.back().features);
    return true;
}

TargetDatabase TargetDatabase::load(const std::filesystem::path& folderOrContent) {
    TargetDatabase db;
    std::filesystem::path folder = folderOrContent;
    std::error_code ec;
    // The folder itself wins over its targets subfolder when both hold a list.
    if (!std::filesystem::exists(folder / "targets.json", ec) &&
        std::filesystem::exists(folder / "targets" / "targets.json", ec)) {
        folder /= "targets";
    }
    const auto listFile = folder / "targets.json";
    std::ifstream in(listFile);
    if (!in) {
        db.addError("No target list " + listFile.string());
        return db;
    }
    const auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("targets") ||
        !json["targets"].is_array()) {
        db.addError("Target list " + listFile.string() + " is not {\"targets\":[...]}");
        return db;
    }
    const FeatureCache cache(folder / ".features");
    std::set<std::string> seen;
    std::size_t position = 0;
    for (const auto& entry : json["targets"]) {
        // Counted before the checks, so messages give the entry's place in the list, from 1,
        // skipped ones included.
        ++position;
        const std::string where = listFile.string() + " entry " + std::to_string(position);
        if (!entry.is_object()) {
            db.addError(where + " is not an object");
            continue;
        }
        TargetRecord record;
        try {
            // at() and get() throw on a missing key or a wrong type, which drops this entry alone;
            // a missing name falls back to the id.
            record.id = entry.at("id").get<std::string>();
            record.name = entry.value("name", record.id);
            record.picture = entry.at("picture").get<std::string>();
            record.width = entry.at("width").get<double>();
            record.height = entry.at("height").get<double>();
        } catch (const nlohmann::json::exception&) {
            db.addError(where +
                        " needs text \"id\" and \"picture\" and numbers \"width\", \"height\"");
            continue;
        }
        if (record.id.empty() || !safeRelative(record.picture)) {
            db.addError(where + ": empty id or picture outside the target folder");
            continue;
        }
        // The first entry with an id claims it, even if its picture then fails to load; a later
        // one is not tried in its place.
        if (!seen.insert(record.id).second) {
            db.addError(where + ": duplicate target id " + record.id);
            continue;
        }
        db.loadEntry(record, folder, cache);
    }
    if (db.empty()) {
        db.addError("Target database " + listFile.string() + " has no usable target");
    } else {
        log::info("Target database " + listFile.string() + ": " +
                  std::to_string(db.targets().size()) + " targets");
    }
    return db;
}

}  // namespace korvel
