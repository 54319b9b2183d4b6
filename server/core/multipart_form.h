#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::server {

// One part of a multipart/form-data body; data points into the body it was parsed from.
struct FormPart {
    std::string name;
    std::optional<std::string> filename;
    std::string contentType;
    std::string_view data;
};

struct MultipartForm {
    std::vector<FormPart> parts;

    // The first part of that name, or nullptr.
    const FormPart* find(std::string_view name) const;
};

struct MultipartError {
    std::string message;
};

// Reads the boundary from a Content-Type header value ("multipart/form-data; boundary=…").
std::optional<std::string> multipartBoundary(std::string_view contentType);

// Parses a whole multipart/form-data body. Bounded: at most kMaxParts parts and kMaxHeaderBytes
// of headers per part; anything malformed (missing boundary lines, a part without a
// form-data name, a body that does not end with the closing delimiter) is an error.
class MultipartParser {
  public:
    static constexpr std::size_t kMaxParts = 32;
    static constexpr std::size_t kMaxHeaderBytes = 8192;

    static std::optional<MultipartForm> parse(std::string_view contentType, std::string_view body,
                                              MultipartError& error);
};

}  // namespace korvel::server
