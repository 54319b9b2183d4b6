/*
 * Packs named byte arrays into a zip file through libarchive. One archive handle is opened, each
 * entry's header is written before its data, and the archive is then closed; the checked steps
 * throw on failure. Both handles are owned by unique_ptr, so an exception on the way still frees
 * them.
 */
#include "sample_content/zip_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace korvel::content {

void writeZip(const std::filesystem::path& file,
              const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries) {
    constexpr time_t kFixedTime = 1700000000;  // 2023-11-14
    std::unique_ptr<archive, decltype(&archive_write_free)> zip(archive_write_new(),
                                                                &archive_write_free);
    if (archive_write_set_format_zip(zip.get()) != ARCHIVE_OK ||
        archive_write_open_filename(zip.get(), file.c_str()) != ARCHIVE_OK) {
        throw std::runtime_error("cannot create " + file.string());
    }
    for (const auto& [name, bytes] : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            &archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.c_str());
        // The size must be known before the header goes out, and the data written below must match
        // it.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_mtime(entry.get(), kFixedTime, 0);
        if (archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK ||
            archive_write_data(zip.get(), bytes.data(), bytes.size()) !=
                static_cast<la_ssize_t>(bytes.size())) {
            throw std::runtime_error("cannot write " + name + " into " + file.string());
        }
    }
    // Closing writes the zip's central directory. The deleter would close it as well, but would
    // drop the error.
    if (archive_write_close(zip.get()) != ARCHIVE_OK) {
        throw std::runtime_error("cannot finish " + file.string());
    }
}

}  // namespace korvel::content
