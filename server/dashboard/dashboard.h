#pragma once

#include <httplib.h>

#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "dashboard/dashboard_sessions.h"
#include "dashboard/overview_store.h"

namespace korvel::server {

// The dashboard's token file cannot be read or holds no token.
class DashboardError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The publishers' dashboard under /dashboard/: a login form taking the publisher's token, then
// the pages and the JSON API under /dashboard/api/, each answered only within a session (401
// otherwise). The token is read from a file, never logged; sessions live in this process only.
class Dashboard {
  public:
    static constexpr std::size_t kBodyLimit = 4096;
    static constexpr const char* kCookie = "korvel_session";

    // secureCookies: the server speaks HTTPS, so the session cookie is sent over it only.
    Dashboard(const std::filesystem::path& tokenFile, Database& database, bool secureCookies);

    // "/dashboard" and everything under "/dashboard/".
    static bool handles(std::string_view path);

    void get(const httplib::Request& req, httplib::Response& res);
    void post(const httplib::Request& req, std::string_view body, httplib::Response& res);

  private:
    bool signedIn(const httplib::Request& req);
    void refuse(const httplib::Request& req, httplib::Response& res);
    void login(std::string_view body, httplib::Response& res);
    void logout(const httplib::Request& req, httplib::Response& res);
    void overviewAnswer(const httplib::Request& req, httplib::Response& res, bool json);

    DashboardSessions sessions_;
    OverviewStore store_;
    bool secureCookies_;
};

}  // namespace korvel::server
