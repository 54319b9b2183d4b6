/*
 * Serves the statistics dashboard as French HTML pages and as JSON answers under an API prefix.
 * get and post route by exact path, and apart from the /dashboard redirect, the login and the
 * icon, a request must carry a live session cookie. The figures take one route: asked checks the
 * query and answers any error itself, a reader object computes the figures, and a JSON builder or
 * a page function writes them out. login joins the throttle to the session store, and every answer
 * goes through secureHeaders.
 */
#include "dashboard/dashboard.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/percent_encoding.h"
#include "dashboard/dashboard_pages.h"
#include "dashboard/games_page.h"
#include "dashboard/marker_page.h"
#include "dashboard/overview_page.h"
#include "dashboard/pictures_page.h"

namespace korvel::server {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr auto kSessionLifetime = 8h;
constexpr auto kLoginWindow = 1min;
constexpr std::string_view kApiPrefix = "/dashboard/api/";
constexpr const char* kIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
    "<rect width=\"16\" height=\"16\" rx=\"3\" fill=\"#1f3a5f\"/>"
    "<rect x=\"3\" y=\"8\" width=\"2\" height=\"5\" fill=\"#fff\"/>"
    "<rect x=\"7\" y=\"5\" width=\"2\" height=\"8\" fill=\"#fff\"/>"
    "<rect x=\"11\" y=\"3\" width=\"2\" height=\"10\" fill=\"#fff\"/></svg>";

// Blanks and line ends around the token are dropped, so the newline an editor adds does not become
// part of the secret. Blanks inside it stay. Both failures throw, and as the constructor calls
// this in its initialiser list, no Dashboard exists without a token.
std::string readToken(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    // Streaming an empty file sets the fail bit, so a file of zero bytes is reported as
    // unreadable, and one with only blanks as holding no token.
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
    // default-src 'none' refuses whatever is not listed after it, so a page that starts to use
    // another kind of resource needs its source added here.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; "
                   "form-action 'self'; "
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
    // Client texts may hold bytes that are not valid UTF-8, on which dump throws by default. With
    // replace they become U+FFFD and the rest of the answer still goes out. The indent of -1 keeps
    // the JSON on one line.
    res.set_content(body.dump(-1, ' ', false, ordered_json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void redirect(httplib::Response& res, const std::string& to) {
    secureHeaders(res);
    // 303 makes the browser follow with a GET, also after a POST, so reloading the page that
    // follows does not send the login form again.
    res.status = 303;
    res.set_header("Location", to);
}

bool isApi(std::string_view path) {
    // The prefix ends in a slash, so "/dashboard/api" itself is treated as a page and gets HTML
    // errors.
    return path.starts_with(kApiPrefix);
}

// The value of one field of an application/x-www-form-urlencoded body.
std::optional<std::string> formField(std::string_view body, std::string_view name) {
    // Takes the pairs from left to right and returns the first whose name matches; later ones of
    // the same name are ignored. nullopt tells a missing field from an empty one.
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        std::string pair(body.substr(0, amp));
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        // Plus signs turn into blanks before percent decoding, not after, or an encoded plus would
        // be lost: "1+2%2B3" must read as "1 2+3".
        for (char& c : pair) {
            if (c == '+')
                c = ' ';
        }
        const std::size_t eq = pair.find('=');
        if (percentDecode(std::string_view(pair).substr(0, eq)) != std::string(name))
            continue;
        // A pair without '=' is a name with an empty value. In the name test above, substr up to
        // npos then takes the whole pair.
        return percentDecode(eq == std::string::npos ? "" : std::string_view(pair).substr(eq + 1));
    }
    return std::nullopt;
}

// Every value of the session cookie the request carries.
std::vector<std::string> sessionCookies(const httplib::Request& req) {
    // The cookie can occur more than once, in one header or in several, so all values are
    // gathered: signedIn needs one that is valid, and logout closes them all.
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
            // Browsers part cookies with "; ", which leaves a blank in front of each item but the
            // first.
            while (!item.empty() && item.front() == ' ')
                item.remove_prefix(1);
            // The prefix includes the '=', so a cookie whose name only begins like this one does
            // not match.
            if (item.starts_with(prefix))
                ids.emplace_back(item.substr(prefix.size()));
        }
    }
    return ids;
}

// The shape is tested first, so "2024-1-5" is refused whatever parseDay would accept.
std::optional<std::chrono::sys_days> strictDay(const std::string& text) {
    // The form's own "YYYY-MM-DD", before the year 9999: the stored UTC texts have four-digit
    // years, and a period's end is compared as the text of the day after it.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || text.starts_with("9999"))
        return std::nullopt;
    return parseDay(text);
}

ordered_json daysJson(const std::vector<DayOpens>& days) {
    ordered_json out = ordered_json::array();
    // A brace list of name and value pairs becomes a JSON object, and ordered_json keeps the keys
    // in the order written. The other builders rely on both.
    for (const DayOpens& day : days)
        out.push_back({{"day", isoDay(day.day)}, {"opens", day.opens}});
    return out;
}

ordered_json timeOnMarkerJson(const TimeOnMarker& figures) {
    ordered_json ranges = ordered_json::array();
    for (std::size_t i = 0; i < figures.visits.size(); ++i) {
        // Range i ends below bound i. A range past the last bound has no upper end, so its
        // below_seconds is null and not a number.
        ranges.push_back(
            {{"below_seconds", i < kTimeOnMarkerBounds.size() ? ordered_json(kTimeOnMarkerBounds[i])
                                                              : ordered_json(nullptr)},
             {"visits", figures.visits[i]}});
    }
    return {{"ranges", ranges}, {"unreadable", figures.unreadable}};
}

ordered_json overviewJson(const Overview& overview) {
    ordered_json markers = ordered_json::array();
    for (const MarkerFigures& marker : overview.topMarkers) {
        markers.push_back({{"marker_id", marker.markerId},
                           {"opens", marker.opens},
                           {"total_seconds", marker.totalSeconds}});
    }
    return {{"application", overview.application},
            {"time_zone", overview.timeZone},
            {"from", isoDay(overview.period.from)},
            {"to", isoDay(overview.period.to)},
            {"opens", overview.opens},
            {"total_seconds", overview.totalSeconds},
            {"timed_opens", overview.timedOpens},
            {"undated_opens", overview.undatedOpens},
            {"days", daysJson(overview.days)},
            {"time_on_marker", timeOnMarkerJson(overview.timeOnMarker)},
            {"top_markers", markers}};
}

ordered_json markerJson(const MarkerDetail& detail) {
    ordered_json orientations = ordered_json::array();
    for (const OrientationShare& share : detail.orientations)
        orientations.push_back({{"orientation", share.orientation}, {"visits", share.visits}});
    ordered_json contents = ordered_json::array();
    for (const ContentFigures& c : detail.contents) {
        // The count of unreadable durations goes out as invalid_durations here, but as unreadable
        // in timeOnMarkerJson. Both are names in the API's answers.
        contents.push_back({{"content_id", c.contentId},
                            {"visits", c.visits},
                            {"played", c.played},
                            {"paused", c.paused},
                            {"fullscreen", c.fullscreen},
                            {"muted", c.muted},
                            {"total_seconds", c.totalSeconds},
                            {"invalid_durations", c.unreadable}});
    }
    return {{"application", detail.application},
            {"marker_id", detail.markerId},
            {"time_zone", detail.timeZone},
            {"from", isoDay(detail.period.from)},
            {"to", isoDay(detail.period.to)},
            {"opens", detail.opens},
            {"total_seconds", detail.totalSeconds},
            {"timed_opens", detail.timedOpens},
            {"undated_opens", detail.undatedOpens},
            {"days", daysJson(detail.days)},
            {"time_on_marker", timeOnMarkerJson(detail.timeOnMarker)},
            {"orientations", orientations},
            {"contents", contents}};
}

ordered_json gamesJson(const GamesFigures& games) {
    ordered_json layers = ordered_json::array();
    for (const LayerPlays& layer : games.layers) {
        ordered_json prizes = ordered_json::array();
        for (const PrizeStock& prize : layer.prizes) {
            // A prize without a stock gives null for both stock and left, which is not the same as
            // 0. More may have been awarded than the stock holds, so left stops at zero: stock 5
            // and awarded 2 give 3, stock 5 and awarded 7 give 0.
            prizes.push_back(
                {{"prize_id", prize.prizeId},
                 {"name", prize.name},
                 {"stock", prize.stock ? ordered_json(*prize.stock) : ordered_json(nullptr)},
                 {"awarded", prize.awarded},
                 {"left", prize.stock ? ordered_json(
                                            std::max<std::int64_t>(*prize.stock - prize.awarded, 0))
                                      : ordered_json(nullptr)}});
        }
        layers.push_back({{"marker_uid", layer.markerUid},
                          {"layer_id", layer.layerId},
                          {"plays", layer.plays},
                          {"won", layer.won},
                          {"lost", layer.lost},
                          {"errors", layer.errors},
                          {"registered", layer.registered},
                          {"prizes", prizes}});
    }
    ordered_json participants = ordered_json::array();
    for (const Participant& p : games.participants) {
        // These are participants' personal details. get reaches this builder only after its
        // signedIn test, and a new caller needs the same test.
        participants.push_back({{"received_at", p.receivedAt},
                                {"marker_uid", p.markerUid},
                                {"outcome", p.outcome},
                                {"email", p.email},
                                {"nom", p.nom},
                                {"prenom", p.prenom},
                                {"societe", p.societe},
                                {"telephone", p.telephone},
                                {"datenaissance", p.datenaissance},
                                {"ok_optin", p.okOptin}});
    }
    return {{"application", games.application},
            {"time_zone", games.timeZone},
            {"from", isoDay(games.period.from)},
            {"to", isoDay(games.period.to)},
            {"layers", layers},
            {"registrations", games.registrations},
            {"opt_ins", games.optIns},
            {"participants", participants}};
}

ordered_json picturesJson(const PictureList& list) {
    ordered_json pictures = ordered_json::array();
    for (const PictureEntry& p : list.pictures) {
        // The two paths built from the id must keep the form that pictureFile takes apart: id 12
        // gives "/dashboard/pictures/12.png" and "/dashboard/pictures/12/thumbnail.png".
        const std::string id = std::to_string(p.id);
        pictures.push_back({{"id", p.id},
                            {"received_at", p.receivedAt},
                            {"udid", p.udid},
                            {"interface", p.interfaceName},
                            {"frame_count", p.frameCount},
                            {"width", p.width},
                            {"height", p.height},
                            {"bytes", p.bytes},
                            {"picture", "/dashboard/pictures/" + id + ".png"},
                            {"thumbnail", "/dashboard/pictures/" + id + "/thumbnail.png"}});
    }
    return {{"total", list.total},
            {"page", list.page},
            {"per_page", PictureList::kPerPage},
            {"pictures", pictures}};
}

// A positive decimal id of at most 18 digits, all of the text.
std::optional<std::int64_t> pictureId(std::string_view text) {
    // Eighteen digits stay below 10^18, which fits in 64 signed bits, so the sum in the loop
    // cannot overflow. Leading zeros are accepted, "007" being 7, while "0" is refused at the end.
    // picturesAnswer reads its page number with this too.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t id = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        id = id * 10 + (c - '0');
    }
    return id > 0 ? std::optional(id) : std::nullopt;
}

}  // namespace

// The token file is read here and nowhere else, so a changed token needs a new Dashboard. A
// DashboardError from readToken leaves the constructor.
Dashboard::Dashboard(const std::filesystem::path& tokenFile, Database& database,
                     const ContentFolder& content, bool secureCookies)
    : sessions_(readToken(tokenFile), kSessionLifetime),
      throttle_(kLoginWindow),
      overviews_(database),
      markers_(database),
      games_(database, content),
      pictures_(database),
      secureCookies_(secureCookies) {}

bool Dashboard::handles(std::string_view path) {
    // The second test has the slash so that a path like "/dashboards" is left to others.
    return path == "/dashboard" || path.starts_with("/dashboard/");
}

// One valid cookie is enough, so a stale one sent beside it does not sign the user out. All are
// judged at the same instant.
bool Dashboard::signedIn(const httplib::Request& req) {
    const auto now = DashboardSessions::Clock::now();
    for (const std::string& id : sessionCookies(req)) {
        if (sessions_.valid(id, now))
            return true;
    }
    return false;
}

// A page request gets the login form itself with status 401, not a redirect. The path first asked
// for is not kept: after signing in, the user lands on "/dashboard/".
void Dashboard::refuse(const httplib::Request& req, httplib::Response& res) {
    if (isApi(req.path)) {
        sendJson(res, 401, ordered_json{{"error", "authentication required"}});
    } else {
        sendHtml(res, 401, loginPage(""));
    }
}

void Dashboard::get(const httplib::Request& req, httplib::Response& res) {
    // The session cookie is set for Path=/dashboard/, so browsers do not send it to "/dashboard".
    // This redirect must therefore come before the session test, or a signed-in user would be
    // shown the login form here.
    if (req.path == "/dashboard") {
        redirect(res, "/dashboard/");
        return;
    }
    if (req.path == "/dashboard/login") {
        sendHtml(res, 200, loginPage(""));
        return;
    }
    if (req.path == "/dashboard/icon.svg") {
        // The pages' icon, shown on the login form too: nothing of the publisher's.
        secureHeaders(res);
        res.set_content(kIcon, "image/svg+xml");
        return;
    }
    // Every route below relies on this test. One that shows records belongs after it, and only
    // what a stranger may see goes above.
    if (!signedIn(req)) {
        refuse(req, res);
        return;
    }
    if (req.path == "/dashboard/") {
        // Nothing is required here, but a bad period or time zone is still refused. When asked
        // gives nullopt it has already written the answer, so there is no else branch.
        if (const auto request = asked(req, res, false, false, false))
            sendHtml(res, 200, applicationsPage(overviews_.applications(), request->query));
    } else if (req.path == "/dashboard/overview") {
        overviewAnswer(req, res, false);
    } else if (req.path == "/dashboard/marker") {
        markerAnswer(req, res, false);
    } else if (req.path == "/dashboard/games") {
        gamesAnswer(req, res, false);
    } else if (req.path == "/dashboard/pictures") {
        picturesAnswer(req, res, false);
    } else if (req.path == "/dashboard/api/applications") {
        sendJson(res, 200, ordered_json{{"applications", overviews_.applications()}});
    } else if (req.path == "/dashboard/api/overview") {
        overviewAnswer(req, res, true);
    } else if (req.path == "/dashboard/api/marker") {
        markerAnswer(req, res, true);
    } else if (req.path == "/dashboard/api/games") {
        gamesAnswer(req, res, true);
    } else if (req.path == "/dashboard/api/pictures") {
        picturesAnswer(req, res, true);
    } else if (isApi(req.path)) {
        // Has to follow the exact API routes above, as it takes every other path under the prefix.
        // API callers thus get a JSON 404 and never reach the picture lookup.
        sendJson(res, 404, ordered_json{{"error", "unknown dashboard route"}});
    } else if (!pictureFile(req.path, res)) {
        // pictureFile returns false for a path of another shape, a bad id and a picture that does
        // not exist, so all three end in the same page.
        sendHtml(res, 404, notFoundPage());
    }
}

void Dashboard::post(const httplib::Request& req, std::string_view body, httplib::Response& res) {
    // Signing in is the one POST open to a caller without a session, so it is handled before the
    // test.
    if (req.path == "/dashboard/login") {
        login(req, body, res);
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

void Dashboard::login(const httplib::Request& req, std::string_view body, httplib::Response& res) {
    const auto now = LoginThrottle::Clock::now();
    // The wait is checked before the token is looked at. While an address has to wait, even the
    // right token is refused, and the answer does not tell whether it was right.
    const auto wait = throttle_.wait(req.remote_addr, now);
    if (wait > LoginThrottle::Clock::duration::zero()) {
        // Rounded up, so that a client who waits as told is not early: 2.3 s is announced as 3,
        // and 0.4 s as 1 and not 0.
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
        res.set_header("Retry-After", std::to_string(seconds));
        sendHtml(res, 429,
                 loginPage("Trop de tentatives de connexion. Réessayez dans " +
                           std::to_string(seconds) + " s."));
        return;
    }
    const auto token = formField(body, "token");
    // A body without a token field counts as a failed attempt, just like a wrong token.
    if (!token || !sessions_.tokenMatches(*token)) {
        throttle_.failed(req.remote_addr, now);
        sendHtml(res, 401, loginPage("Jeton incorrect."));
        return;
    }
    throttle_.succeeded(req.remote_addr);
    const std::string id = sessions_.open(DashboardSessions::Clock::now());
    // The cookie's age is taken from the session store rather than from the constant, so the
    // browser and the server work from one lifetime.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sessions_.lifetime());
    // HttpOnly keeps the id from scripts, and SameSite=Strict keeps requests started by other
    // sites from carrying it, which matters for the logout POST. Secure is optional because
    // browsers do not return such a cookie over plain HTTP, where nobody could then stay signed
    // in.
    res.set_header("Set-Cookie", std::string(kCookie) + "=" + id +
                                     "; Path=/dashboard/; HttpOnly; SameSite=Strict; Max-Age=" +
                                     std::to_string(seconds.count()) +
                                     (secureCookies_ ? "; Secure" : ""));
    redirect(res, "/dashboard/");
}

// The sessions are closed on the server first, so a copy of the cookie is of no use afterwards.
void Dashboard::logout(const httplib::Request& req, httplib::Response& res) {
    for (const std::string& id : sessionCookies(req))
        sessions_.close(id);
    // Max-Age=0 makes the browser drop the cookie. Name and Path must be the same as in login, or
    // the browser takes this for another cookie and keeps the old one.
    res.set_header("Set-Cookie", std::string(kCookie) +
                                     "=; Path=/dashboard/; HttpOnly; SameSite=Strict; Max-Age=0" +
                                     (secureCookies_ ? "; Secure" : ""));
    redirect(res, "/dashboard/login");
}

// Reads the parameters shared by the pages and the API. nullopt means that a 400 has been written
// to res, as JSON or as a page according to json, and the caller must return without touching it.
// The checks run in order, and the first to fail is the one reported.
std::optional<Dashboard::Asked> Dashboard::asked(const httplib::Request& req,
                                                 httplib::Response& res, bool json, bool needsApp,
                                                 bool needsMarker) {
    const auto fail = [&](const std::string& english, const std::string& french) {
        if (json) {
            sendJson(res, 400, ordered_json{{"error", english}});
        } else {
            sendHtml(res, 400, errorPage(french));
        }
        return std::nullopt;
    };
    Asked out;
    // Only presence is tested: "app=" with no value passes and gives an empty application. The
    // same holds for marker.
    if (needsApp && !req.has_param("app"))
        return fail("the app parameter is required", "Choisissez une application.");
    if (needsMarker && !req.has_param("marker"))
        return fail("the marker parameter is required", "Choisissez un marqueur.");
    out.query.application = req.get_param_value("app");
    out.query.markerId = req.get_param_value("marker");
    // One end alone is not enough: the missing one reads as an empty text, which strictDay
    // refuses. With neither given, query.period stays as it was constructed and the readers
    // receive that.
    if (req.has_param("from") || req.has_param("to")) {
        const auto from = strictDay(req.get_param_value("from"));
        const auto to = strictDay(req.get_param_value("to"));
        if (!from || !to || *from > *to) {
            return fail("from and to must be days YYYY-MM-DD, from not after to",
                        "La période doit aller d'une date à une date postérieure.");
        }
        // Both end days belong to the period, so it covers one day more than the difference. From
        // a day to itself the difference is 0 for one day, and a difference equal to
        // kMaxPeriodDays is already one day too long.
        if ((*to - *from).count() >= kMaxPeriodDays) {
            return fail("the period is longer than " + std::to_string(kMaxPeriodDays) + " days",
                        "La période dépasse " + std::to_string(kMaxPeriodDays) + " jours.");
        }
        out.query.period = Period{*from, *to};
    }
    // A form sent with its zone left blank gives "tz=", which means the default zone, as when tz
    // is absent, and is not an error.
    const std::string zone = req.has_param("tz") && !req.get_param_value("tz").empty()
                                 ? req.get_param_value("tz")
                                 : PublisherTimeZone::kDefault;
    out.zone = PublisherTimeZone::named(zone);
    if (!out.zone) {
        return fail("tz must be a time zone of the IANA database, such as Europe/Paris",
                    "Fuseau horaire inconnu : choisissez un fuseau comme Europe/Paris.");
    }
    // The name comes from the zone in use, so it is filled in also when the request named none.
    out.query.timeZone = out.zone->name();
    return out;
}

// The pattern of the four answer methods: json selects how errors and figures are written, not how
// they are computed, so a page and its API route show the same numbers.
void Dashboard::overviewAnswer(const httplib::Request& req, httplib::Response& res, bool json) {
    const auto request = asked(req, res, json, true, false);
    if (!request)
        return;
    const Overview overview =
        overviews_.overview(request->query.application, request->query.period, *request->zone);
    if (json) {
        sendJson(res, 200, overviewJson(overview));
    } else {
        sendHtml(res, 200, overviewPage(overview, request->query));
    }
}

void Dashboard::markerAnswer(const httplib::Request& req, httplib::Response& res, bool json) {
    // The only answer that requires a marker besides the application.
    const auto request = asked(req, res, json, true, true);
    if (!request)
        return;
    const MarkerDetail detail = markers_.marker(request->query.application, request->query.markerId,
                                                request->query.period, *request->zone);
    if (json) {
        sendJson(res, 200, markerJson(detail));
    } else {
        sendHtml(res, 200, markerPage(detail, request->query));
    }
}

void Dashboard::gamesAnswer(const httplib::Request& req, httplib::Response& res, bool json) {
    const auto request = asked(req, res, json, true, false);
    if (!request)
        return;
    const GamesFigures games =
        games_.games(request->query.application, request->query.period, *request->zone);
    if (json) {
        sendJson(res, 200, gamesJson(games));
    } else {
        // The page gets the zone as well as the figures. The JSON form gives received_at as it
        // stands in the figures and only names the zone.
        sendHtml(res, 200, gamesPage(games, request->query, *request->zone));
    }
}

void Dashboard::picturesAnswer(const httplib::Request& req, httplib::Response& res, bool json) {
    // Neither application nor marker is required, and the list is not narrowed by them or by the
    // period, as only the page number reaches the reader. asked still refuses a bad period or
    // zone, and the page needs its query and zone.
    const auto request = asked(req, res, json, false, false);
    if (!request)
        return;
    std::int64_t page = 1;
    if (req.has_param("page")) {
        const auto number = pictureId(req.get_param_value("page"));
        // Text that is no number, zero and anything above 1'000'000 get the same 400. An empty
        // "page=" is refused too; only a missing parameter means page 1.
        if (!number || *number > 1'000'000) {
            if (json) {
                sendJson(res, 400, ordered_json{{"error", "page must be a positive number"}});
            } else {
                sendHtml(res, 400, errorPage("Numéro de page incorrect."));
            }
            return;
        }
        page = *number;
    }
    const PictureList list = pictures_.pictures(page);
    if (json) {
        sendJson(res, 200, picturesJson(list));
    } else {
        sendHtml(res, 200, picturesPage(list, request->query, *request->zone));
    }
}

// Returns true once the image has been written. On false res is untouched, so that get can still
// send its 404 page.
bool Dashboard::pictureFile(const std::string& path, httplib::Response& res) {
    constexpr std::string_view kPrefix = "/dashboard/pictures/";
    constexpr std::string_view kThumbnail = "/thumbnail.png";
    constexpr std::string_view kPicture = ".png";
    std::string_view rest(path);
    if (!rest.starts_with(kPrefix))
        return false;
    rest.remove_prefix(kPrefix.size());
    // The longer ending is tested first because a thumbnail's path also ends in ".png".
    // "12/thumbnail.png" must lose the whole of "/thumbnail.png" to leave "12"; cut as a picture
    // it would leave "12/thumbnail", which is no id.
    const bool thumbnail = rest.ends_with(kThumbnail);
    if (!thumbnail && !rest.ends_with(kPicture))
        return false;
    // What remains must be digits only, so a path with further slashes or dots is refused before
    // any lookup, and so is a bare ".png", which leaves an empty id.
    const auto id =
        pictureId(rest.substr(0, rest.size() - (thumbnail ? kThumbnail.size() : kPicture.size())));
    if (!id)
        return false;
    const auto png = thumbnail ? pictures_.thumbnail(*id) : pictures_.picture(*id);
    if (!png)
        return false;
    secureHeaders(res);
    res.status = 200;
    res.set_content(*png, "image/png");
    return true;
}

}  // namespace korvel::server
