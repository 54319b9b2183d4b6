#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::server::testing {

// A headless chromium driven over its DevTools pipe (one page, its own profile folder): the
// dashboard's browser tests load pages, type into forms, read the DOM, take screenshots and
// collect every console error the page raised.
class DashboardBrowser {
  public:
    // The chromium program, or nullopt when none is installed.
    static std::optional<std::filesystem::path> program();

    // Starts chromium and opens a page; throws std::runtime_error when it cannot.
    explicit DashboardBrowser(const std::filesystem::path& profile);
    ~DashboardBrowser();
    DashboardBrowser(const DashboardBrowser&) = delete;
    DashboardBrowser& operator=(const DashboardBrowser&) = delete;

    // The page's viewport, in CSS pixels; mobile emulates a phone (touch, meta viewport).
    void viewport(int width, int height, bool mobile);
    // Loads the address and waits for the page's load event.
    void open(const std::string& url);
    // Runs a script action that makes the page navigate, and waits for the next load event.
    void navigateBy(const std::string& expression);
    // The value of an expression evaluated in the page (promises awaited).
    nlohmann::json evaluate(const std::string& expression);
    // Types text into the focused element as a keyboard would.
    void type(const std::string& text);
    // A PNG of the whole page.
    std::string screenshot();
    // The console errors, uncaught exceptions and failed loads reported since the last call.
    std::vector<std::string> takeErrors();

  private:
    nlohmann::json call(const std::string& method, const nlohmann::json& params = {});
    // Reads messages until the answer to id; events met on the way are kept.
    nlohmann::json answer(int id);
    void waitForEvent(const std::string& method);
    // One message from the pipe, within the deadline.
    nlohmann::json read(std::chrono::steady_clock::time_point deadline);
    void note(const nlohmann::json& event);

    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    std::string buffer_;
    std::string session_;
    int nextId_ = 1;
    std::vector<nlohmann::json> events_;
    std::vector<std::string> errors_;
};

}  // namespace korvel::server::testing
