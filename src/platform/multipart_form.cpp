/*
 * Collects form parts in one list, where only a non-empty fileName marks a part as a file.
 */
#include "platform/multipart_form.h"

namespace korvel {

void MultipartForm::addField(std::string name, std::string value) {
    parts_.push_back(
        {std::move(name), std::vector<std::uint8_t>(value.begin(), value.end()), {}, {}});
}

void MultipartForm::addFile(std::string name, std::vector<std::uint8_t> bytes, std::string fileName,
                            std::string mimeType) {
    // Tested before name is moved from below; a named part without a file name still counts as a
    // file.
    if (fileName.empty())
        fileName = name;
    if (mimeType.empty())
        mimeType = "application/octet-stream";
    parts_.push_back({std::move(name), std::move(bytes), std::move(fileName), std::move(mimeType)});
}

}  // namespace korvel
