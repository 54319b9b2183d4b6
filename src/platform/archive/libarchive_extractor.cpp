/*
 * Unpacks a gzip-compressed tar, from a file or from memory, into a temporary folder beside the
 * destination and moves it into place only once the last entry has been read and written. Both
 * public overloads set up a libarchive reader, hand it to extract(), and free it afterwards.
 * extract() checks each entry's path, type and size before it writes anything for that entry, and
 * a failure sets the result's error text. The Staging object owns the temporary folder, so an
 * early return also deletes the partial output.
 */
#include "platform/archive/libarchive_extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/core/log.h"
#include "platform/files.h"

namespace korvel {

namespace {

namespace fs = std::filesystem;

// The relative path of an entry, its "." steps dropped; nothing when it is absolute, climbs
// with "..", or has a step that is not a plain name.
std::optional<fs::path> safeRelativePath(const char* name) {
    // libarchive can return a null name, for instance when it cannot convert the stored one.
    if (!name || !*name || name[0] == '/')
        return std::nullopt;
    fs::path relative;
    std::string_view rest(name);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view step = rest.substr(0, slash);
        // The last step has no slash after it, so the rest becomes empty and the loop ends.
        // "a/./b" is cut into "a", "." and "b" and gives "a/b".
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Empty steps come from doubled slashes and from the trailing slash tar puts on folder
        // names, as in "dir/".
        if (step.empty() || step == ".")
            continue;
        if (!isSafeChildName(step))
            return std::nullopt;
        relative /= std::string(step);
    }
    if (relative.empty())
        return std::nullopt;
    return relative;
}

// libarchive has no message for some failures (an empty input, for one).
std::string errorText(archive* reader) {
    const char* text = archive_error_string(reader);
    return text ? text : "unknown error";
}

std::string entryLabel(archive_entry* entry) {
    const char* name = archive_entry_pathname(entry);
    return name ? std::string("\"") + name + "\"" : std::string("without a name");
}

// Moves everything of `from` into `into`, replacing what is there; folders are merged.
bool mergeInto(const fs::path& from, const fs::path& into) {
    // If the folder cannot be opened the iterator equals the end, the loop is skipped, and the
    // final return reports the failure through ec.
    std::error_code ec;
    for (const auto& child : fs::directory_iterator(from, ec)) {
        const fs::path target = into / child.path().filename();
        struct stat source {};
        struct stat existing {};
        // lstat looks at a link itself. A link in the destination that points to a folder is
        // therefore replaced, not merged into.
        if (::lstat(child.path().c_str(), &source) != 0)
            return false;
        const bool targetExists = ::lstat(target.c_str(), &existing) == 0;
        if (targetExists && S_ISDIR(source.st_mode) && S_ISDIR(existing.st_mode)) {
            // The source folder stays behind without its children; the Staging destructor deletes
            // it later.
            if (!mergeInto(child.path(), target))
                return false;
            continue;
        }
        // rename cannot put a file over a folder, or a folder over a file or a filled folder, so
        // the old target has to go first.
        if (targetExists && !removeTree(target))
            return false;
        if (::rename(child.path().c_str(), target.c_str()) != 0)
            return false;
    }
    return !ec;
}

// Owns the temporary folder of one extraction: made in the constructor, deleted in the destructor
// unless release() was called. Copying is disabled because two owners would both delete it.
class Staging {
  public:
    explicit Staging(const fs::path& destination) {
        std::error_code ec;
        // An error here is not examined: without the parent folder mkdtemp fails as well, and
        // path_ stays empty.
        if (destination.has_parent_path())
            fs::create_directories(destination.parent_path(), ec);
        std::string pattern = hiddenSibling(destination, ".extract-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the string itself, so the pattern must be a
        // writable buffer and holds the real name afterwards.
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~Staging() {
        if (!path_.empty())
            removeTree(path_);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    const fs::path& path() const { return path_; }
    // To be called once the folder has been renamed away, so that the destructor has nothing to
    // delete.
    void release() { path_.clear(); }

  private:
    // Empty when the folder could not be made or has been released.
    fs::path path_;
};

}  // namespace

ExtractResult LibarchiveExtractor::extractTgz(const fs::path& archivePath,
                                              const fs::path& destination) {
    archive* reader = archive_read_new();
    archive_read_support_filter_gzip(reader);
    archive_read_support_format_tar(reader);
    ExtractResult result;
    if (archive_read_open_filename(reader, archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
        // The message belongs to the reader, so it is copied into the result before
        // archive_read_free.
        result.error = "Cannot open " + archivePath.string() + ": " + errorText(reader);
    } else {
        result = extract(reader, destination);
    }
    archive_read_free(reader);
    if (!result.ok())
        log::error("Extraction of " + archivePath.string() + " failed: " + result.error);
    return result;
}

ExtractResult LibarchiveExtractor::extractTgz(std::span<const std::uint8_t> bytes,
                                              const fs::path& destination) {
    archive* reader = archive_read_new();
    archive_read_support_filter_gzip(reader);
    archive_read_support_format_tar(reader);
    ExtractResult result;
    // libarchive reads straight from the caller's memory, which must stay valid until the reader
    // is freed.
    if (archive_read_open_memory(reader, bytes.data(), bytes.size()) != ARCHIVE_OK) {
        result.error = std::string("Cannot read the archive: ") + errorText(reader);
    } else {
        result = extract(reader, destination);
    }
    archive_read_free(reader);
    return result;
}

// Reads entries in archive order until the end, then moves the staging folder into place. The
// reader must already be open and remains the caller's to free; it comes as void* because the
// header declares no libarchive type.
ExtractResult LibarchiveExtractor::extract(void* handle, const fs::path& rawDestination) {
    auto* reader = static_cast<archive*>(handle);
    ExtractResult result;
    const fs::path destination = rawDestination.lexically_normal();
    // "a/b/" keeps its trailing slash when normalised, has no file name, and is refused: the
    // staging folder needs a name to sit beside.
    if (destination.filename().empty()) {
        result.error = "Invalid destination " + rawDestination.string();
        return result;
    }
    Staging staging(destination);
    if (staging.path().empty()) {
        result.error = "Cannot create a staging folder beside " + destination.string();
        return result;
    }

    // Bytes of the finished entries, holes included; the entry in progress is added to it in each
    // check.
    std::uint64_t total = 0;
    std::size_t entries = 0;
    std::vector<char> buffer;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A warning still leaves a usable entry; any other status ends the extraction.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            result.error = std::string("Corrupt archive: ") + errorText(reader);
            return result;
        }
        if (++entries > limits_.maxEntries) {
            result.error = "Too many entries";
            return result;
        }
        const auto relative = safeRelativePath(archive_entry_pathname(entry));
        if (!relative) {
            result.error = "Unsafe entry path " + entryLabel(entry);
            return result;
        }
        const mode_t type = archive_entry_filetype(entry);
        // A hard link can carry the type of a regular file, so it is asked for separately.
        if (archive_entry_hardlink(entry) || (type != AE_IFREG && type != AE_IFDIR)) {
            result.error = "Entry " + entryLabel(entry) + " is neither a file nor a folder";
            return result;
        }
        const fs::path target = staging.path() / *relative;
        std::error_code ec;
        if (type == AE_IFDIR) {
            fs::create_directories(target, ec);
            if (ec) {
                result.error = "Cannot create " + target.string() + ": " + ec.message();
                return result;
            }
            ++result.folders;
            continue;
        }
        // Without a recorded size the entry counts as 0 here, and the checks in the data loop do
        // the limiting.
        const la_int64_t declared =
            archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        // With the default limits, 300 MiB already extracted and an entry of 220 MiB make 520 MiB:
        // below the 256 MiB for one entry, but over the total of 512 MiB.
        if (declared < 0 || static_cast<std::uint64_t>(declared) > limits_.maxEntryBytes ||
            total + static_cast<std::uint64_t>(declared) > limits_.maxTotalBytes) {
            result.error = "Entry " + entryLabel(entry) + " exceeds the size limit";
            return result;
        }
        // The error is left to open(), which fails when the parent is missing, for example when
        // "a" was already written as a file and "a/b" follows.
        fs::create_directories(target.parent_path(), ec);
        // Everything under the staging folder was made here, so no link can be on the way;
        // O_NOFOLLOW guards the last step all the same.
        const int fd =
            ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            result.error = "Cannot create " + target.string() + ": " + std::strerror(errno);
            return result;
        }
        std::uint64_t end = 0;
        bool written = true;
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(reader, &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read != ARCHIVE_OK && read != ARCHIVE_WARN) {
                result.error = std::string("Corrupt archive data: ") + errorText(reader);
                written = false;
                break;
            }
            // Checked again on the actual data. Offset plus size is the logical length, so a hole
            // counts towards the limits although nothing is written for it.
            if (offset < 0 || static_cast<std::uint64_t>(offset) + size > limits_.maxEntryBytes ||
                total + static_cast<std::uint64_t>(offset) + size > limits_.maxTotalBytes) {
                result.error = "Entry " + entryLabel(entry) + " exceeds the size limit";
                written = false;
                break;
            }
            const auto* bytes = static_cast<const char*>(block);
            std::size_t done = 0;
            while (done < size) {
                // Writing at an absolute offset leaves skipped ranges as holes that read as zeros.
                // After a short write of 60 out of 100 bytes, the next round writes 40 bytes at
                // offset + 60.
                const ssize_t n = ::pwrite(fd, bytes + done, size - done, offset + done);
                if (n < 0 && errno == EINTR)
                    continue;
                // Zero counts as a failure too, otherwise the loop could spin without progress.
                if (n <= 0) {
                    written = false;
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
            if (!written) {
                if (result.error.empty())
                    result.error = "Cannot write " + target.string();
                break;
            }
            end = std::max<std::uint64_t>(end, static_cast<std::uint64_t>(offset) + size);
        }
        // A sparse entry may end in a hole.
        if (written && static_cast<std::uint64_t>(declared) > end &&
            ::ftruncate(fd, declared) != 0) {
            written = false;
            result.error = "Cannot write " + target.string();
        }
        ::close(fd);
        if (!written)
            return result;
        // An entry declared as 1000 bytes whose data ends at 600 was grown to 1000 and counts as
        // 1000.
        total += std::max<std::uint64_t>(end, static_cast<std::uint64_t>(declared));
        ++result.files;
    }

    struct stat existing {};
    // With nothing at the destination, a single rename puts the whole tree in place.
    if (::lstat(destination.c_str(), &existing) != 0) {
        if (::rename(staging.path().c_str(), destination.c_str()) != 0) {
            result.error = "Cannot move the extracted files to " + destination.string() + ": " +
                           std::strerror(errno);
            return result;
        }
        staging.release();
        return result;
    }
    // As lstat does not follow links, a destination that is itself a link is refused here, even if
    // it leads to a folder.
    if (!S_ISDIR(existing.st_mode)) {
        result.error = destination.string() + " is not a folder";
        return result;
    }
    if (!mergeInto(staging.path(), destination)) {
        result.error = "Cannot move the extracted files into " + destination.string();
    }
    return result;
}

}  // namespace korvel
