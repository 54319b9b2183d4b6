/*
 * Checks which addresses may be opened and how an accepted one is handed to an external program. A
 * shell script stands in for the browser and records its argument in a file, which the tests read
 * after waiting for the handlers to finish. A refused address or a handler that cannot start gives
 * false and an error in the log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/posix/spawn_browser.h"
#include "support/log_capture.h"
#include "temp_folder.h"

namespace korvel {
namespace {

using testing::LogCapture;
using testing::TempFolder;

TEST(Browser, OnlyWebMailAndPhoneAddressesAreOpenable) {
    // The scheme is matched without regard to case and needs something after it, with two slashes
    // for web addresses. A space is accepted, but a tab or newline is not. Text starting with a
    // dash is refused, since a program could take it for an option.
    const struct {
        const char* url;
        bool openable;
    } cases[] = {
        {"https://www.example.com/page?a=1", true},
        {"http://127.0.0.1:8080/", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:contact@example.com", true},
        {"tel:+33123456789", true},
        {"https://example.com/a b", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"intent://scan/#Intent;end", false},
        {"http:", false},
        {"https://", false},
        {"http:/example.com", false},
        {"mailto:", false},
        {"tel:", false},
        {"-e", false},
        {"--help", false},
        {"/usr/bin/xterm", false},
        {"https://example.com/\n", false},
        {"https://exa\tmple.com", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isOpenableUrl(c.url), c.openable) << c.url;
    }
}

// The handler is a shell script that appends its first argument to a file: what a browser would
// receive. The address is an argument, never part of the script.
class SpawnBrowserTest : public ::testing::Test {
  protected:
    // After -c and the script, the shell takes the next argument as $0, here the output file. The
    // address is appended to the command and so becomes $1.
    SpawnBrowserTest()
        : browser(
              {"/bin/sh", "-c", "printf '%s\\n' \"$1\" >> \"$0\"", (temp / "opened").string()}) {}

    std::string opened() const { return readFileText(temp / "opened").value_or(""); }

    // Declared before the browser because the browser's command is built from this folder's path.
    TempFolder temp;
    SpawnBrowser browser;
};

TEST_F(SpawnBrowserTest, TheAddressReachesTheHandlerAsOneUntouchedArgument) {
    // If a shell evaluated this text, the command substitution would create the file "pwned" and
    // the quotes or the pipe would break the line up.
    const std::string tricky =
        "https://example.com/?q=$(touch " + (temp / "pwned").string() + ")&r=`id`;x|y 'z\"";
    // One handler at a time, so that their lines land in order.
    for (const std::string& url :
         {std::string("https://example.com/a"), tricky, std::string("tel:+33123456789")}) {
        EXPECT_TRUE(browser.openUrl(url)) << url;
        browser.waitForHandlers();
    }
    EXPECT_EQ(opened(), "https://example.com/a\n" + tricky + "\ntel:+33123456789\n");
    EXPECT_FALSE(std::filesystem::exists(temp / "pwned"));
}

TEST_F(SpawnBrowserTest, RefusedAddressesStartNothingAndAreLogged) {
    LogCapture log;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "--help"}) {
        EXPECT_FALSE(browser.openUrl(url)) << url;
    }
    // Waiting first matters: a handler started by mistake would have finished writing before the
    // file is checked.
    browser.waitForHandlers();
    EXPECT_EQ(opened(), "");
    EXPECT_EQ(log.count(log::Level::Error), 3u) << log.text();
    EXPECT_TRUE(log.contains(log::Level::Error, "file:///etc/passwd"));
}

TEST(SpawnBrowser, AMissingHandlerIsReportedNotThrown) {
    LogCapture log;
    // The failure to start the program has to be known before openUrl returns, since the caller
    // learns it from the result.
    SpawnBrowser missing({"/nonexistent/korvel-browser"});
    EXPECT_FALSE(missing.openUrl("https://example.com/"));
    EXPECT_TRUE(log.contains(log::Level::Error, "korvel-browser")) << log.text();
    SpawnBrowser empty(std::vector<std::string>{});
    EXPECT_FALSE(empty.openUrl("https://example.com/"));
}

}  // namespace
}  // namespace korvel
