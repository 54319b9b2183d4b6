#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// Whether an atomic write flushes the folder after the rename. With `Now` the new name survives
// a power cut as soon as the write returns; with `AtTheNextCommit` it does once the file system
// commits its journal (within seconds), at about half the cost. Either way the file is never
// seen partial, nor empty after a crash.
enum class FolderFlush { Now, AtTheNextCommit };

// Writes `bytes` to `path` so that a reader, or the file after a crash, holds either the old or
// the new content, never a mix: a temporary file in the same folder is written and flushed,
// renamed over `path`, and the folder is flushed as `flush` says. Logs and returns false on
// failure, leaving any earlier file untouched; `error`, when given, then holds the reason.
bool writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                     std::string* error = nullptr, FolderFlush flush = FolderFlush::Now);
bool writeFileAtomic(const std::filesystem::path& path, std::string_view text,
                     std::string* error = nullptr, FolderFlush flush = FolderFlush::Now);

// Whole content of a regular file, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path);
std::optional<std::string> readFileText(const std::filesystem::path& path);

// Deletes `path` with everything below it. It never follows a symbolic link (a link is removed
// as a link) and never descends into another file system. A missing path counts as removed.
bool removeTree(const std::filesystem::path& path);

// `path` with its file name prefixed by "." and followed by `suffix`, in the same folder: where
// temporary files are written before they are renamed into place.
std::filesystem::path hiddenSibling(const std::filesystem::path& path, std::string_view suffix);

// True when `name` can name a direct child of a folder: not empty, not ".", and without "/",
// "\", "..", or NUL. Every name that comes from outside (a GUID, an archive entry) goes through
// this before it touches the disk.
bool isSafeChildName(std::string_view name);

// `folder` / `name` when `name` is safe, nothing otherwise.
std::optional<std::filesystem::path> safeChildPath(const std::filesystem::path& folder,
                                                   std::string_view name);

}  // namespace korvel
