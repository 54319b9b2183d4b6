/*
 * Runs a server that has its dashboard on, and builds the statistics documents that tests feed it.
 * SetUp must come first, since it writes the token file the server is started with; a test then
 * uploads documents and signs in, and passes the session id from the login's cookie to each
 * signed-in request. Requests share the one client http_, while the session id is handed back to
 * the caller and not kept here.
 */
#include "dashboard_fixture.h"

#include <nlohmann/json.hpp>

namespace korvel::server::testing {

void DashboardTest::SetUp() {
    prepareDatabase();
    // A skip inside prepareDatabase only returns from that function, so SetUp has to stop itself
    // before starting a server.
    if (IsSkipped())
        return;
    tokenFile_ = dir_ / "dashboard-token";
    // The file ends with a newline that login does not send, so logins only work if the server
    // ignores it.
    writeFile(tokenFile_, std::string(kToken) + "\n");
    start(dashboardArgs());
}

std::vector<std::string> DashboardTest::dashboardArgs() const {
    return {"--dashboard-token-file", tokenFile_.string()};
}

HttpAnswer DashboardTest::login(const std::string& token) {
    // The token goes into the form body unencoded. kToken holds only letters, digits and hyphens;
    // a token with & or + would reach the server changed.
    return http_.postRaw(url("dashboard/login"), "application/x-www-form-urlencoded",
                         "token=" + token);
}

std::string DashboardTest::sessionOf(const HttpAnswer& answer) {
    const std::string cookie = answer.header("set-cookie");
    const std::string prefix = "korvel_session=";
    if (!cookie.starts_with(prefix))
        return {};
    // For "korvel_session=abc; Path=/" this returns "abc". With no semicolon find gives npos, and
    // npos minus the prefix length still runs to the end of the string.
    return cookie.substr(prefix.size(), cookie.find(';') - prefix.size());
}

std::string DashboardTest::signIn() {
    const std::string session = sessionOf(login(kToken));
    EXPECT_FALSE(session.empty());
    return session;
}

HttpAnswer DashboardTest::getSignedIn(const std::string& target, const std::string& session) {
    return http_.get(url(target), {"Cookie: korvel_session=" + session});
}

void DashboardTest::upload(const std::string& document) {
    const HttpAnswer answer =
        http_.postForm(url("index.php?WSC/send_json_stats"), statsForm(document));
    // ASSERT leaves only upload, so a calling test goes on after a failed upload.
    ASSERT_EQ(answer.status, 200) << answer.body;
}

std::string visitDocument(const Visit& visit) {
    // Made an array explicitly, so a visit without contents is written as [] and not as null.
    nlohmann::ordered_json contents = nlohmann::ordered_json::array();
    for (const ContentVisit& c : visit.contents) {
        contents.push_back({{"id", c.id},
                            {"isPlayed", c.played},
                            {"isPaused", c.paused},
                            {"isMuted", c.muted},
                            {"isFullscreen", c.fullscreen},
                            {"orientation", 21},
                            {"eventDuration", c.duration}});
    }
    // ordered_json writes the keys in the order given here. The found and closed dates are the
    // same, so a visit's length shows only in durationOnMarker.
    const nlohmann::ordered_json document = {
        {"applicationID", "device-0001"},
        {"applicationName", visit.application},
        {"applicationVersion", "0.1.0"},
        {"channel", "demo"},
        {"language", "French"},
        {"marker",
         {{"marker_ID", visit.markerId},
          {"markerFoundDate", {{"date", visit.date}, {"time", visit.time}}},
          {"markerClosedDate", {{"date", visit.date}, {"time", visit.time}}},
          {"markerClosedStatus", visit.status},
          {"orientation", visit.orientation},
          {"durationOnMarker", visit.duration},
          {"contents", contents}}}};
    return document.dump();
}

std::string visitDocument(const std::string& application, const std::string& markerId,
                          const std::string& day, const std::string& status,
                          const std::string& duration) {
    // What is not set here keeps the defaults of Visit: found at "9h5m7", and no contents.
    Visit visit;
    visit.application = application;
    visit.markerId = markerId;
    visit.date = day;
    visit.status = status;
    visit.duration = duration;
    return visitDocument(visit);
}

}  // namespace korvel::server::testing
