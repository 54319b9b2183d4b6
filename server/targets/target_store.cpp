/*
 * Keeps target records in an SQLite table and their features in files named by a content hash.
 * Adding a picture checks the record, the declared size and the shape, reuses or extracts the
 * features, writes their file and inserts the row last. Inserting and removing a row each raise
 * the generation counter in the same transaction. Bad input comes back as a text, while database
 * failures are thrown. One non-recursive mutex guards the connection, so a method holding it must
 * not call another that takes it.
 */
#include "targets/target_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>

#include <opencv2/imgcodecs.hpp>

#include "platform/vision/picture_header.h"
#include "platform/vision/target_database.h"

namespace korvel::server {
namespace {

// Bounds the decoded picture: 8192 x 8192 grey pixels are 64 MiB.
constexpr int kMaxPictureSide = 8192;
constexpr std::size_t kMaxNameLength = 128;
constexpr std::size_t kMaxMetadataLength = 4096;
// Changing the extraction changes this tag, so that features of another extraction are never
// taken for these.
constexpr std::string_view kFeatureTag = "server-orb-640-700+350-scale-turns-1200-v2";

// Ids and application names travel in URLs and file names: a plain, short set of characters.
bool plainName(const std::string& text) {
    // The dot names at the end pass the character test but mean folders in a path, so they are
    // excluded by themselves.
    return !text.empty() && text.size() <= kMaxNameLength &&
           std::all_of(text.begin(), text.end(),
                       [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
                       }) &&
           text != "." && text != "..";
}

std::string checkRecord(const TargetStore::NewTarget& t) {
    if (!plainName(t.app))
        return "the application name must be 1 to 128 letters, digits, '-', '_' or '.'";
    if (!plainName(t.id))
        return "the target id must be 1 to 128 letters, digits, '-', '_' or '.'";
    if (t.name.size() > 1024)
        return "the name is longer than 1024 bytes";
    if (t.metadata.size() > kMaxMetadataLength)
        return "the metadata is longer than 4096 bytes";
    // Written as !(x > 0) because a NaN fails every comparison: x <= 0 would let it through.
    // Infinity is positive and needs the finite test.
    if (!(t.width > 0.0) || !(t.height > 0.0) || !std::isfinite(t.width) ||
        !std::isfinite(t.height)) {
        return "the printed width and height must be positive numbers of metres";
    }
    return {};
}

// The order features are stored in: by turns from each scale, strongest first within a scale,
// so that an index taking a target's first features holds some of every scale. A target seen
// smaller than its reference picture is matched only by its coarser features, and the strongest
// of all are mostly fine ones.
FeatureSet indexOrder(const FeatureSet& features, std::size_t keep) {
    std::map<int, std::vector<std::size_t>> byScale;
    for (std::size_t i = 0; i < features.size(); ++i) {
        // Half-octave buckets: size 32 gives log2 5 and bucket 10, 45 gives bucket 11, 64 gives
        // 12. The floor of 1 keeps the logarithm from going negative, or to minus infinity for a
        // size of 0.
        const float size = std::max(features.keypoints[i].size, 1.0f);
        byScale[static_cast<int>(std::lround(std::log2(size) * 2.0))].push_back(i);
    }
    for (auto& [scale, members] : byScale) {
        // Stable, so that features of equal response keep their extraction order and the same
        // picture gives the same result.
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            return features.keypoints[a].response > features.keypoints[b].response;
        });
    }
    std::vector<std::size_t> order;
    // Each turn takes the next strongest member of every bucket that still has one, smallest sizes
    // first. Buckets A, B and C with 3, 1 and 2 members give A0 B0 C0 A1 C1 A2; with keep at 4 the
    // order ends after A1, in the middle of a turn, which is why the inner test repeats the limit.
    // While features remain unplaced some bucket is longer than the turn, so the loop ends.
    for (std::size_t turn = 0; order.size() < std::min(keep, features.size()); ++turn) {
        for (const auto& [scale, members] : byScale) {
            if (turn < members.size() && order.size() < keep)
                order.push_back(members[turn]);
        }
    }
    // Keypoints and descriptors are parallel: entry i of one belongs to the i-th block of
    // kDescriptorBytes in the other, so both are copied in the same order.
    FeatureSet out;
    out.keypoints.reserve(order.size());
    out.descriptors.reserve(order.size() * FeatureSet::kDescriptorBytes);
    for (const std::size_t i : order) {
        out.keypoints.push_back(features.keypoints[i]);
        const std::uint8_t* d = features.descriptor(i);
        out.descriptors.insert(out.descriptors.end(), d, d + FeatureSet::kDescriptorBytes);
    }
    return out;
}

// Owns a prepared statement and finalises it at the end of its scope, also when an exception
// passes. Bound parameters count from 1, result columns from 0.
struct Statement {
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw TargetStoreError(std::string("target store: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void bind(int i, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so the string need not live until
        // the step.
        sqlite3_bind_text(statement, i, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    // A plain int would be ambiguous between this overload and the 64-bit one, so callers convert
    // it explicitly.
    void bind(int i, double value) { sqlite3_bind_double(statement, i, value); }
    void bind(int i, std::int64_t value) { sqlite3_bind_int64(statement, i, value); }
    std::string text(int i) const {
        const auto* p = sqlite3_column_text(statement, i);
        // The byte count keeps text with embedded zero bytes whole. A NULL column becomes an empty
        // text.
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, i)))
                 : std::string();
    }
    sqlite3_stmt* statement = nullptr;
};

}  // namespace

TargetStore::Extracted TargetStore::extract(const GrayImage& picture) {
    // The stored width and height are those of the scaled reference picture, the one the features
    // are extracted from, and not those of the picture passed in.
    const GrayImage reference = TargetDatabase::referencePicture(picture);
    return {reference.width, reference.height,
            indexOrder(TargetDatabase::extractTargetFeatures(reference), kMaxFeatures)};
}

TargetStore::TargetStore(const std::filesystem::path& folder)
    : folder_(folder), features_(folder / "features") {
    std::error_code ec;
    std::filesystem::create_directories(folder_ / "features", ec);
    if (ec)
        throw TargetStoreError("cannot create the target data folder " + folder_.string() + ": " +
                               ec.message());
    const auto file = (folder_ / "targets.db").string();
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed.
        // The message is copied first, since closing frees it.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw TargetStoreError("cannot open the target store " + file + ": " + message);
    }
    // Set before the first statement, so that a lock held by another process is waited for up to
    // 10 seconds instead of failing at once.
    sqlite3_busy_timeout(db_, 10000);
    execute("PRAGMA journal_mode=WAL");
    // In WAL mode a crash of the program loses nothing committed; only a power cut may lose
    // the last additions, which the command line can make again.
    execute("PRAGMA synchronous=NORMAL");
    execute(
        "CREATE TABLE IF NOT EXISTS targets (app TEXT NOT NULL, id TEXT NOT NULL, name TEXT NOT "
        "NULL, metadata TEXT NOT NULL, width REAL NOT NULL, height REAL NOT NULL, ref_width "
        "INTEGER NOT NULL, ref_height INTEGER NOT NULL, features_hash INTEGER NOT NULL, "
        "feature_count INTEGER NOT NULL, PRIMARY KEY (app, id))");
    execute("CREATE TABLE IF NOT EXISTS store (key TEXT PRIMARY KEY, value INTEGER NOT NULL)");
    // Seeds the counter only in a new store; reopening an old one keeps its count.
    execute("INSERT OR IGNORE INTO store (key, value) VALUES ('generation', 0)");
}

TargetStore::~TargetStore() {
    sqlite3_close(db_);
}

void TargetStore::execute(const char* sql) const {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw TargetStoreError("target store: " + message);
    }
}

std::string TargetStore::add(const NewTarget& target, std::span<const std::uint8_t> picture) {
    if (auto error = checkRecord(target); !error.empty())
        return error;
    // Spares a duplicate the decoding and extraction. The lock is not held in between, so another
    // process or thread may still add the same id; the insert settles that case.
    if (contains(target.app, target.id))
        return "target " + target.id + " already exists in application " + target.app;
    // The size is read from the header before decoding, so a small file that declares a huge
    // picture is refused before its pixels are allocated.
    const auto size = declaredPictureSize(picture);
    if (!size)
        return "the picture is not a PNG or JPEG file";
    if (size->width <= 0 || size->height <= 0 || size->width > kMaxPictureSide ||
        size->height > kMaxPictureSide) {
        return "the picture is " + std::to_string(size->width) + "x" +
               std::to_string(size->height) + ", it must be 1 to 8192 pixels a side";
    }
    // The matrix only wraps the caller's bytes without copying them. The cast is needed because
    // cv::Mat takes no const data, and decoding just reads it.
    const cv::Mat encoded(1, static_cast<int>(picture.size()), CV_8U,
                          const_cast<std::uint8_t*>(picture.data()));
    const cv::Mat decoded = cv::imdecode(encoded, cv::IMREAD_GRAYSCALE);
    if (decoded.empty())
        return "the picture cannot be decoded";
    GrayImage gray;
    gray.width = decoded.cols;
    gray.height = decoded.rows;
    gray.pixels.resize(static_cast<std::size_t>(gray.width) * gray.height);
    // The destination has the size and type of the source, so copyTo writes straight into the
    // pixel vector instead of allocating. It also drops any padding between rows.
    decoded.copyTo(cv::Mat(gray.height, gray.width, CV_8UC1, gray.pixels.data()));
    // In whole numbers, this asks whether the shorter side falls below 32 pixels once the longer
    // is scaled to kReferenceSide. Were that 640, a 1000x40 picture would be refused (25600 <
    // 32000) and a 1000x50 one would pass (32000 against 32000).
    if (std::min(gray.width, gray.height) * TargetDatabase::kReferenceSide <
        32 * std::max(gray.width, gray.height)) {
        return "the picture is too narrow to be recognised";
    }
    const GrayImage reference = TargetDatabase::referencePicture(gray);
    // Hashes the encoded file, not its pixels: the same file under another id or application
    // reuses the stored features, while the same picture saved again differently is extracted
    // anew.
    const std::uint64_t hash = FeatureCache::contentHash(picture, kFeatureTag);
    auto features = features_.load(hash);
    if (!features) {
        features = extract(gray).features;
        // Too small a set is not written, so a refused picture leaves no features file behind. The
        // test below covers loaded sets too.
        if (static_cast<int>(features->size()) >= kMinFeatures && !features_.store(hash, *features))
            return "the features cannot be written to " + features_.fileFor(hash).string();
    }
    if (static_cast<int>(features->size()) < kMinFeatures) {
        return "the picture has " + std::to_string(features->size()) + " features, at least " +
               std::to_string(kMinFeatures) +
               " are needed to recognise it (a plainer picture cannot be told apart)";
    }
    // The row comes after the features file, so that no reader finds a target whose features are
    // not yet stored.
    return insert(target, reference.width, reference.height, hash,
                  static_cast<int>(features->size()));
}

std::string TargetStore::addWithFeatures(const NewTarget& target, int referenceWidth,
                                         int referenceHeight, const FeatureSet& features) {
    if (auto error = checkRecord(target); !error.empty())
        return error;
    if (static_cast<int>(features.size()) < kMinFeatures)
        return "fewer than " + std::to_string(kMinFeatures) + " features";
    // With no picture to hash, the descriptors give the file its name. The features are stored in
    // the order given, without the reordering that extraction applies.
    const std::uint64_t hash = FeatureCache::contentHash(features.descriptors, kFeatureTag);
    if (!features_.load(hash) && !features_.store(hash, features))
        return "the features cannot be written to " + features_.fileFor(hash).string();
    return insert(target, referenceWidth, referenceHeight, hash, static_cast<int>(features.size()));
}

std::string TargetStore::insert(const NewTarget& target, int referenceWidth, int referenceHeight,
                                std::uint64_t hash, int featureCount) {
    std::lock_guard lock(mutex_);
    // Takes the write lock at once. It stands outside the try because a failed BEGIN leaves no
    // transaction to roll back.
    execute("BEGIN IMMEDIATE");
    try {
        Statement s(db_,
                    "INSERT OR IGNORE INTO targets (app, id, name, metadata, width, height, "
                    "ref_width, ref_height, features_hash, feature_count) VALUES "
                    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, target.app);
        s.bind(2, target.id);
        s.bind(3, target.name.empty() ? target.id : target.name);
        s.bind(4, target.metadata);
        s.bind(5, target.width);
        s.bind(6, target.height);
        s.bind(7, std::int64_t{referenceWidth});
        s.bind(8, std::int64_t{referenceHeight});
        // SQLite integers are signed, so the hash keeps its bits but may read as negative: all
        // ones is stored as -1. Reading casts it back.
        s.bind(9, static_cast<std::int64_t>(hash));
        s.bind(10, std::int64_t{featureCount});
        if (sqlite3_step(s.statement) != SQLITE_DONE)
            throw TargetStoreError(std::string("target store: ") + sqlite3_errmsg(db_));
        // No changed row means the (app, id) key was already there and the insert was ignored.
        // Rolling back here leaves the generation as it was, so servers do not reload for nothing.
        if (sqlite3_changes(db_) == 0) {
            execute("ROLLBACK");
            return "target " + target.id + " already exists in application " + target.app;
        }
        execute("UPDATE store SET value = value + 1 WHERE key = 'generation'");
        execute("COMMIT");
    } catch (...) {
        // Called directly and its result ignored, since execute could throw and replace the
        // exception being passed on.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return {};
}

bool TargetStore::remove(const std::string& app, const std::string& id) {
    std::lock_guard lock(mutex_);
    // The mutex keeps this process's other threads out of the transaction, and IMMEDIATE keeps
    // other writers out between the read of the hash and the deletion.
    execute("BEGIN IMMEDIATE");
    try {
        std::optional<std::int64_t> hash;
        {
            // The inner scope finalises this query, stepped only to its first row, before the
            // transaction ends.
            Statement s(db_, "SELECT features_hash FROM targets WHERE app = ? AND id = ?");
            s.bind(1, app);
            s.bind(2, id);
            if (sqlite3_step(s.statement) == SQLITE_ROW)
                hash = sqlite3_column_int64(s.statement, 0);
        }
        if (!hash) {
            execute("ROLLBACK");
            return false;
        }
        Statement d(db_, "DELETE FROM targets WHERE app = ? AND id = ?");
        d.bind(1, app);
        d.bind(2, id);
        sqlite3_step(d.statement);
        bool shared = false;
        {
            // Runs after the deletion and over all applications, so a hit means another target
            // still needs the file. If two applications hold the same picture, removing one target
            // keeps the features and removing the second deletes them.
            Statement s(db_, "SELECT 1 FROM targets WHERE features_hash = ? LIMIT 1");
            s.bind(1, *hash);
            shared = sqlite3_step(s.statement) == SQLITE_ROW;
        }
        execute("UPDATE store SET value = value + 1 WHERE key = 'generation'");
        execute("COMMIT");
        // Features no other target uses go with the target; a server still verifying with
        // them has them open or in memory.
        if (!shared) {
            // Deleted only after the commit, as a rollback could not bring the file back. A
            // failure here is ignored: the target is already gone from the database.
            std::error_code ec;
            std::filesystem::remove(features_.fileFor(static_cast<std::uint64_t>(*hash)), ec);
        }
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return true;
}

bool TargetStore::contains(const std::string& app, const std::string& id) const {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT 1 FROM targets WHERE app = ? AND id = ?");
    s.bind(1, app);
    s.bind(2, id);
    return sqlite3_step(s.statement) == SQLITE_ROW;
}

std::vector<StoredTarget> TargetStore::select(const char* sql, const std::string* app) const {
    std::lock_guard lock(mutex_);
    Statement s(db_, sql);
    if (app)
        s.bind(1, *app);
    std::vector<StoredTarget> out;
    int step = 0;
    while ((step = sqlite3_step(s.statement)) == SQLITE_ROW) {
        StoredTarget t;
        // Columns are read by position, so the SQL passed in must name these ten in this order.
        t.app = s.text(0);
        t.id = s.text(1);
        t.name = s.text(2);
        t.metadata = s.text(3);
        t.width = sqlite3_column_double(s.statement, 4);
        t.height = sqlite3_column_double(s.statement, 5);
        t.referenceWidth = sqlite3_column_int(s.statement, 6);
        t.referenceHeight = sqlite3_column_int(s.statement, 7);
        t.featuresHash = static_cast<std::uint64_t>(sqlite3_column_int64(s.statement, 8));
        t.featureCount = sqlite3_column_int(s.statement, 9);
        out.push_back(std::move(t));
    }
    // The loop also ends on an error, so anything but SQLITE_DONE means a partial list, which is
    // thrown away instead of returned.
    if (step != SQLITE_DONE)
        throw TargetStoreError(std::string("target store: ") + sqlite3_errmsg(db_));
    return out;
}

std::vector<StoredTarget> TargetStore::list(const std::string& app) const {
    return select(
        "SELECT app, id, name, metadata, width, height, ref_width, ref_height, features_hash, "
        "feature_count FROM targets WHERE app = ? ORDER BY id",
        &app);
}

std::vector<StoredTarget> TargetStore::all() const {
    return select(
        "SELECT app, id, name, metadata, width, height, ref_width, ref_height, features_hash, "
        "feature_count FROM targets ORDER BY app, id",
        nullptr);
}

std::int64_t TargetStore::generation() const {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT value FROM store WHERE key = 'generation'");
    return sqlite3_step(s.statement) == SQLITE_ROW ? sqlite3_column_int64(s.statement, 0) : 0;
}

// Needs no lock, as it reads a features file and does not touch the database connection.
std::optional<FeatureSet> TargetStore::features(std::uint64_t hash) const {
    return features_.load(hash);
}

std::filesystem::path TargetStore::featuresFile(std::uint64_t hash) const {
    return features_.fileFor(hash);
}

}  // namespace korvel::server
