#pragma once

#include <filesystem>

namespace korvel::testing {

// The system's English data for the OCR engine and the archive the build packs from it.
inline const std::filesystem::path kSystemTessdata = "/usr/share/tesseract-ocr/5/tessdata/";
inline const std::filesystem::path kPackagedTessdata = KORVEL_TESSDATA_ARCHIVE;

}  // namespace korvel::testing
