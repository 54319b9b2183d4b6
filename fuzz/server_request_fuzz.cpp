// Fuzzes what korvel-server reads from a request before touching any file or the database: the
// router with its segment decoding and participant fields, the multipart parser, the PNG check
// of an uploaded picture and the Range header. The input is "METHOD\nTARGET\nHEADER\nBODY",
// HEADER being the Content-Type for the multipart parser and the Range for the range parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/byte_range.h"
#include "core/multipart_form.h"
#include "core/percent_encoding.h"
#include "core/png_check.h"
#include "core/router.h"

namespace {

using namespace korvel::server;

void require(bool condition) {
    if (!condition)
        __builtin_trap();
}

std::string_view nextLine(std::string_view& input) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return line;
}

// What the router lets through may select files: it must be a plain name.
void requireSafe(const std::string& segment) {
    require(segment != "." && segment != "..");
    require(segment.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos);
}

void checkRoute(const Route& route) {
    if (const auto* media = std::get_if<MediaRequest>(&route)) {
        require(!media->segments.empty());
        for (const std::string& segment : media->segments) {
            require(!segment.empty());
            requireSafe(segment);
        }
    } else if (const auto* content = std::get_if<ContentRequest>(&route)) {
        require(!content->targetId.empty() && !content->appName.empty());
        requireSafe(content->targetId);
        requireSafe(content->appName);
        requireSafe(content->deviceId);
        if (content->email) {
            require(!content->email->empty());
            requireSafe(*content->email);
        }
    } else if (const auto* info = std::get_if<AppInfoRequest>(&route)) {
        require(!info->appName.empty());
        requireSafe(info->appName);
    }
}

void checkMultipart(std::string_view contentType, std::string_view body) {
    MultipartError error;
    const auto form = MultipartParser::parse(contentType, body, error);
    if (!form) {
        require(!error.message.empty());
        return;
    }
    require(form->parts.size() <= MultipartParser::kMaxParts);
    for (const FormPart& part : form->parts) {
        // Part data is a view into the body, never past it.
        require(part.data.data() >= body.data());
        require(part.data.data() + part.data.size() <= body.data() + body.size());
        if (const auto png = inspectPng(part.data))
            require(png->width > 0 && png->height > 0);
    }
}

void checkRange(std::string_view header, std::uint64_t size) {
    const ByteRange range = parseByteRange(header, size);
    if (range.kind == ByteRange::Kind::Partial)
        require(range.first <= range.last && range.last < size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view method = nextLine(input);
    const std::string_view target = nextLine(input);
    const std::string_view header = nextLine(input);
    const std::string_view body = input;

    const RouteResult result = matchRoute(method, target);
    if (const auto* route = std::get_if<Route>(&result)) {
        checkRoute(*route);
    } else {
        const auto& error = std::get<RouteError>(result);
        require(error.status == 400 || error.status == 404);
    }

    checkMultipart(header, body);
    inspectPng(body);
    checkRange(header, body.size());
    checkRange(header, 0);

    const auto decoded = percentDecode(target);
    if (decoded)
        require(percentDecode(percentEncode(*decoded)) == *decoded);
    return 0;
}
