// Who may read the publishers' dashboard: only a browser signed in with the publisher's token.
#include <string>
#include <vector>

#include "dashboard_fixture.h"

namespace korvel::server::testing {
namespace {

// Stored as the marker of an uploaded visit. Finding it in an answer means that dashboard data was
// shown, so the tests expect it with a session and its absence without one.
const char* const kSecretMarker = "marker-seen-only-signed-in";

class DashboardAccess : public DashboardTest {
  protected:
    // The base set-up comes first because the upload needs a running server. This single visit is
    // also what makes the overview count exactly one opening.
    void SetUp() override {
        DashboardTest::SetUp();
        upload(visitDocument(kApp, kSecretMarker, "2023-7-4", "30", "1m15"));
    }
};

// Started without the token option, the server answers as if there were no dashboard at all: even
// the right token gets 404, not 401, so nothing tells a visitor that the feature exists.
TEST_F(DashboardAccess, WithoutATokenFileEveryDashboardPathIsUnknown) {
    start();
    for (const char* path :
         {"dashboard", "dashboard/", "dashboard/login", "dashboard/overview?app=korvel-demo",
          "dashboard/api/overview?app=korvel-demo"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(http_.get(url(path)).status, 404);
        EXPECT_EQ(login(kToken).status, 404);
    }
}

// Follows a sign-in from the redirect through the cookie to the pages. HttpOnly keeps the cookie
// from page scripts, SameSite=Strict keeps it off requests that come from other sites, and the
// path limits it to the dashboard.
TEST_F(DashboardAccess, TheRightTokenOpensAStrictHttpOnlySessionForTheDashboardOnly) {
    const HttpAnswer answer = login(kToken);
    EXPECT_EQ(answer.status, 303);
    EXPECT_EQ(answer.header("location"), "/dashboard/");
    const std::string cookie = answer.header("set-cookie");
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("; Path=/dashboard/"), std::string::npos) << cookie;
    const std::string session = sessionOf(answer);
    EXPECT_EQ(session.size(), 64u);
    EXPECT_NE(session.find_first_not_of("0123456789abcdef"), 0u);
    // Signs in a second time. The first session is used again below, so a new login must not end
    // an earlier one.
    EXPECT_NE(session, sessionOf(login(kToken))) << "each login gets its own session";

    const HttpAnswer page = getSignedIn("dashboard/overview?app=korvel-demo", session);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find(kSecretMarker), std::string::npos);
    EXPECT_EQ(page.header("cache-control"), "no-store");
    EXPECT_NE(page.header("content-security-policy").find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(getSignedIn("dashboard/api/overview?app=korvel-demo", session).json()["opens"], 1);
}

TEST_F(DashboardAccess, WrongTokensAreRefusedWithTheFormAndNoSession) {
    const std::string token = kToken;
    // Near misses around the right token: empty, one character short, one too long, a leading
    // space sent as %20, the right value under another field name, and no body at all. The space
    // must not be trimmed away.
    for (const std::string& body : std::vector<std::string>{
             "token=", "token=wrong", "token=" + token.substr(0, token.size() - 1),
             "token=" + token + "x", "token=%20" + token, "other=" + token, ""}) {
        SCOPED_TRACE(body);
        const HttpAnswer answer =
            http_.postRaw(url("dashboard/login"), "application/x-www-form-urlencoded", body);
        EXPECT_EQ(answer.status, 401);
        EXPECT_EQ(answer.header("set-cookie"), "");
        EXPECT_NE(answer.body.find("Jeton incorrect."), std::string::npos);
    }
}

TEST_F(DashboardAccess, NoPageNorApiAnswersWithoutAValidSession) {
    // Two sessions of the same server: one is logged out below, the other must still work at the
    // end.
    const std::string session = signIn();
    const std::string loggedOut = signIn();
    ASSERT_EQ(
        http_.postRaw(url("dashboard/logout"), "application/x-www-form-urlencoded", "", {}).status,
        401)
        << "logging out needs the session too";

    // A session of another korvel-server with the same token is no session here.
    TempDir otherDir;
    // Has the same token but its own database and process, so a session it hands out must mean
    // nothing to the server under test.
    ServerProcess other(sampleContent(), otherDir / "other.db", dashboardArgs());
    HttpExchange otherHttp;
    const std::string otherSession = sessionOf(
        otherHttp.postRaw(other.url("dashboard/login"), "application/x-www-form-urlencoded",
                          std::string("token=") + kToken));
    ASSERT_FALSE(otherSession.empty());
    otherHttp.disconnect();

    // Max-Age=0 makes the browser drop its cookie. That alone would not end the session, so the
    // old id is sent again in the table below and must be refused.
    const HttpAnswer logout =
        http_.postRaw(url("dashboard/logout"), "application/x-www-form-urlencoded", "",
                      {"Cookie: korvel_session=" + loggedOut});
    ASSERT_EQ(logout.status, 303);
    EXPECT_NE(logout.header("set-cookie").find("Max-Age=0"), std::string::npos);

    struct Cookie {
        const char* name;
        std::vector<std::string> headers;
    };
    // Has the length and alphabet of a real session id, so it must be refused because it is
    // unknown and not because of its form.
    const std::string forged(64, 'a');
    // The changed digit turns a final '0' into '1' and any other into '0', so the result differs
    // from the real id whatever that ends in.
    const Cookie cookies[] = {
        {"no cookie", {}},
        {"forged session", {"Cookie: korvel_session=" + forged}},
        {"session changed by one digit",
         {"Cookie: korvel_session=" + session.substr(0, 63) + (session[63] == '0' ? "1" : "0")}},
        {"session of another server", {"Cookie: korvel_session=" + otherSession}},
        {"logged-out session", {"Cookie: korvel_session=" + loggedOut}},
        {"session id under another name", {"Cookie: session=" + session}},
        {"token as the cookie", {"Cookie: korvel_session=" + std::string(kToken)}},
    };
    // Includes a page that does not exist. Without a session it answers 401 like the others, so a
    // visitor cannot find out which pages there are; signed in, the same path gives 404.
    const char* const paths[] = {"dashboard/", "dashboard/overview?app=korvel-demo",
                                 "dashboard/no-such-page", "dashboard/api/overview?app=korvel-demo",
                                 "dashboard/api/applications"};
    for (const Cookie& cookie : cookies) {
        for (const char* path : paths) {
            SCOPED_TRACE(std::string(cookie.name) + " " + path);
            const HttpAnswer answer = http_.get(url(path), cookie.headers);
            EXPECT_EQ(answer.status, 401);
            EXPECT_EQ(answer.body.find(kSecretMarker), std::string::npos);
            EXPECT_EQ(answer.body.find("korvel-demo"), std::string::npos);
            // API paths answer with a JSON error for programs, the other paths with the login form
            // for people.
            if (std::string(path).starts_with("dashboard/api/")) {
                EXPECT_EQ(answer.json()["error"], "authentication required");
            } else {
                EXPECT_NE(answer.body.find("action=\"/dashboard/login\""), std::string::npos);
            }
        }
    }
    EXPECT_EQ(getSignedIn("dashboard/api/applications", session).status, 200)
        << "logging one session out leaves the others";
}

// The paths come close to the dashboard's by a longer name, another case or a missing prefix, and
// each must be unknown even with a valid session. The last two lie inside the dashboard, where an
// unknown page or route is 404 too.
TEST_F(DashboardAccess, ASessionReachesNothingOutsideTheDashboard) {
    const std::string session = signIn();
    for (const char* path :
         {"dashboardx/", "Dashboard/", "api/overview?app=korvel-demo",
          "dashboard-api/overview?app=korvel-demo", "overview?app=korvel-demo"}) {
        SCOPED_TRACE(path);
        const HttpAnswer answer = getSignedIn(path, session);
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.body.find(kSecretMarker), std::string::npos);
    }
    EXPECT_EQ(getSignedIn("dashboard/no-such-page", session).status, 404);
    EXPECT_EQ(getSignedIn("dashboard/api/no-such-route", session).status, 404);
}

// One login succeeds and one fails. Both must appear in the log with their status, which shows
// that the requests were recorded, while neither the real token nor the wrong guess may appear.
TEST_F(DashboardAccess, TheTokenIsNeverLogged) {
    login(kToken);
    login("guess-of-a-token");
    const std::string log = stopServer();
    EXPECT_NE(log.find("POST /dashboard/login 303"), std::string::npos) << log;
    EXPECT_NE(log.find("POST /dashboard/login 401"), std::string::npos) << log;
    EXPECT_EQ(log.find(kToken), std::string::npos) << log;
    EXPECT_EQ(log.find("guess-of-a-token"), std::string::npos) << log;
}

TEST_F(DashboardAccess, AMissingOrEmptyTokenFileStopsTheServer) {
    // The server from the set-up is not needed; the runs below start their own and are expected to
    // end by themselves.
    stopServer();
    // Nothing but white space counts as empty, so such a file must not become a token of one
    // blank.
    writeFile(dir_ / "empty-token", " \n");
    for (const std::string& file :
         {(dir_ / "no-such-file").string(), (dir_ / "empty-token").string()}) {
        SCOPED_TRACE(file);
        // Port 0 lets the system choose a free port. The run must end with code 1, name the
        // offending file on the error stream and print nothing on standard output.
        const CommandResult result = runServerCommand(
            {"--content", sampleContent().string(), "--db", (dir_ / "other.db").string(),
             "--listen", "127.0.0.1:0", "--dashboard-token-file", file});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("dashboard token file " + file), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
}  // namespace korvel::server::testing
