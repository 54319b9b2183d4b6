#pragma once

#include <string>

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

// A statistics document of a visit: the marker found on day ("2023-7-4"), closed with status,
// durationOnMarker as given.
std::string visitDocument(const std::string& application, const std::string& markerId,
                          const std::string& day, const std::string& status,
                          const std::string& duration);

}  // namespace korvel::server::testing
