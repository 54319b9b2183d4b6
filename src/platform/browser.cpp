/*
 * Accepts an address only when its scheme, compared without regard to case, is on a short list and
 * something follows it.
 */
#include "platform/browser.h"

#include <cctype>

namespace korvel {

bool isOpenableUrl(std::string_view url) {
    for (const char c : url) {
        // Unsigned, so that UTF-8 bytes above 0x7F are not negative and taken for control
        // characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return false;
    }
    const auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme(url.substr(0, colon));
    for (auto& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string_view rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https")
        return rest.starts_with("//") && rest.size() > 2;
    if (scheme == "mailto" || scheme == "tel")
        return !rest.empty();
    return false;
}

}  // namespace korvel
