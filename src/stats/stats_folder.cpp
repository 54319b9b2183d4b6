/*
 * Keeps statistics documents on disk until they are accepted, so that none replaces another. A
 * save goes to the stats path; takePending() moves earlier files to older names, applies the cap
 * and hands out tracked documents, whose text load() fills in before sending. accepted() then
 * deletes the file if it still holds that text. Texts that could not be saved wait in memory until
 * keepLeftover() writes them under numbered names. Tracked documents are shared with the caller,
 * and moveAside() corrects their paths when it renames a file.
 */
#include "stats/stats_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

#include "engine/core/log.h"
#include "platform/files.h"
#include "stats/stats_document_reader.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPendingPrefix = "pendingStats-";
constexpr std::string_view kPendingSuffix = ".json";

// N of "pendingStats-N.json".
std::optional<std::uint64_t> pendingNumber(std::string_view name) {
    if (!name.starts_with(kPendingPrefix) || !name.ends_with(kPendingSuffix))
        return std::nullopt;
    // "pendingStats-12.json" has 20 characters; less 13 for the prefix and 5 for the suffix, 2
    // digits remain.
    const std::string_view digits = name.substr(
        kPendingPrefix.size(), name.size() - kPendingPrefix.size() - kPendingSuffix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t number = 0;
    // Digits alone are not enough: 18446744073709551616 is one too large for 64 bits, gives an
    // error, and the file is not treated as pending.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    // A link is judged as a link, so one placed under a statistics name is neither read nor moved.
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// Renames without ever replacing a file already at `to`.
std::error_code renameNoReplace(const fs::path& from, const fs::path& to) {
    // The kernel checks and renames in one step; a separate test for `to` would leave a gap in
    // which another file could appear there.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    return std::error_code(errno, std::generic_category());
}

std::uintmax_t sizeOf(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

}  // namespace

// An empty path cannot be listed or opened, so it becomes the current folder.
StatsFolder::StatsFolder(fs::path folder) : folder_(folder.empty() ? fs::path(".") : folder) {}

bool StatsFolder::save(std::string_view text) {
    if (!writeFileAtomic(statsPath(), text))
        return false;
    // The file at the stats path is now this newer save. A kept text that still claimed to replace
    // it would make keepLeftover() delete it.
    for (Unsaved& document : unsaved_)
        document.replacesSaved = false;
    return true;
}

std::shared_ptr<PendingStats> StatsFolder::saved(std::string text) {
    return track(statsPath(), std::move(text));
}

std::vector<StatsFolder::Numbered> StatsFolder::numberedFiles() const {
    std::vector<Numbered> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto number = pendingNumber(name);
        if (number && isRegularFile(it->path()))
            files.push_back({*number, it->path()});
    }
    // Folder listings come in no fixed order, and sorting by name would put 10 before 9;
    // applyCap() and nextPendingPath() rely on numeric order.
    std::sort(files.begin(), files.end(),
              [](const Numbered& a, const Numbered& b) { return a.number < b.number; });
    return files;
}

std::vector<fs::path> StatsFolder::pendingFiles() const {
    std::vector<fs::path> files;
    for (const Numbered& file : numberedFiles())
        files.push_back(file.path);
    // The named files come after the numbered ones, so the list runs from oldest to newest.
    for (const fs::path& named : {oldStatsPath(), statsPath()}) {
        if (isRegularFile(named))
            files.push_back(named);
    }
    return files;
}

fs::path StatsFolder::nextPendingPath() const {
    const std::vector<Numbered> numbered = numberedFiles();
    // One past the highest number, leaving gaps unfilled: files 3 and 7 give 8, so the new file
    // sorts last.
    const std::uint64_t next = numbered.empty() ? 1 : numbered.back().number + 1;
    return folder_ /
           (std::string(kPendingPrefix) + std::to_string(next) + std::string(kPendingSuffix));
}

bool StatsFolder::moveAside(const fs::path& from) {
    const fs::path to = nextPendingPath();
    if (const std::error_code ec = renameNoReplace(from, to)) {
        log::error("Cannot keep the statistics " + from.string() + " as " + to.string() + ": " +
                   ec.message());
        return false;
    }
    // Documents already handed out follow the rename; with the old path, load() and accepted()
    // would miss the file.
    for (const auto& weak : tracked_) {
        if (const auto document = weak.lock(); document && document->path == from)
            document->path = to;
    }
    return true;
}

void StatsFolder::applyCap() {
    std::vector<Numbered> numbered = numberedFiles();
    std::size_t count = numbered.size();
    std::uintmax_t bytes = 0;
    for (const Numbered& file : numbered)
        bytes += sizeOf(file.path);
    // The two named files count towards both limits but are never dropped here; only numbered
    // files are.
    for (const fs::path& named : {oldStatsPath(), statsPath()}) {
        if (isRegularFile(named)) {
            ++count;
            bytes += sizeOf(named);
        }
    }
    // Goes from the lowest number up and stops as soon as both limits hold. Two documents over the
    // count, with the bytes within bounds, means two turns.
    for (const Numbered& oldest : numbered) {
        if (count <= kMaxDocuments && bytes <= kMaxBytes)
            break;
        const std::uintmax_t size = sizeOf(oldest.path);
        std::error_code ec;
        fs::remove(oldest.path, ec);
        log::warning("Too many statistics waiting for the server: dropped the oldest, " +
                     oldest.path.filename().string());
        --count;
        // The size is measured again after the sum, so a file may have grown; the minimum keeps
        // the unsigned total from wrapping, as 100 less 120 would.
        bytes -= std::min(bytes, size);
    }
}

void StatsFolder::syncFolder() const {
    // Syncing the folder itself makes renames and removals in it last through a power loss. A
    // folder that cannot be opened is skipped silently.
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::shared_ptr<PendingStats> StatsFolder::track(fs::path path, std::string text) {
    // Only weak references are kept, so the caller decides how long a document lives; entries
    // whose document is gone are cleared at each new one.
    std::erase_if(tracked_, [](const std::weak_ptr<PendingStats>& weak) { return weak.expired(); });
    auto document = std::make_shared<PendingStats>(PendingStats{std::move(path), std::move(text)});
    tracked_.push_back(document);
    return document;
}

// Frees the stats path, so that the next save does not overwrite an earlier document. With both
// named files present and 4 the highest number, the old one becomes number 5 and the current one
// takes the old name. The cap comes before the listing, so dropped files are not handed out. The
// documents start with empty text.
std::vector<std::shared_ptr<PendingStats>> StatsFolder::takePending() {
    const std::string tempPrefix = hiddenSibling(kStatsFile, ".tmp-").string();
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(tempPrefix) && isRegularFile(it->path())) {
            std::error_code removeError;
            fs::remove(it->path(), removeError);
        }
    }
    // When "oldStats.json" cannot be moved aside, "stats.json" stays where it is: both are
    // pending, neither replaces the other.
    if (isRegularFile(statsPath()) &&
        (!isRegularFile(oldStatsPath()) || moveAside(oldStatsPath()))) {
        if (const std::error_code moveError = renameNoReplace(statsPath(), oldStatsPath()))
            log::error("Cannot move " + statsPath().string() + " to " + kOldStatsFile + ": " +
                       moveError.message());
    }
    applyCap();
    syncFolder();

    std::vector<std::shared_ptr<PendingStats>> documents;
    for (const fs::path& path : pendingFiles())
        documents.push_back(track(path, {}));
    return documents;
}

bool StatsFolder::load(PendingStats& document) const {
    if (!isRegularFile(document.path))
        return false;
    // The size is checked before reading, so a huge file is not pulled into memory.
    if (sizeOf(document.path) > kMaxStatsDocumentBytes) {
        log::error("Statistics file too large to send, kept unsent: " + document.path.string());
        return false;
    }
    std::optional<std::string> text = readFileText(document.path);
    if (!text || !readStatsDocument(*text)) {
        log::error("Not a statistics document, kept unsent: " + document.path.string());
        return false;
    }
    // The text is set only after every check; accepted() later compares the file with it.
    document.text = std::move(*text);
    return true;
}

void StatsFolder::keepUnsaved(std::string text, bool replacesSaved) {
    unsaved_.push_back({std::move(text), replacesSaved});
    // This list is limited by count alone, and the front is the oldest because new texts go to the
    // back.
    if (unsaved_.size() > kMaxDocuments) {
        log::warning("Too many unsaved statistics: dropped the oldest");
        unsaved_.erase(unsaved_.begin());
    }
}

void StatsFolder::keepLeftover() {
    // A text leaves memory only after its file is written. The first failed write stops the loop
    // and keeps that text and those behind it for a later call. The path is computed anew each
    // turn, so two texts after number 7 become 8 and 9.
    while (!unsaved_.empty()) {
        const Unsaved& document = unsaved_.front();
        if (!writeFileAtomic(nextPendingPath(), document.text))
            break;
        // The older save of the same visit would be sent too, and the visit stored twice.
        std::error_code ec;
        // remove() also returns false when the file was already gone; only a set error code is a
        // failure.
        if (document.replacesSaved && !fs::remove(statsPath(), ec) && ec)
            log::error("Cannot delete the older statistics " + statsPath().string() + ": " +
                       ec.message());
        unsaved_.erase(unsaved_.begin());
    }
    if (!isRegularFile(statsPath()))
        return;
    // The order of age stays the order of names: "oldStats.json" is older than "stats.json".
    if (isRegularFile(oldStatsPath()))
        moveAside(oldStatsPath());
    // Once renamed to a number, the document is out of reach of the next save().
    moveAside(statsPath());
    applyCap();
    syncFolder();
}

void StatsFolder::accepted(const PendingStats& document) {
    const std::optional<std::string> text = readFileText(document.path);
    // The path may hold a newer save by the time the answer arrives. Only a file identical to the
    // sent text is deleted; a different or unreadable one stays pending.
    if (!text || *text != document.text)
        return;
    std::error_code ec;
    if (!fs::remove(document.path, ec) && ec) {
        log::error("Cannot delete the sent statistics " + document.path.string() + ": " +
                   ec.message());
        return;
    }
    syncFolder();
}

}  // namespace korvel
