#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

#include "platform/browser.h"

namespace korvel {

// Browser that starts `command` (by default xdg-open) with the address as its last argument,
// through posix_spawnp and an argument vector: no shell ever sees the address. Finished
// handler processes are reaped at the next call and on destruction.
class SpawnBrowser : public Browser {
  public:
    explicit SpawnBrowser(std::vector<std::string> command = {"xdg-open"});
    ~SpawnBrowser() override;
    SpawnBrowser(const SpawnBrowser&) = delete;
    SpawnBrowser& operator=(const SpawnBrowser&) = delete;

    bool openUrl(const std::string& url) override;

    // Waits for every started handler to end; for tests.
    void waitForHandlers();

  private:
    void reapFinished();

    std::vector<std::string> command_;
    std::vector<pid_t> children_;
};

}  // namespace korvel
