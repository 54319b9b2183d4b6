/*
 * Every call that adds an entry ends in one function, which appends a 512-byte header, the content
 * and its padding to a growing buffer and returns the builder, so that calls chain. Entries come
 * out in call order, which matters when a link must precede the file written through it. Closing
 * the archive and compressing it work on copies, so a builder can be packed, extended and packed
 * again.
 */
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace korvel::testing {

// Builds tar archives byte by byte, so that tests can craft any header (absolute names, links,
// devices, lying sizes), and gzips them with libarchive.
class TarBuilder {
  public:
    TarBuilder& file(const std::string& name, const std::string& content) {
        return entry(name, '0', content, "", content.size());
    }
    TarBuilder& folder(const std::string& name) { return entry(name, '5', "", "", 0); }
    TarBuilder& symlink(const std::string& name, const std::string& target) {
        return entry(name, '2', "", target, 0);
    }
    TarBuilder& hardlink(const std::string& name, const std::string& target) {
        return entry(name, '1', "", target, 0);
    }
    TarBuilder& device(const std::string& name) { return entry(name, '3', "", "", 0); }
    TarBuilder& fifo(const std::string& name) { return entry(name, '6', "", "", 0); }
    // A header that declares `declaredSize` bytes but carries only `content`.
    TarBuilder& lyingFile(const std::string& name, std::uint64_t declaredSize,
                          const std::string& content) {
        return entry(name, '0', content, "", declaredSize);
    }

    std::vector<std::uint8_t> tar() const {
        std::vector<std::uint8_t> out = bytes_;
        out.resize(out.size() + 1024, 0);  // end-of-archive blocks
        return out;
    }

    std::vector<std::uint8_t> tgz() const {
        const std::vector<std::uint8_t> plain = tar();
        std::vector<std::uint8_t> out(plain.size() + 4096);
        size_t used = 0;
        archive* writer = archive_write_new();
        archive_write_add_filter_gzip(writer);
        // The raw format stores the data of one entry without a header of its own, so the gzip
        // stream holds exactly the hand-made tar.
        archive_write_set_format_raw(writer);
        archive_write_open_memory(writer, out.data(), out.size(), &used);
        archive_entry* e = archive_entry_new();
        archive_entry_set_filetype(e, AE_IFREG);
        archive_write_header(writer, e);
        archive_write_data(writer, plain.data(), plain.size());
        archive_entry_free(e);
        // Closing flushes the compressor, so `used` is final only from here on and the resize must
        // come after it.
        archive_write_close(writer);
        archive_write_free(writer);
        out.resize(used);
        return out;
    }

    void writeTgz(const std::filesystem::path& path) const {
        const auto bytes = tgz();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }

  private:
    TarBuilder& entry(const std::string& name, char type, const std::string& content,
                      const std::string& link, std::uint64_t declaredSize) {
        char header[512] = {};
        // A name of 100 bytes or more fills the field without a final NUL, and what exceeds it is
        // cut off.
        std::strncpy(header, name.c_str(), 100);
        std::snprintf(header + 100, 8, "%07o", type == '5' ? 0755 : 0644);
        std::snprintf(header + 108, 8, "%07o", 1000);
        std::snprintf(header + 116, 8, "%07o", 1000);
        // Eleven octal digits and a NUL: a size of 10 gives 00000000012.
        std::snprintf(header + 124, 12, "%011llo", static_cast<unsigned long long>(declaredSize));
        std::snprintf(header + 136, 12, "%011o", 1700000000);
        header[156] = type;
        std::strncpy(header + 157, link.c_str(), 100);
        std::memcpy(header + 257, "ustar", 6);
        std::memcpy(header + 263, "00", 2);
        // The checksum is summed with its own field read as eight spaces. Six digits and a NUL
        // then overwrite seven of them and leave the last space.
        std::memset(header + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : header)
            sum += c;
        std::snprintf(header + 148, 8, "%06o", sum);
        bytes_.insert(bytes_.end(), header, header + 512);
        bytes_.insert(bytes_.end(), content.begin(), content.end());
        // Padding follows the content really held, not the declared size: 5 bytes get 507 zeros,
        // while 0 or 512 get none thanks to the outer modulo.
        bytes_.resize(bytes_.size() + (512 - content.size() % 512) % 512, 0);
        return *this;
    }

    std::vector<std::uint8_t> bytes_;
};

}  // namespace korvel::testing
