/*
 * Replaces files atomically, reads them whole, deletes folder trees and checks child names using
 * POSIX calls and the standard library. A write goes to a temporary sibling, is flushed, and only
 * then is renamed over the target, so a failure before the rename leaves the old content in place.
 * Deletion descends through open folder descriptors, so entries are resolved relative to the
 * folder actually opened, not through a path looked up again. Failures come back as return values,
 * and the functions share no state.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/log.h"

namespace korvel {

namespace {

// Deeper trees are refused rather than risking running out of descriptors.
constexpr int kMaxTreeDepth = 128;

std::string errnoText() {
    return std::strerror(errno);
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // A write may take fewer bytes than asked, so the loop advances by what was accepted; one
        // interrupted by a signal is retried.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The rename lives in the folder's own data, so flushing the file alone would not make the new
    // name durable.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Removes every entry of the open folder `dirFd`, which lies on device `device`.
bool removeContents(int dirFd, dev_t device, int depth) {
    // The top folder has depth 0, so depth 128 is still emptied and 129 is refused.
    if (depth > kMaxTreeDepth) {
        log::error("removeTree: folder tree too deep");
        return false;
    }
    // Names are collected before anything is deleted, so the listing is not changed while it is
    // read, and its descriptor is closed before the recursion.
    std::vector<std::string> names;
    {
        // closedir also closes the descriptor given to fdopendir; the duplicate keeps `dirFd`
        // usable for the calls below.
        const int listFd = ::dup(dirFd);
        if (listFd < 0)
            return false;
        DIR* dir = ::fdopendir(listFd);
        if (!dir) {
            ::close(listFd);
            return false;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        ::closedir(dir);
    }
    // A failed entry only clears this flag: the loop goes on and removes as much as it can.
    bool ok = true;
    for (const auto& name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished since the listing is already in the wanted state, so it is no
            // error.
            if (errno != ENOENT)
                ok = false;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
                ok = false;
            continue;
        }
        if (st.st_dev != device) {
            log::error("removeTree: refusing to enter the mount point " + name);
            ok = false;
            continue;
        }
        const int subFd =
            ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (subFd < 0) {
            ok = false;
            continue;
        }
        // The entry may have been swapped between the stat and the open.
        struct stat opened {};
        // Device and inode together identify a folder; on a mismatch nothing below it is touched.
        const bool same = ::fstat(subFd, &opened) == 0 && opened.st_dev == st.st_dev &&
                          opened.st_ino == st.st_ino;
        const bool emptied = same && removeContents(subFd, device, depth + 1);
        ::close(subFd);
        if (!emptied || ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
            ok = false;
    }
    return ok;
}

}  // namespace

bool writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                     std::string* error, FolderFlush flush) {
    const auto failed = [&](const std::string& reason) {
        log::error(reason);
        if (error)
            *error = reason;
        return false;
    };
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // Staying in the target's folder keeps the rename within one file system, which its atomicity
    // needs. mkostemp overwrites the six X characters in place, hence the mutable string.
    std::string tmp = hiddenSibling(path, ".tmp-XXXXXX").string();
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return failed("Cannot create a temporary file beside " + path.string() + ": " +
                      errnoText());
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    const bool written = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // The reason is saved now because close and unlink may overwrite errno.
    const std::string writeError = written ? std::string() : errnoText();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(tmp.c_str());
        return failed("Cannot write " + path.string() + ": " +
                      (written ? std::string("close failed") : writeError));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string renameError = errnoText();
        ::unlink(tmp.c_str());
        return failed("Cannot replace " + path.string() + ": " + renameError);
    }
    // The new content is already in place here, so a failed folder flush is only logged and the
    // write still succeeds.
    if (flush == FolderFlush::Now && !syncFolder(folder)) {
        log::warning("Cannot flush the folder of " + path.string() + ": " + errnoText());
    }
    return true;
}

bool writeFileAtomic(const std::filesystem::path& path, std::string_view text, std::string* error,
                     FolderFlush flush) {
    return writeFileAtomic(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error,
        flush);
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // The extra parentheses around the first iterator stop this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

std::optional<std::string> readFileText(const std::filesystem::path& path) {
    auto bytes = readFileBytes(path);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool removeTree(const std::filesystem::path& path) {
    struct stat st {};
    // lstat describes a link itself, so a link to a folder takes the unlink branch below.
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        log::error("removeTree: cannot open " + path.string() + ": " + errnoText());
        return false;
    }
    // The device of the top folder is the reference that entries further down are compared with.
    const bool emptied = removeContents(fd, st.st_dev, 0);
    ::close(fd);
    if (!emptied || (::rmdir(path.c_str()) != 0 && errno != ENOENT)) {
        log::error("removeTree: cannot remove everything under " + path.string());
        return false;
    }
    return true;
}

std::filesystem::path hiddenSibling(const std::filesystem::path& path, std::string_view suffix) {
    // For example, "saves/a.json" with suffix ".bak" becomes "saves/.a.json.bak".
    std::string name(1, '.');
    name.append(path.filename().string());
    name.append(suffix);
    return path.has_parent_path() ? path.parent_path() / name : std::filesystem::path(name);
}

bool isSafeChildName(std::string_view name) {
    if (name.empty() || name == ".")
        return false;
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return false;
    // Two dots are refused anywhere, so "a..b" fails too.
    return name.find("..") == std::string_view::npos;
}

std::optional<std::filesystem::path> safeChildPath(const std::filesystem::path& folder,
                                                   std::string_view name) {
    if (!isSafeChildName(name))
        return std::nullopt;
    return folder / std::filesystem::path(std::string(name));
}

}  // namespace korvel
