#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The content server's record of the application, as the information page shows it: the
// members of its "application_info" object. A member that is absent or not a string is empty.
struct ApplicationRecord {
    std::string titre;
    std::string description;
    std::string mail;
    std::string tel;
    std::string disclaimer;
    std::string logo_application;
    std::string couleur;
};

// The record in an answer of the app-info route; nothing when the answer is not JSON or has no
// "application_info" object.
std::optional<ApplicationRecord> readApplicationRecord(std::string_view answer);

// "#" and six hexadecimal digits: the only brand colour that goes into the label's markup.
bool isBrandColour(std::string_view text);

}  // namespace korvel
