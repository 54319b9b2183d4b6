#include "sample_server.h"

namespace korvel::server::testing {

void SampleServerTest::SetUp() {
    dbFile_ = dir_ / "korvel.db";
    start();
}

void SampleServerTest::start(const std::vector<std::string>& extra) {
    probe_.reset();
    http_.disconnect();
    server_.reset();
    server_ = std::make_unique<ServerProcess>(sampleContent(), dbFile_, extra);
}

std::string SampleServerTest::stopServer() {
    http_.disconnect();
    server_->stop();
    return server_->stderrText();
}

DatabaseProbe& SampleServerTest::db() {
    if (!probe_)
        probe_ = std::make_unique<DatabaseProbe>(dbFile_);
    return *probe_;
}

std::string SampleServerTest::contentTarget(const std::string& targetId, const std::string& email) {
    return "index.php?/WSC/get_content/" + targetId + "/" + kApp + "/" + kDevice + "/" + email;
}

}  // namespace korvel::server::testing
