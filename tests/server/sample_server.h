#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database_probe.h"
#include "http_exchange.h"
#include "server_harness.h"

namespace korvel::server::testing {

// A korvel-server on the generated sample content with a fresh database, one per test.
class SampleServerTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Starts (or restarts) the server; extra arguments after the usual ones.
    void start(const std::vector<std::string>& extra = {"--seed", "7"});
    std::string url(const std::string& target) const { return server_->url(target); }
    // Stops the server and returns what it logged.
    std::string stopServer();
    DatabaseProbe& db();

    static constexpr const char* kApp = "korvel-demo";
    static constexpr const char* kDevice = "device-0001";

    // "index.php?/WSC/get_content/{target}/korvel-demo/device-0001/{email}"
    static std::string contentTarget(const std::string& targetId, const std::string& email = "");

    TempDir dir_;
    std::filesystem::path dbFile_;
    std::unique_ptr<ServerProcess> server_;
    HttpExchange http_;

  private:
    std::unique_ptr<DatabaseProbe> probe_;
};

}  // namespace korvel::server::testing
