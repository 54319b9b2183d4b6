/*
 * Maps a POSIX locale name to an English language name. The codeset and modifier are cut off, the
 * rest is lower-cased and split at the underscore into language and territory. Chinese is decided
 * by territory, and other languages are looked up in a fixed table by their code alone.
 */
#include "platform/system_language.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace korvel {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // `std::tolower` is undefined for negative values, so each char passes through unsigned char
    // first.
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string languageNameForLocale(std::string_view locale) {
    // Several codes may share one name: "iw" and "he" both give Hebrew, and "no", "nb" and "nn"
    // all give Norwegian. The array size is spelled out, so it has to grow with a new entry.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 48> kNames = {{
        {"af", "Afrikaans"},     {"ar", "Arabic"},        {"eu", "Basque"},
        {"be", "Belarusian"},    {"bg", "Bulgarian"},     {"ca", "Catalan"},
        {"cs", "Czech"},         {"da", "Danish"},        {"nl", "Dutch"},
        {"en", "English"},       {"et", "Estonian"},      {"fo", "Faroese"},
        {"fi", "Finnish"},       {"fr", "French"},        {"de", "German"},
        {"el", "Greek"},         {"he", "Hebrew"},        {"iw", "Hebrew"},
        {"is", "Icelandic"},     {"id", "Indonesian"},    {"in", "Indonesian"},
        {"it", "Italian"},       {"ja", "Japanese"},      {"ko", "Korean"},
        {"lv", "Latvian"},       {"lt", "Lithuanian"},    {"no", "Norwegian"},
        {"nb", "Norwegian"},     {"nn", "Norwegian"},     {"pl", "Polish"},
        {"pt", "Portuguese"},    {"ro", "Romanian"},      {"ru", "Russian"},
        {"sh", "SerboCroatian"}, {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"},
        {"bs", "SerboCroatian"}, {"sk", "Slovak"},        {"sl", "Slovenian"},
        {"es", "Spanish"},       {"sv", "Swedish"},       {"th", "Thai"},
        {"tr", "Turkish"},       {"uk", "Ukrainian"},     {"vi", "Vietnamese"},
        {"hi", "Hindi"},         {"hu", "Hungarian"},     {"zh", "Chinese"},
    }};
    // language[_TERRITORY][.codeset][@modifier]
    const std::string name = lower(locale.substr(0, locale.find_first_of(".@")));
    // "fr_FR.UTF-8" has become "fr_fr" here and gives "fr" for both parts. Without an underscore
    // `find` returns npos, so the whole name is the language and the territory stays empty.
    const std::string language = name.substr(0, name.find('_'));
    const std::string territory =
        name.find('_') == std::string::npos ? std::string() : name.substr(name.find('_') + 1);
    // "zh_TW" gives ChineseTraditional and "zh_SG" ChineseSimplified; a bare "zh" or another
    // territory gives plain Chinese.
    if (language == "zh") {
        if (territory == "tw" || territory == "hk" || territory == "mo")
            return "ChineseTraditional";
        if (territory == "cn" || territory == "sg")
            return "ChineseSimplified";
        return "Chinese";
    }
    // The code must match in full, so "C", "POSIX" and an empty locale end up as "Unknown".
    const auto it = std::find_if(kNames.begin(), kNames.end(),
                                 [&](const auto& entry) { return entry.first == language; });
    return it == kNames.end() ? "Unknown" : std::string(it->second);
}

}  // namespace korvel
