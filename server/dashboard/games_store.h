#pragma once

#include <optional>
#include <string>

#include "core/database.h"
#include "dashboard/games_figures.h"
#include "dashboard/time_zone.h"

namespace korvel::server {

class ContentFolder;

// The figures of the games page: the plays and registrations stored, the prizes of the game
// files in the content folder, on one snapshot of the store. Every statement binds its values; a
// failed query throws StorageError.
class GamesStore {
  public:
    GamesStore(Database& database, const ContentFolder& content)
        : database_(database), content_(content) {}

    // Without a period: the kDefaultPeriodDays days ending with the application's latest play.
    GamesFigures games(const std::string& application, const std::optional<Period>& period,
                       const PublisherTimeZone& zone);

  private:
    Database& database_;
    const ContentFolder& content_;
};

}  // namespace korvel::server
