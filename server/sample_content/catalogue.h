#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::content {

// Everything the sample content holds besides the media bytes: the application record, one
// description per marker, the card holder's description, the game files and the target list.
// Media addresses start with "{base}", which the server replaces by its public address.
struct MarkerEntry {
    std::string targetId;
    std::string name;      // of the poster, as the target list shows it
    std::string title;     // printed on the poster
    std::string subtitle;  // printed under the title
    double widthMetres;
    double heightMetres;
    nlohmann::ordered_json description;
};

struct GameEntry {
    std::string layerId;
    nlohmann::ordered_json config;
};

struct Catalogue {
    std::string appName;
    nlohmann::ordered_json application;
    std::vector<MarkerEntry> markers;
    std::string cardHolderEmail;
    nlohmann::ordered_json cardHolderDescription;
    std::vector<GameEntry> games;
};

Catalogue buildCatalogue();

// The targets.json list for the vision backend: id, name, picture file, physical size.
nlohmann::ordered_json targetList(const Catalogue& catalogue);

}  // namespace korvel::content
