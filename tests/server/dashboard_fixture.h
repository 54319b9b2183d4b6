#pragma once

#include <string>
#include <vector>

#include "sample_server.h"

namespace korvel::server::testing {

// A korvel-server with the dashboard on, its publisher token in a file of the test's folder.
class DashboardTest : public SampleServerTest {
  protected:
    static constexpr const char* kToken = "publisher-token-7f3a9c";

    void SetUp() override;
    std::vector<std::string> dashboardArgs() const;

    HttpAnswer login(const std::string& token);
    // The session id a login answer set; empty when it set none.
    static std::string sessionOf(const HttpAnswer& answer);
    // Logs in with the right token and returns the session id.
    std::string signIn();
    HttpAnswer getSignedIn(const std::string& target, const std::string& session);
    // Uploads one statistics document of the client.
    void upload(const std::string& document);

    std::filesystem::path tokenFile_;
};

// One content record of a visit's statistics document.
struct ContentVisit {
    std::string id;
    int played = 0;
    int paused = 0;
    int fullscreen = 0;
    int muted = 0;
    std::string duration = "0m0";
};

// A visit as the client's statistics document tells it: found at date and time (UTC date node
// texts), closed with status.
struct Visit {
    std::string application = "korvel-demo";
    std::string markerId;
    std::string date;
    std::string time = "9h5m7";
    std::string status = "30";
    std::string duration = "0m0";
    std::string orientation = "21";
    std::vector<ContentVisit> contents;
};

std::string visitDocument(const Visit& visit);

// The same dashboard cases on each store.
class DashboardBackendTest : public DashboardTest, public ::testing::WithParamInterface<Backend> {
  protected:
    Backend backend() const override { return GetParam(); }
};

// A statistics document of a visit: the marker found on day ("2023-7-4"), closed with status,
// durationOnMarker as given.
std::string visitDocument(const std::string& application, const std::string& markerId,
                          const std::string& day, const std::string& status,
                          const std::string& duration);

}  // namespace korvel::server::testing
