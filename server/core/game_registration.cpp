/*
 * Turns the answer string of the scratch-game form into a GameRegistration. The text is split at
 * raw semicolons before anything is decoded, so an escaped "%3B" inside an answer stays part of
 * that answer. The six fixed keys must appear in the order of kKeys, and one failed check or
 * decode rejects the whole input, so no partly filled result is returned.
 */
#include "core/game_registration.h"

#include <array>
#include <vector>

#include "core/percent_encoding.h"
#include "core/text_pieces.h"

namespace korvel::server {

std::optional<GameRegistration> parseGameFields(std::string_view email, std::string_view fields) {
    static constexpr std::array<std::string_view, 6> kKeys = {
        "nom", "prenom", "societe", "telephone", "datenaissance", "ok_optin"};
    const std::vector<std::string_view> pieces = splitAt(fields, ';');
    // Six key/value pairs, then at least the extra name and the extra value.
    if (pieces.size() < kKeys.size() * 2 + 2)
        return std::nullopt;

    std::array<std::string, 6> values;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const auto key = percentDecode(pieces[i * 2]);
        const auto value = percentDecode(pieces[i * 2 + 1]);
        if (!key || !value || *key != kKeys[i])
            return std::nullopt;
        values[i] = *value;
    }

    std::string rawExtraName;
    for (std::size_t i = kKeys.size() * 2; i + 1 < pieces.size(); ++i) {
        // Puts back the separators that splitting removed from the name. With 15 pieces, pieces 12
        // and 13 are joined again with ";" and piece 14 is the value.
        if (i > kKeys.size() * 2)
            rawExtraName.push_back(';');
        rawExtraName.append(pieces[i]);
    }
    const auto extraName = percentDecode(rawExtraName);
    const auto extraValue = percentDecode(pieces.back());
    const auto decodedEmail = percentDecode(email);
    if (!extraName || !extraValue || !decodedEmail)
        return std::nullopt;

    GameRegistration registration;
    registration.email = *decodedEmail;
    // The indexes follow the order of kKeys, so both have to change together.
    registration.nom = values[0];
    registration.prenom = values[1];
    registration.societe = values[2];
    registration.telephone = values[3];
    registration.datenaissance = values[4];
    registration.okOptin = values[5];
    registration.extraName = *extraName;
    registration.extraValue = *extraValue;
    return registration;
}

}  // namespace korvel::server
