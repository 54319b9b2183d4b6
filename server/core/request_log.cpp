/*
 * Builds the text line logged for one request. The target first goes through loggable(), which
 * cuts off the private part, then printable() escapes and shortens what is left, and
 * requestLogLine() adds the method and the figures. Redacting comes before shortening, so the
 * length limit applies only to the part that may be shown.
 */
#include "core/request_log.h"

#include <cstdio>

namespace korvel::server {
namespace {

constexpr std::size_t kMaxTarget = 300;
constexpr std::string_view kRegistration = "/game_add_mail/";
constexpr std::string_view kContent = "/get_content/";
constexpr int kContentSegments = 3;  // target, application, device; an e-mail may follow

// The part of the target that may be logged: the game registration without its one-time token,
// the e-mail and the form fields, the business-card content request without the e-mail.
std::string_view loggable(std::string_view target, bool& redacted) {
    redacted = false;
    if (const std::size_t at = target.find(kRegistration); at != std::string_view::npos) {
        redacted = true;
        return target.substr(0, at + kRegistration.size());
    }
    if (const std::size_t at = target.find(kContent); at != std::string_view::npos) {
        // Steps past three slashes: in "/get_content/t/a/d/x" end stops at "x", and the text
        // before it is kept. With fewer segments, or nothing after the third slash, the target
        // stays whole and is not marked.
        std::size_t end = at + kContent.size();
        for (int i = 0; i < kContentSegments && end != std::string_view::npos; ++i) {
            end = target.find('/', end);
            if (end != std::string_view::npos)
                ++end;
        }
        if (end != std::string_view::npos && end < target.size()) {
            redacted = true;
            return target.substr(0, end);
        }
    }
    return target;
}

std::string printable(std::string_view target) {
    bool redacted = false;
    target = loggable(target, redacted);
    std::string out;
    for (const char c : target.substr(0, kMaxTarget)) {
        const auto byte = static_cast<unsigned char>(c);
        // A space is escaped as well, because it separates the fields of the line. A newline comes
        // out as "%0A".
        if (byte < 0x20 || byte == 0x7F || c == ' ') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    if (target.size() > kMaxTarget)
        out += "…";
    if (redacted)
        out += "[redacted]";
    return out;
}

}  // namespace

std::string requestLogLine(std::string_view method, std::string_view target, int status,
                           std::size_t bytes, double milliseconds) {
    char tail[96];
    std::snprintf(tail, sizeof tail, " %d %zu %.1fms", status, bytes, milliseconds);
    // The method is client input too, so it gets the same escaping, after a cut to 16 characters.
    return printable(method.substr(0, 16)) + " " + printable(target) + tail;
}

}  // namespace korvel::server
