#pragma once

#include <httplib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/database.h"
#include "dashboard/dashboard_sessions.h"
#include "dashboard/games_store.h"
#include "dashboard/login_throttle.h"
#include "dashboard/marker_store.h"
#include "dashboard/overview_store.h"
#include "dashboard/page_query.h"
#include "dashboard/picture_store.h"
#include "dashboard/time_zone.h"

namespace korvel::server {

class ContentFolder;

// The dashboard's token file cannot be read or holds no token.
class DashboardError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The publishers' dashboard under /dashboard/: a login form taking the publisher's token, then
// the pages and the JSON API under /dashboard/api/, each answered only within a session (401
// otherwise). The token is read from a file, never logged; sessions live in this process only.
// Logins are throttled per client address.
class Dashboard {
  public:
    static constexpr std::size_t kBodyLimit = 4096;
    static constexpr const char* kCookie = "korvel_session";

    // secureCookies: the server speaks HTTPS, so the session cookie is sent over it only.
    Dashboard(const std::filesystem::path& tokenFile, Database& database,
              const ContentFolder& content, bool secureCookies);

    // "/dashboard" and everything under "/dashboard/".
    static bool handles(std::string_view path);

    void get(const httplib::Request& req, httplib::Response& res);
    void post(const httplib::Request& req, std::string_view body, httplib::Response& res);

  private:
    // What a page or API answer was asked for, or the refusal already sent.
    struct Asked {
        PageQuery query;
        std::optional<PublisherTimeZone> zone;
    };

    bool signedIn(const httplib::Request& req);
    void refuse(const httplib::Request& req, httplib::Response& res);
    void login(const httplib::Request& req, std::string_view body, httplib::Response& res);
    void logout(const httplib::Request& req, httplib::Response& res);
    // The page's query; nullopt once a 400 answer was sent. needs: "app", "marker".
    std::optional<Asked> asked(const httplib::Request& req, httplib::Response& res, bool json,
                               bool needsApp, bool needsMarker);
    void overviewAnswer(const httplib::Request& req, httplib::Response& res, bool json);
    void markerAnswer(const httplib::Request& req, httplib::Response& res, bool json);
    void gamesAnswer(const httplib::Request& req, httplib::Response& res, bool json);
    void picturesAnswer(const httplib::Request& req, httplib::Response& res, bool json);
    // "/dashboard/pictures/{id}.png" and "/dashboard/pictures/{id}/thumbnail.png".
    bool pictureFile(const std::string& path, httplib::Response& res);

    DashboardSessions sessions_;
    LoginThrottle throttle_;
    OverviewStore overviews_;
    MarkerStore markers_;
    GamesStore games_;
    PictureStore pictures_;
    bool secureCookies_;
};

}  // namespace korvel::server
