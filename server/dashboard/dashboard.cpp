#include "dashboard/dashboard.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/percent_encoding.h"
#include "dashboard/dashboard_pages.h"

namespace korvel::server {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr auto kSessionLifetime = 8h;
constexpr std::string_view kApiPrefix = "/dashboard/api/";

std::string readToken(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    if (!in || !(bytes << in.rdbuf()))
        throw DashboardError("cannot read the dashboard token file " + file.string());
    std::string token = bytes.str();
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!token.empty() && space(token.back()))
        token.pop_back();
    std::size_t start = 0;
    while (start < token.size() && space(token[start]))
        ++start;
    token.erase(0, start);
    if (token.empty())
        throw DashboardError("the dashboard token file " + file.string() + " holds no token");
    return token;
}

// Every dashboard answer: never cached, never framed, no script, no referrer.
void secureHeaders(httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                   "frame-ancestors 'none'; base-uri 'none'");
}

void sendHtml(httplib::Response& res, int status, const std::string& page) {
    secureHeaders(res);
    res.status = status;
    res.set_content(page, "text/html; charset=utf-8");
}

void sendJson(httplib::Response& res, int status, const ordered_json& body) {
    secureHeaders(res);
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, ordered_json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void redirect(httplib::Response& res, const std::string& to) {
    secureHeaders(res);
    res.status = 303;
    res.set_header("Location", to);
}

bool isApi(std::string_view path) {
    return path.starts_with(kApiPrefix);
}

// The value of one field of an application/x-www-form-urlencoded body.
std::optional<std::string> formField(std::string_view body, std::string_view name) {
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        std::string pair(body.substr(0, amp));
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        for (char& c : pair) {
            if (c == '+')
                c = ' ';
        }
        const std::size_t eq = pair.find('=');
        if (percentDecode(std::string_view(pair).substr(0, eq)) != std::string(name))
            continue;
        return percentDecode(eq == std::string::npos ? "" : std::string_view(pair).substr(eq + 1));
    }
    return std::nullopt;
}

// Every value of the session cookie the request carries.
std::vector<std::string> sessionCookies(const httplib::Request& req) {
    std::vector<std::string> ids;
    const std::string prefix = std::string(Dashboard::kCookie) + "=";
    const std::size_t headers = req.get_header_value_count("Cookie");
    for (std::size_t i = 0; i < headers; ++i) {
        const std::string header = req.get_header_value("Cookie", i);
        std::string_view rest = header;
        while (!rest.empty()) {
            const std::size_t semi = rest.find(';');
            std::string_view item = rest.substr(0, semi);
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
            while (!item.empty() && item.front() == ' ')
                item.remove_prefix(1);
            if (item.starts_with(prefix))
                ids.emplace_back(item.substr(prefix.size()));
        }
    }
    return ids;
}

std::optional<std::chrono::sys_days> strictDay(const std::string& text) {
    // The form's own "YYYY-MM-DD".
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    return parseDay(text);
}

ordered_json overviewJson(const Overview& overview) {
    ordered_json days = ordered_json::array();
    for (const DayOpens& day : overview.days)
        days.push_back({{"day", isoDay(day.day)}, {"opens", day.opens}});
    ordered_json markers = ordered_json::array();
    for (const MarkerFigures& marker : overview.topMarkers) {
        markers.push_back({{"marker_id", marker.markerId},
                           {"opens", marker.opens},
                           {"total_seconds", marker.totalSeconds}});
    }
    return {{"application", overview.application},
            {"from", isoDay(overview.from)},
            {"to", isoDay(overview.to)},
            {"opens", overview.opens},
            {"total_seconds", overview.totalSeconds},
            {"timed_opens", overview.timedOpens},
            {"undated_opens", overview.undatedOpens},
            {"days", days},
            {"top_markers", markers}};
}

}  // namespace

Dashboard::Dashboard(const std::filesystem::path& tokenFile, Database& database, bool secureCookies)
    : sessions_(readToken(tokenFile), kSessionLifetime),
      store_(database),
      secureCookies_(secureCookies) {}

bool Dashboard::handles(std::string_view path) {
    return path == "/dashboard" || path.starts_with("/dashboard/");
}

bool Dashboard::signedIn(const httplib::Request& req) {
    const auto now = DashboardSessions::Clock::now();
    for (const std::string& id : sessionCookies(req)) {
        if (sessions_.valid(id, now))
            return true;
    }
    return false;
}

void Dashboard::refuse(const httplib::Request& req, httplib::Response& res) {
    if (isApi(req.path)) {
        sendJson(res, 401, ordered_json{{"error", "authentication required"}});
    } else {
        sendHtml(res, 401, loginPage(""));
    }
}

void Dashboard::get(const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/dashboard") {
        redirect(res, "/dashboard/");
        return;
    }
    if (req.path == "/dashboard/login") {
        sendHtml(res, 200, loginPage(""));
        return;
    }
    if (!signedIn(req)) {
        refuse(req, res);
        return;
    }
    if (req.path == "/dashboard/") {
        sendHtml(res, 200, applicationsPage(store_.applications()));
    } else if (req.path == "/dashboard/overview") {
        overviewAnswer(req, res, false);
    } else if (req.path == "/dashboard/api/applications") {
        sendJson(res, 200, ordered_json{{"applications", store_.applications()}});
    } else if (req.path == "/dashboard/api/overview") {
        overviewAnswer(req, res, true);
    } else if (isApi(req.path)) {
        sendJson(res, 404, ordered_json{{"error", "unknown dashboard route"}});
    } else {
        sendHtml(res, 404, notFoundPage());
    }
}

void Dashboard::post(const httplib::Request& req, std::string_view body, httplib::Response& res) {
    if (req.path == "/dashboard/login") {
        login(body, res);
        return;
    }
    if (!signedIn(req)) {
        refuse(req, res);
        return;
    }
    if (req.path == "/dashboard/logout") {
        logout(req, res);
    } else if (isApi(req.path)) {
        sendJson(res, 404, ordered_json{{"error", "unknown dashboard route"}});
    } else {
        sendHtml(res, 404, notFoundPage());
    }
}

void Dashboard::login(std::string_view body, httplib::Response& res) {
    const auto token = formField(body, "token");
    if (!token || !sessions_.tokenMatches(*token)) {
        sendHtml(res, 401, loginPage("Jeton incorrect."));
        return;
    }
    const std::string id = sessions_.open(DashboardSessions::Clock::now());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sessions_.lifetime());
    res.set_header("Set-Cookie", std::string(kCookie) + "=" + id +
                                     "; Path=/dashboard/; HttpOnly; SameSite=Strict; Max-Age=" +
                                     std::to_string(seconds.count()) +
                                     (secureCookies_ ? "; Secure" : ""));
    redirect(res, "/dashboard/");
}

void Dashboard::logout(const httplib::Request& req, httplib::Response& res) {
    for (const std::string& id : sessionCookies(req))
        sessions_.close(id);
    res.set_header("Set-Cookie", std::string(kCookie) +
                                     "=; Path=/dashboard/; HttpOnly; SameSite=Strict; Max-Age=0" +
                                     (secureCookies_ ? "; Secure" : ""));
    redirect(res, "/dashboard/login");
}

void Dashboard::overviewAnswer(const httplib::Request& req, httplib::Response& res, bool json) {
    const auto fail = [&](const std::string& english, const std::string& french) {
        if (json) {
            sendJson(res, 400, ordered_json{{"error", english}});
        } else {
            sendHtml(res, 400, errorPage(french));
        }
    };
    if (!req.has_param("app")) {
        fail("the app parameter is required", "Choisissez une application.");
        return;
    }
    std::optional<Period> period;
    if (req.has_param("from") || req.has_param("to")) {
        const auto from = strictDay(req.get_param_value("from"));
        const auto to = strictDay(req.get_param_value("to"));
        if (!from || !to || *from > *to) {
            fail("from and to must be days YYYY-MM-DD, from not after to",
                 "La période doit aller d'une date à une date postérieure.");
            return;
        }
        if ((*to - *from).count() >= kMaxPeriodDays) {
            fail("the period is longer than " + std::to_string(kMaxPeriodDays) + " days",
                 "La période dépasse " + std::to_string(kMaxPeriodDays) + " jours.");
            return;
        }
        period = Period{*from, *to};
    }
    const Overview overview = store_.overview(req.get_param_value("app"), period);
    if (json) {
        sendJson(res, 200, overviewJson(overview));
    } else {
        sendHtml(res, 200, overviewPage(overview));
    }
}

}  // namespace korvel::server
