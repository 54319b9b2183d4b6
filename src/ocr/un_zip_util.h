#pragma once

#include <filesystem>
#include <string>

namespace korvel {

// Extraction of the OCR language archives.
class UnZipUtil {
  public:
    // Unpacks the gzip tar `gzArchiveName`, which must hold only the folder `folder` and what it
    // contains, and puts that folder under `destFolder` in place of the one there; nothing else of
    // `destFolder` changes. Links, devices, absolute or ".." paths and archives over 256 MiB are
    // refused with nothing changed. Returns the error, empty on success.
    static std::string ExtractTGZ(const std::filesystem::path& gzArchiveName,
                                  const std::filesystem::path& destFolder,
                                  const std::string& folder = "tessdata");
};

}  // namespace korvel
