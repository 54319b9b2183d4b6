#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

// A multipart/form-data body: text fields and file fields in the order they were added.
class MultipartForm {
  public:
    struct Part {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string fileName;  // empty for a text field
        std::string mimeType;  // empty for a text field (sent as UTF-8 text)
        bool isFile() const { return !fileName.empty(); }
    };

    void addField(std::string name, std::string value);
    void addFile(std::string name, std::vector<std::uint8_t> bytes, std::string fileName,
                 std::string mimeType);

    const std::vector<Part>& parts() const { return parts_; }

  private:
    std::vector<Part> parts_;
};

}  // namespace korvel
