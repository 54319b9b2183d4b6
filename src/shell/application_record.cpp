/*
 * Parses the content server's app-info answer into a record of plain strings, and checks the form
 * of a colour text.
 */
#include "shell/application_record.h"

#include <cctype>

#include <nlohmann/json.hpp>

namespace korvel {

namespace {

using Json = nlohmann::ordered_json;

// A missing, null or numeric member comes out as an empty string, so one bad member does not cost
// the others.
std::string member(const Json& record, const char* name) {
    const auto it = record.find(name);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

}  // namespace

std::optional<ApplicationRecord> readApplicationRecord(std::string_view answer) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and
    // fails the next test.
    const Json document = Json::parse(answer, nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    const auto info = document.find("application_info");
    if (info == document.end() || !info->is_object())
        return std::nullopt;
    return ApplicationRecord{member(*info, "titre"),      member(*info, "description"),
                             member(*info, "mail"),       member(*info, "tel"),
                             member(*info, "disclaimer"), member(*info, "logo_application"),
                             member(*info, "couleur")};
}

bool isBrandColour(std::string_view text) {
    // The length is tested first, so that text[0] exists even for an empty text.
    if (text.size() != 7 || text[0] != '#')
        return false;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

}  // namespace korvel
