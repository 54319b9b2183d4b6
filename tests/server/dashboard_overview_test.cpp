// The dashboard's overview of an application: its page and its JSON API give the figures the
// stored statistics documents imply, and the report agrees.
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dashboard_fixture.h"

namespace korvel::server::testing {
namespace {

// Used as a marker id, so the JSON must give it back unchanged and the page must show it escaped.
const std::string kScriptMarker = "<script>alert(1)</script>";

class DashboardOverview : public DashboardBackendTest {
  protected:
    void SetUp() override {
        DashboardTest::SetUp();
        // Two closed visits of 101 on the 4th (status 30 and 32), one on the 5th plus its
        // periodic save (31, not a visit), a visit of the script marker on the 5th, one of 102 on
        // the 6th with an unreadable duration, one without a date, and another application's.
        for (const std::string& document : {
                 // The first two dates are the same day written without and with leading zeros,
                 // and both must count on 2023-07-04.
                 visitDocument(kApp, "101", "2023-7-4", "30", "1m15"),
                 visitDocument(kApp, "101", "2023-07-04", "32", "0m30"),
                 visitDocument(kApp, "101", "2023-7-5", "31", "0m10"),
                 visitDocument(kApp, "101", "2023-7-5", "30", "2m0"),
                 visitDocument(kApp, kScriptMarker, "2023-7-5", "30", "0m5"),
                 visitDocument(kApp, "102", "2023-7-6", "30", "longtemps"),
                 visitDocument(kApp, "102", "hier", "30", "0m9"),
                 visitDocument("autre-app", "201", "2023-7-4", "30", "5m0"),
             }) {
            upload(document);
        }
        // One session serves all requests that api and page make in a test.
        session_ = signIn();
    }

    nlohmann::ordered_json api(const std::string& query) {
        const HttpAnswer answer = getSignedIn("dashboard/api/overview?" + query, session_);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json();
    }

    // The content type is checked here, so each page a test reads through this helper is held to
    // it.
    std::string page(const std::string& query) {
        const HttpAnswer answer = getSignedIn("dashboard/overview?" + query, session_);
        EXPECT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(answer.header("content-type"), "text/html; charset=utf-8");
        return answer.body;
    }

    std::string session_;
};

// The opens of every day the page's bar chart draws, and of the days with any.
std::map<std::string, int> chartBars(const std::string& html, int& bars) {
    // The attributes must come in this order within one tag: class, data-day, data-opens.
    const std::regex bar(
        R"re(<rect class="bar"[^>]* data-day="([0-9-]+)" data-opens="([0-9]+)")re");
    std::map<std::string, int> opened;
    // Reset here, so whatever the caller passed in does not count.
    bars = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), bar);
         it != std::sregex_iterator(); ++it) {
        ++bars;
        // Days without visits count in bars but stay out of the map, so the map can be compared
        // with a short list of expected days.
        if (const int opens = std::stoi((*it)[2]); opens > 0)
            opened[(*it)[1]] = opens;
    }
    return opened;
}

// One row of the marker table, in a form shared by page and API so both can be compared with the
// same expected list. Comparing vectors of rows checks their order too.
struct MarkerRow {
    std::string id;
    int opens;
    int seconds;
    bool operator==(const MarkerRow&) const = default;
};

// Reads the table rows in page order. The id is taken as it stands in the HTML, still escaped, so
// callers must compare it with the escaped text.
std::vector<MarkerRow> pageMarkers(const std::string& html) {
    const std::regex row(
        R"re(<tr class="marker"><td><a href="[^"]*">([^<]*)</a></td><td class="n" )re"
        R"re(data-opens="([0-9]+)">[^<]*</td><td class="n" )re"
        R"re(data-seconds="(-?[0-9]+)")re");
    // A row that does not fit the pattern is passed over, so a change to the markup shows up as
    // missing rows.
    std::vector<MarkerRow> rows;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), row);
         it != std::sregex_iterator(); ++it) {
        rows.push_back({(*it)[1], std::stoi((*it)[2]), std::stoi((*it)[3])});
    }
    return rows;
}

// Gives the same rows as pageMarkers, but with ids unescaped, as JSON carries them.
std::vector<MarkerRow> apiMarkers(const nlohmann::ordered_json& overview) {
    std::vector<MarkerRow> rows;
    for (const auto& marker : overview["top_markers"]) {
        rows.push_back({marker["marker_id"].get<std::string>(), marker["opens"].get<int>(),
                        marker["total_seconds"].get<int>()});
    }
    return rows;
}

TEST_P(DashboardOverview, PageAndApiShowTheVisitsTheDocumentsImply) {
    // No period is given, so the server picks it from the stored visits.
    const auto overview = api("app=korvel-demo");
    EXPECT_EQ(overview["application"], "korvel-demo");
    EXPECT_EQ(overview["to"], "2023-07-06") << "the period ends with the latest visit";
    // Both ends count: 25 days from June 6 to 30 and 6 in July make the 31 days expected below.
    EXPECT_EQ(overview["from"], "2023-06-06");
    // Three visits of 101, one of the script marker and the dated one of 102. The periodic save,
    // the undated visit and the other application's visit are left out.
    EXPECT_EQ(overview["opens"], 5);
    // 1m15, 0m30, 2m0 and 0m5 in seconds, 230 in all. The 0m10 of the periodic save and the 0m9 of
    // the undated visit are not part of it.
    EXPECT_EQ(overview["total_seconds"], 75 + 30 + 120 + 5);
    // One less than opens, as the visit lasting "longtemps" is counted but adds no time.
    EXPECT_EQ(overview["timed_opens"], 4);
    EXPECT_EQ(overview["undated_opens"], 1);
    ASSERT_EQ(overview["days"].size(), 31u);
    std::map<std::string, int> apiDays;
    // The API lists days without visits too, so these are dropped before the comparison, as
    // chartBars does for the page.
    for (const auto& day : overview["days"]) {
        if (day["opens"].get<int>() > 0)
            apiDays[day["day"].get<std::string>()] = day["opens"].get<int>();
    }
    const std::map<std::string, int> expectedDays{
        {"2023-07-04", 2}, {"2023-07-05", 2}, {"2023-07-06", 1}};
    EXPECT_EQ(apiDays, expectedDays);
    // Marker 101 sums 75 + 30 + 120 = 225 seconds. Most opens come first; among the two with one
    // open, 102 stands ahead with 0 seconds against 5, so total time does not decide the order.
    const std::vector<MarkerRow> expectedMarkers{
        {"101", 3, 225}, {"102", 1, 0}, {kScriptMarker, 1, 5}};
    EXPECT_EQ(apiMarkers(overview), expectedMarkers);

    const std::string html = page("app=korvel-demo");
    int bars = 0;
    EXPECT_EQ(chartBars(html, bars), expectedDays);
    EXPECT_EQ(bars, 31);
    // Same rows and order as the API, except for the script marker, whose id the page shows
    // escaped.
    std::vector<MarkerRow> escaped = expectedMarkers;
    escaped[2].id = "&lt;script&gt;alert(1)&lt;/script&gt;";
    EXPECT_EQ(pageMarkers(html), escaped);
    EXPECT_NE(html.find("Marqueurs ouverts par jour"), std::string::npos);
    EXPECT_NE(html.find("<strong>5</strong>"), std::string::npos);
    EXPECT_NE(html.find("Visites sans date lisible (hors période) : 1"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos) << "the page holds no script at all";
}

TEST_P(DashboardOverview, TheReportCountsTheSameVisitsPerMarker) {
    const std::string report = runServerCommand({"report", "--db", dbFile_.string(), "--json"}).out;
    std::map<std::string, int> reported;
    const auto parsed = nlohmann::json::parse(report);
    // Keyed by marker id alone, which works because the two applications share no marker.
    for (const auto& marker : parsed["markers"])
        reported[marker["marker_id"].get<std::string>()] = marker["closed_visits"].get<int>();
    // The report counts every visit, dated or not, of every application.
    EXPECT_EQ(reported,
              (std::map<std::string, int>{{"101", 3}, {"102", 2}, {"201", 1}, {kScriptMarker, 1}}));
    std::map<std::string, int> shown;
    // The overview covers one application at a time, so the figures of both are put together to
    // match the report.
    for (const MarkerRow& row : apiMarkers(api("app=korvel-demo")))
        shown[row.id] = row.opens;
    for (const MarkerRow& row : apiMarkers(api("app=autre-app")))
        shown[row.id] = row.opens;
    // The overview's rows leave out undated visits and give only their total. The single one
    // uploaded belongs to 102, so 1 shown + 1 undated = 2, as reported.
    shown["102"] += api("app=korvel-demo")["undated_opens"].get<int>();
    EXPECT_EQ(shown, reported);
}

TEST_P(DashboardOverview, AChosenPeriodCountsOnlyItsDays) {
    struct Case {
        std::string query;
        int opens;
        int days;
        std::vector<MarkerRow> markers;
    };
    // Both ends of a period count, so from = to is one day, and July 6 to August 1 is 26 + 1 = 27.
    // On July 4 marker 101 has 75 + 30 = 105 seconds. The 365-day period ends on July 5 and so
    // misses the visit of 102, leaving 4 opens. A period without visits still lists its 31 days.
    const Case cases[] = {
        {"from=2023-07-05&to=2023-07-05", 2, 1, {{"101", 1, 120}, {kScriptMarker, 1, 5}}},
        {"from=2023-07-04&to=2023-07-04", 2, 1, {{"101", 2, 105}}},
        {"from=2023-07-06&to=2023-08-01", 1, 27, {{"102", 1, 0}}},
        {"from=2022-07-06&to=2023-07-05", 4, 365, {{"101", 3, 225}, {kScriptMarker, 1, 5}}},
        {"from=2024-01-01&to=2024-01-31", 0, 31, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto overview = api("app=korvel-demo&" + c.query);
        EXPECT_EQ(overview["opens"], c.opens);
        EXPECT_EQ(overview["days"].size(), static_cast<std::size_t>(c.days));
        EXPECT_EQ(apiMarkers(overview), c.markers);
        int bars = 0;
        // Only the number of bars matters here, so the returned map is dropped.
        chartBars(page("app=korvel-demo&" + c.query), bars);
        EXPECT_EQ(bars, c.days);
    }
    const auto other = api("app=autre-app");
    EXPECT_EQ(other["opens"], 1);
    EXPECT_EQ(apiMarkers(other), (std::vector<MarkerRow>{{"201", 1, 300}}));
    // Decodes to ' OR 1=1 --. Spliced into a query it could match every visit; as a value it names
    // an application that has none.
    EXPECT_EQ(api("app=" + std::string("%27%20OR%201%3D1%20--"))["opens"], 0)
        << "an application name is a value, never SQL";
}

// The refused queries, in order: no application, an end before its start, a date without leading
// zeros, a missing end, a day that does not exist, a period of 367 days, and one at the very end
// of year 9999. Unpadded dates are accepted in uploaded documents but not here.
TEST_P(DashboardOverview, AnUnreadablePeriodOrNoApplicationIsRefused) {
    for (const std::string query :
         {"from=2023-07-05&to=2023-07-05", "app=korvel-demo&from=2023-07-06&to=2023-07-05",
          "app=korvel-demo&from=2023-7-5&to=2023-07-06", "app=korvel-demo&from=2023-07-05",
          "app=korvel-demo&from=2023-02-30&to=2023-03-01",
          "app=korvel-demo&from=2022-01-01&to=2023-01-02",
          "app=korvel-demo&from=9999-12-30&to=9999-12-31"}) {
        SCOPED_TRACE(query);
        const HttpAnswer answer = getSignedIn("dashboard/api/overview?" + query, session_);
        EXPECT_EQ(answer.status, 400);
        EXPECT_TRUE(answer.json()["error"].is_string());
        // The page must refuse the same queries as the API, with the same status.
        EXPECT_EQ(getSignedIn("dashboard/overview?" + query, session_).status, 400);
    }
}

TEST_P(DashboardOverview, TheApplicationsPageLinksEachApplicationEscaped) {
    // Adds a third application whose name needs escaping in HTML and encoding in a URL.
    upload(visitDocument("<b>app & co</b>", "301", "2023-7-4", "30", "0m1"));
    const HttpAnswer list = getSignedIn("dashboard/api/applications", session_);
    // The names come back sorted by character code, which puts < before the letters.
    EXPECT_EQ(list.json()["applications"],
              (nlohmann::ordered_json{"<b>app & co</b>", "autre-app", "korvel-demo"}));
    const std::string html = getSignedIn("dashboard/", session_).body;
    EXPECT_NE(html.find("href=\"/dashboard/overview?app=korvel-demo\""), std::string::npos);
    EXPECT_NE(html.find(">&lt;b&gt;app &amp; co&lt;/b&gt;</a>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    // The name, percent-encoded in the query, must find its one visit again, so it was stored
    // unescaped.
    EXPECT_EQ(api("app=%3Cb%3Eapp%20%26%20co%3C%2Fb%3E")["opens"], 1);
}

INSTANTIATE_TEST_SUITE_P(Store, DashboardOverview, ::testing::ValuesIn(kBackends), backendName);

}  // namespace
}  // namespace korvel::server::testing
