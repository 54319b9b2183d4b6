#pragma once

#include <string>
#include <string_view>

namespace korvel {

// English language name for a POSIX locale name such as "fr_FR.UTF-8", "zh_TW" or "pt":
// one of the names the statistics know, "Unknown" for anything else (including "C").
std::string languageNameForLocale(std::string_view locale);

}  // namespace korvel
