// Every figure the overview and marker pages show, and their JSON twins, equals what the fixture's
// documents imply and what `korvel-server report --json` gives for the same database, in the
// publisher's time zone.
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dashboard_fixture.h"

namespace korvel::server::testing {
namespace {

using nlohmann::ordered_json;

// The fixture: visits of marker "affiche" and one of "flyer", all closed.
//   a: 4 July 09:05:07 UTC, 75 s, portrait; video played 40 s, image fullscreen.
//   b: 4 July 18:45:00 UTC, 30 s, landscape; video played then paused at 10 s, muted.
//   c: 5 July 23:30:00 UTC, 120 s, portrait; the game played 5 s (won), image untouched.
//   d: 5 July 22:10:00 UTC, 12 s, landscape, marker "flyer", the game played 3 s (lost).
// 18:45 UTC is 5 July 00:15 in Kolkata (+05:30), 23:30 UTC is 6 July in Paris (+02:00), 22:10 UTC
// still 5 July in New York (-04:00).
std::vector<Visit> fixtureVisits() {
    // The values are positional and must keep the order of Visit's members. In a content the four
    // flags are played, paused, fullscreen and muted, followed by the time: {"video", 1, 1, 0, 1,
    // "0m10"} was played, paused and muted, with 10 s of playing. The expected figures in the
    // tests are worked out from these rows, so a change here must be followed there.
    return {
        {"korvel-demo",
         "affiche",
         "2023-7-4",
         "9h5m7",
         "30",
         "1m15",
         "21",
         {{"video", 1, 0, 0, 0, "0m40"}, {"image", 0, 0, 1, 0, "0m0"}}},
        {"korvel-demo",
         "affiche",
         "2023-7-4",
         "18h45m0",
         "32",
         "0m30",
         "20",
         {{"video", 1, 1, 0, 1, "0m10"}}},
        {"korvel-demo",
         "affiche",
         "2023-7-5",
         "23h30m0",
         "30",
         "2m0",
         "21",
         {{"jeu", 1, 1, 0, 0, "0m5"}, {"image", 0, 0, 0, 0, "0m0"}}},
        {"korvel-demo",
         "flyer",
         "2023-7-5",
         "22h10m0",
         "30",
         "0m12",
         "20",
         {{"jeu", 1, 1, 0, 0, "0m3"}}},
    };
}

// For each test the visits are uploaded, a session is opened and the command-line report is read
// once from the same database. report_ is a snapshot, so a test that uploaded more would compare
// new pages with old totals. api and page fetch the two forms of a route with the same query,
// which lets a test hold both against one expectation.
class DashboardFigures : public DashboardBackendTest {
  protected:
    void SetUp() override {
        DashboardTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // before anything is uploaded.
        if (IsSkipped())
            return;
        for (const Visit& visit : fixtureVisits())
            upload(visitDocument(visit));
        session_ = signIn();
        report_ = ordered_json::parse(
            runServerCommand({"report", "--db", dbFile_.string(), "--json"}).out);
    }

    ordered_json api(const std::string& route, const std::string& query) {
        const HttpAnswer answer = getSignedIn("dashboard/api/" + route + "?" + query, session_);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json();
    }
    std::string page(const std::string& route, const std::string& query) {
        const HttpAnswer answer = getSignedIn("dashboard/" + route + "?" + query, session_);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.body;
    }

    // Gives a reference into report_, valid as long as the fixture. An absent marker is recorded
    // as a failure, and the whole report is returned only because a reference must refer to
    // something.
    const ordered_json& reportedMarker(const std::string& id) {
        for (const auto& marker : report_["markers"]) {
            if (marker["marker_id"] == id)
                return marker;
        }
        ADD_FAILURE() << "no marker " << id << " in the report";
        return report_;
    }
    // A content is identified by marker and content id together: jeu occurs under both affiche and
    // flyer.
    const ordered_json& reportedContent(const std::string& marker, const std::string& id) {
        for (const auto& content : report_["contents"]) {
            if (content["marker_id"] == marker && content["content_id"] == id)
                return content;
        }
        ADD_FAILURE() << "no content " << marker << "/" << id << " in the report";
        return report_;
    }

    std::string session_;
    ordered_json report_;
};

// Days with zero opens are left out, so the expected maps need to list only the days with visits.
std::map<std::string, int> nonEmptyDays(const ordered_json& figures) {
    std::map<std::string, int> days;
    for (const auto& day : figures["days"]) {
        if (day["opens"].get<int>() > 0)
            days[day["day"].get<std::string>()] = day["opens"].get<int>();
    }
    return days;
}

// The attributes must stand as written here: class first, data-day directly before data-opens. If
// the markup changes, the expression finds nothing and the empty map fails against the expected
// days. Bars that carry data-label instead are not matched, so the other charts of the page stay
// out.
std::map<std::string, int> chartDays(const std::string& html) {
    const std::regex bar(
        R"re(<rect class="bar"[^>]* data-day="([0-9-]+)" data-opens="([0-9]+)")re");
    std::map<std::string, int> days;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), bar);
         it != std::sregex_iterator(); ++it) {
        if (const int opens = std::stoi((*it)[2]); opens > 0)
            days[(*it)[1]] = opens;
    }
    return days;
}

// label → value of the horizontal bars of a page.
std::map<std::string, int> chartBars(const std::string& html) {
    // The labelled bars of all charts on a page land in one map, so labels must differ between
    // charts; a repeated one would keep the last value. Bars of value 0 are kept, unlike in
    // chartDays, because empty ranges are checked too.
    const std::regex bar(
        R"re(<rect class="bar"[^>]* data-label="([^"]*)" data-value="([0-9]+)")re");
    std::map<std::string, int> bars;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), bar);
         it != std::sregex_iterator(); ++it) {
        bars[(*it)[1]] = std::stoi((*it)[2]);
    }
    return bars;
}

// The member order is that of the braces in pageContents, apiContents and the expected tables; as
// all are int, a swap would compile without notice.
struct ContentRow {
    int visits, played, paused, fullscreen, muted, seconds;
    bool operator==(const ContentRow&) const = default;
};

// Takes the numbers from the data attributes and skips the text shown in the cells. Groups 2 to 6
// are the counts and group 7 the seconds, where a minus sign is accepted too. The string pieces
// join into one expression for a whole row, so a cell added among these would make the rows vanish
// from the map.
std::map<std::string, ContentRow> pageContents(const std::string& html) {
    const std::regex row(
        R"re(<tr class="content"><td>([^<]*)</td><td class="n" data-value="([0-9]+)">[^<]*</td>)re"
        R"re(<td class="n" data-value="([0-9]+)">[^<]*</td><td class="n" data-value="([0-9]+)">)re"
        R"re([^<]*</td><td class="n" data-value="([0-9]+)">[^<]*</td><td class="n" )re"
        R"re(data-value="([0-9]+)">[^<]*</td><td class="n" data-seconds="(-?[0-9]+)")re");
    std::map<std::string, ContentRow> rows;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), row);
         it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        rows[m[1]] = {std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
                      std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7])};
    }
    return rows;
}

std::map<std::string, ContentRow> apiContents(const ordered_json& detail) {
    std::map<std::string, ContentRow> rows;
    for (const auto& c : detail["contents"]) {
        rows[c["content_id"].get<std::string>()] = {
            c["visits"].get<int>(),     c["played"].get<int>(), c["paused"].get<int>(),
            c["fullscreen"].get<int>(), c["muted"].get<int>(),  c["total_seconds"].get<int>()};
    }
    return rows;
}

// Each table places the four visits on local days. In Kolkata 18:45 on the 4th becomes 00:15 on
// the 5th, while 22:10 and 23:30 on the 5th become 03:40 and 05:00 on the 6th, giving 1, 1 and 2;
// without flyer's 22:10 visit affiche has 1, 1 and 1.
TEST_P(DashboardFigures, EachDayOfEachTimeZoneHoldsTheVisitsFoundOnIt) {
    struct Case {
        std::string zone;
        std::map<std::string, int> overviewDays;
        std::map<std::string, int> afficheDays;
    };
    const Case cases[] = {
        {"UTC", {{"2023-07-04", 2}, {"2023-07-05", 2}}, {{"2023-07-04", 2}, {"2023-07-05", 1}}},
        {"Europe/Paris",
         {{"2023-07-04", 2}, {"2023-07-06", 2}},
         {{"2023-07-04", 2}, {"2023-07-06", 1}}},
        {"Asia/Kolkata",
         {{"2023-07-04", 1}, {"2023-07-05", 1}, {"2023-07-06", 2}},
         {{"2023-07-04", 1}, {"2023-07-05", 1}, {"2023-07-06", 1}}},
        {"America/New_York",
         {{"2023-07-04", 2}, {"2023-07-05", 2}},
         {{"2023-07-04", 2}, {"2023-07-05", 1}}},
    };
    const std::string period = "&from=2023-07-01&to=2023-07-10";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const std::string query = "app=korvel-demo&tz=" + c.zone + period;
        const ordered_json overview = api("overview", query);
        EXPECT_EQ(overview["time_zone"], c.zone);
        EXPECT_EQ(nonEmptyDays(overview), c.overviewDays);
        EXPECT_EQ(chartDays(page("overview", query)), c.overviewDays);
        EXPECT_EQ(overview["opens"], 4) << "every visit lies inside the period in every zone";

        const ordered_json affiche = api("marker", query + "&marker=affiche");
        EXPECT_EQ(nonEmptyDays(affiche), c.afficheDays);
        EXPECT_EQ(chartDays(page("marker", query + "&marker=affiche")), c.afficheDays);
    }
    // A period of one Paris day starts at its midnight: 22:10 and 23:30 UTC on the 5th are on
    // the 6th there, and the 5th holds nothing.
    EXPECT_EQ(
        api("overview", "app=korvel-demo&tz=Europe/Paris&from=2023-07-06&to=2023-07-06")["opens"],
        2);
    EXPECT_EQ(
        api("overview", "app=korvel-demo&tz=Europe/Paris&from=2023-07-05&to=2023-07-05")["opens"],
        0);
    // Without tz the 5th holds the 22:10 and 23:30 visits again, as it does in UTC.
    EXPECT_EQ(api("overview", "app=korvel-demo&from=2023-07-05&to=2023-07-05")["opens"], 2);
}

TEST_P(DashboardFigures, TheOverviewShowsTheFixturesFiguresAndTheReportsOwn) {
    const std::string query = "app=korvel-demo&tz=Europe/Paris";
    const ordered_json overview = api("overview", query);
    // 23:30 UTC on the 5th is 01:30 on the 6th in Paris, so an end taken from the UTC date would
    // be a day short.
    EXPECT_EQ(overview["to"], "2023-07-06") << "the default period ends on the latest visit's day";
    EXPECT_EQ(overview["opens"], 4);
    EXPECT_EQ(overview["total_seconds"], 75 + 30 + 120 + 12);
    EXPECT_EQ(overview["timed_opens"], 4);
    // The report counts per marker and the overview per application, hence the sums: 3 + 1 visits
    // and 225 + 12 seconds.
    const int reportedOpens = reportedMarker("affiche")["closed_visits"].get<int>() +
                              reportedMarker("flyer")["closed_visits"].get<int>();
    const int reportedSeconds = reportedMarker("affiche")["total_seconds"].get<int>() +
                                reportedMarker("flyer")["total_seconds"].get<int>();
    EXPECT_EQ(overview["opens"], reportedOpens);
    EXPECT_EQ(overview["total_seconds"], reportedSeconds);

    // The map compares each marker's figures, not the order in which the overview lists them.
    // affiche has 75 + 30 + 120 = 225 s.
    std::map<std::string, std::pair<int, int>> top;
    for (const auto& marker : overview["top_markers"]) {
        top[marker["marker_id"]] = {marker["opens"].get<int>(), marker["total_seconds"].get<int>()};
    }
    const std::map<std::string, std::pair<int, int>> expectedTop{{"affiche", {3, 225}},
                                                                 {"flyer", {1, 12}}};
    EXPECT_EQ(top, expectedTop);
    for (const auto& [id, figures] : top) {
        EXPECT_EQ(figures.first, reportedMarker(id)["closed_visits"].get<int>()) << id;
        EXPECT_EQ(figures.second, reportedMarker(id)["total_seconds"].get<int>()) << id;
    }

    // Time on marker: 12 s and 30 s are in "10 à 30 s" and "30 s à 1 min", 75 s and 120 s in
    // "1 à 3 min".
    std::vector<int> ranges;
    // A range includes its lower bound: the visit of exactly 30 s counts in the third, not the
    // second. The JSON has six ranges; the page's chart adds a seventh bar for unreadable
    // durations.
    for (const auto& range : overview["time_on_marker"]["ranges"])
        ranges.push_back(range["visits"].get<int>());
    EXPECT_EQ(ranges, (std::vector<int>{0, 1, 1, 2, 0, 0}));
    const std::map<std::string, int> expectedBars{
        {"moins de 10 s", 0}, {"10 à 30 s", 1},      {"30 s à 1 min", 1},   {"1 à 3 min", 2},
        {"3 à 10 min", 0},    {"10 min et plus", 0}, {"durée illisible", 0}};
    const std::string html = page("overview", query);
    EXPECT_EQ(chartBars(html), expectedBars);
    EXPECT_NE(html.find("<strong>4</strong>"), std::string::npos);
    // 237 s is 3 × 60 + 57, and 237 / 4 = 59.25 is shown as 59 s.
    EXPECT_NE(html.find("<strong>3 min 57 s</strong>"), std::string::npos) << "237 s in all";
    EXPECT_NE(html.find("<strong>59 s</strong>"), std::string::npos) << "237 s over 4 visits";
}

TEST_P(DashboardFigures, TheMarkerPageShowsEachContentAsTheReportCountsIt) {
    const std::string query = "app=korvel-demo&marker=affiche&tz=Europe/Paris";
    const ordered_json detail = api("marker", query);
    EXPECT_EQ(detail["marker_id"], "affiche");
    EXPECT_EQ(detail["opens"], 3);
    EXPECT_EQ(detail["opens"], reportedMarker("affiche")["closed_visits"]);
    EXPECT_EQ(detail["total_seconds"], 225);
    EXPECT_EQ(detail["total_seconds"], reportedMarker("affiche")["total_seconds"]);

    // One visit plays the video 40 s; one plays it, pauses it at 10 s and mutes it; the image
    // is opened fullscreen once; the game is played and paused once.
    const std::map<std::string, ContentRow> expected{
        {"image", {2, 0, 0, 1, 0, 0}},
        {"jeu", {1, 1, 1, 0, 0, 5}},
        {"video", {2, 2, 1, 0, 1, 50}},
    };
    // A visit counts for a content it lists, even an untouched one: image has 2 visits, from the
    // first and third rows of the fixture, but one fullscreen. For video 40 s and 10 s add up to
    // 50.
    EXPECT_EQ(apiContents(detail), expected);
    EXPECT_EQ(pageContents(page("marker", query)), expected);
    // The visits column is checked against the fixture alone, the other five columns against the
    // report as well.
    for (const auto& [id, row] : expected) {
        SCOPED_TRACE(id);
        const ordered_json& reported = reportedContent("affiche", id);
        EXPECT_EQ(row.played, reported["played"].get<int>());
        EXPECT_EQ(row.paused, reported["paused"].get<int>());
        EXPECT_EQ(row.fullscreen, reported["fullscreen"].get<int>());
        EXPECT_EQ(row.muted, reported["muted"].get<int>());
        EXPECT_EQ(row.seconds, reported["total_seconds"].get<int>());
    }

    std::map<std::string, int> orientations;
    for (const auto& share : detail["orientations"])
        orientations[share["orientation"]] = share["visits"].get<int>();
    EXPECT_EQ(orientations, (std::map<std::string, int>{{"20", 1}, {"21", 2}}));
    const std::string html = page("marker", query);
    const auto bars = chartBars(html);
    // The shares are 33.3 and 66.7 percent, the second shown as 67, so they are rounded and not
    // cut. at throws when a label is missing, so a different percentage fails the test.
    EXPECT_EQ(bars.at("Paysage — 33 %"), 1);
    EXPECT_EQ(bars.at("Portrait — 67 %"), 2);
    // 30 s, then 75 s and 120 s on the marker.
    EXPECT_EQ(bars.at("30 s à 1 min"), 1);
    EXPECT_EQ(bars.at("1 à 3 min"), 2);
    // chartBars matches digits only, so no count is negative and a zero sum means that each of
    // these is zero. flyer's 12 s visit would appear under "10 à 30 s" if the page mixed markers.
    EXPECT_EQ(bars.at("10 à 30 s") + bars.at("moins de 10 s") + bars.at("3 à 10 min") +
                  bars.at("10 min et plus") + bars.at("durée illisible"),
              0);
    std::vector<int> ranges;
    for (const auto& range : detail["time_on_marker"]["ranges"])
        ranges.push_back(range["visits"].get<int>());
    EXPECT_EQ(ranges, (std::vector<int>{0, 0, 1, 2, 0, 0}));
    EXPECT_NE(html.find("<strong>3</strong>"), std::string::npos);
    EXPECT_NE(html.find("<strong>3 min 45 s</strong>"), std::string::npos) << "225 s in all";
    EXPECT_NE(html.find("<strong>1 min 15 s</strong>"), std::string::npos) << "225 s over 3";

    // jeu exists under affiche too, with 5 s; flyer must show only its own visit with 3 s played.
    const ordered_json flyer = api("marker", "app=korvel-demo&marker=flyer");
    EXPECT_EQ(apiContents(flyer), (std::map<std::string, ContentRow>{{"jeu", {1, 1, 1, 0, 0, 3}}}));
    EXPECT_EQ(flyer["opens"], reportedMarker("flyer")["closed_visits"]);
}

TEST_P(DashboardFigures, AnUnknownTimeZoneIsRefused) {
    // The names miss in different ways: one is well formed but unknown, two are a relative and an
    // absolute path, two are valid names followed by a NUL byte or by more text, and one is 80
    // letters long. /etc/localtime is a real zone file on many systems, so a readable file is not
    // enough for a name to be accepted.
    for (const std::string& zone : std::vector<std::string>{
             "Mars/Olympus", "Europe%2F..%2F..%2Fetc%2Fpasswd", "%2Fetc%2Flocaltime",
             "Europe/Paris%00", "UTC%3Bdrop", std::string(80, 'A')}) {
        SCOPED_TRACE(zone);
        // pictures gets the filler parameter x=1 because "&tz=" is appended to each route.
        for (const std::string route :
             {"overview?app=korvel-demo", "marker?app=korvel-demo&marker=affiche",
              "games?app=korvel-demo", "pictures?x=1"}) {
            const HttpAnswer json = getSignedIn("dashboard/api/" + route + "&tz=" + zone, session_);
            EXPECT_EQ(json.status, 400) << route;
            EXPECT_NE(json.json()["error"].get<std::string>().find("time zone"), std::string::npos);
            const HttpAnswer html = getSignedIn("dashboard/" + route + "&tz=" + zone, session_);
            EXPECT_EQ(html.status, 400) << route;
            EXPECT_NE(html.body.find("Fuseau horaire inconnu"), std::string::npos);
        }
    }
}

// A TEST_P runs only through an instantiation: the tests above run once per entry of kBackends,
// with names made by backendName.
INSTANTIATE_TEST_SUITE_P(Store, DashboardFigures, ::testing::ValuesIn(kBackends), backendName);

}  // namespace
}  // namespace korvel::server::testing
