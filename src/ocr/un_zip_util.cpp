/*
 * Replaces a data folder with the contents of an archive by unpacking beside it first. The archive
 * goes into a scratch folder inside the destination, its top level is checked, and only then is
 * the old folder removed and the new one renamed into place. ScratchFolder deletes the leftovers
 * on every return.
 */
#include "ocr/un_zip_util.h"

#include <system_error>

#include "platform/archive/libarchive_extractor.h"

namespace korvel {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxArchiveBytes = std::uint64_t{256} << 20;

// Removes the folder when it goes out of scope.
struct ScratchFolder {
    fs::path path;
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

}  // namespace

std::string UnZipUtil::ExtractTGZ(const fs::path& gzArchiveName, const fs::path& destFolder,
                                  const std::string& folder) {
    std::error_code ec;
    ScratchFolder scratch{destFolder / ("." + folder + ".unpack")};
    // Clears what an interrupted earlier run may have left, which would otherwise mix with the new
    // files.
    fs::remove_all(scratch.path, ec);
    ArchiveLimits limits;
    limits.maxTotalBytes = kMaxArchiveBytes;
    limits.maxEntryBytes = kMaxArchiveBytes;
    limits.maxEntries = 1000;
    const ExtractResult extracted =
        LibarchiveExtractor(limits).extractTgz(gzArchiveName, scratch.path);
    if (!extracted.ok())
        return extracted.error;
    // Checked before the target is touched, so an archive with a stray top-level entry leaves the
    // installed folder as it was.
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path, ec)) {
        if (entry.path().filename() != folder || !entry.is_directory())
            return "The archive holds " + entry.path().filename().string() + " beside " + folder;
    }
    const fs::path unpacked = scratch.path / folder;
    if (!fs::is_directory(unpacked))
        return "The archive holds no folder " + folder;
    const fs::path target = destFolder / folder;
    fs::remove_all(target, ec);
    if (ec)
        return "Cannot replace " + target.string() + ": " + ec.message();
    fs::rename(unpacked, target, ec);
    if (ec)
        return "Cannot move the extracted " + folder + " to " + target.string() + ": " +
               ec.message();
    return {};
}

}  // namespace korvel
