#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel::server {

// The participant's answers of the scratch-game form, decoded.
struct GameRegistration {
    std::string email;
    std::string nom;
    std::string prenom;
    std::string societe;
    std::string telephone;
    std::string datenaissance;
    std::string okOptin;
    std::string extraName;
    std::string extraValue;
};

// Parses "nom;…;prenom;…;societe;…;telephone;…;datenaissance;…;ok_optin;…;{extraName};{extra}".
// Values typed by the player arrive percent-encoded, so a raw ";" only separates; the extra
// field's name is not typed by the player and may itself hold ";", so everything between the
// opt-in value and the last ";" is the name. Returns nullopt on a wrong layout or bad escape.
std::optional<GameRegistration> parseGameFields(std::string_view email, std::string_view fields);

}  // namespace korvel::server
