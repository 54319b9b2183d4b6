#include "core/request_log.h"

#include <cstdio>

namespace korvel::server {
namespace {

constexpr std::size_t kMaxTarget = 300;
constexpr std::string_view kRegistration = "/game_add_mail/";

std::string printable(std::string_view target) {
    // Keep the route, drop the one-time token, the e-mail and the form fields.
    const std::size_t registration = target.find(kRegistration);
    const bool redacted = registration != std::string_view::npos;
    if (redacted)
        target = target.substr(0, registration + kRegistration.size());
    std::string out;
    for (const char c : target.substr(0, kMaxTarget)) {
        const auto byte = static_cast<unsigned char>(c);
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
    return printable(method.substr(0, 16)) + " " + printable(target) + tail;
}

}  // namespace korvel::server
