/*
 * Starts headless chromium as a child process and drives one page of it with NUL-terminated JSON
 * messages over two pipes. Commands leave through call, which numbers them, and answer then reads
 * until that number comes back. Whatever arrives in between goes through note, which files page
 * errors in errors_ and events in events_, so a load event that overtakes an answer is still there
 * for waitForEvent. Nothing reads the pipe between calls: events stay in it until the next command
 * or wait.
 */
#include "dashboard_browser.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace korvel::server::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Generous: a loaded two-core machine starts chromium and lays out a page slowly.
constexpr auto kTimeout = std::chrono::seconds(120);

// EVP_DecodeBlock turns each 4 characters into 3 bytes and counts the padding as zero bytes, so
// the surplus is cut off afterwards. For "TQ==" the buffer has 6 bytes, length is 3, padding is 2,
// and the one byte "M" remains.
std::string decodeBase64(const std::string& text) {
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0)
        throw std::runtime_error("the browser sent bad base64");
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it)
        ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

}  // namespace

std::optional<std::filesystem::path> DashboardBrowser::program() {
    for (const char* path : {"/usr/bin/chromium", "/usr/lib/chromium/chromium"}) {
        if (::access(path, X_OK) == 0)
            return std::filesystem::path(path);
    }
    return std::nullopt;
}

DashboardBrowser::DashboardBrowser(const std::filesystem::path& profile) {
    const auto chromium = program();
    if (!chromium)
        throw std::runtime_error("chromium is not installed");
    int commands[2], replies[2];
    // Close-on-exec keeps these four descriptors out of the new process; the copies that dup2
    // makes on 3 and 4 do not carry the flag, so the browser gets just the two ends it needs.
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make the browser's pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // DevTools reads its commands on descriptor 3 and writes its answers on 4.
    posix_spawn_file_actions_adddup2(&actions, commands[0], 3);
    posix_spawn_file_actions_adddup2(&actions, replies[1], 4);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devNull, 1);
    posix_spawn_file_actions_adddup2(&actions, devNull, 2);
    const std::string userData = "--user-data-dir=" + profile.string();
    std::vector<std::string> args = {chromium->string(),
                                     "--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--remote-debugging-pipe",
                                     userData,
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-extensions",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--mute-audio",
                                     "--hide-scrollbars",
                                     "about:blank"};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must be complete before this loop and must
    // outlive the spawn.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    // This process drops its copies of the browser's ends: while it held replies[1] open, read
    // could not see the end of the pipe when the browser exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(devNull);
    ::close(commands[0]);
    ::close(replies[1]);
    toBrowser_ = commands[1];
    fromBrowser_ = replies[0];
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start chromium");
    }

    // Both commands go to the browser itself, as session_ is still empty. The flat attachment puts
    // the session id beside the method in a message, which is how call addresses the page from
    // here on.
    const json target = call("Target.createTarget", {{"url", "about:blank"}});
    const json attached =
        call("Target.attachToTarget", {{"targetId", target.at("targetId")}, {"flatten", true}});
    session_ = attached.at("sessionId").get<std::string>();
    // Events are sent only for enabled domains: Page brings the load event, Runtime the exceptions
    // and console calls, Log the browser's own entries such as failed loads.
    call("Page.enable");
    call("Runtime.enable");
    call("Log.enable");
}

DashboardBrowser::~DashboardBrowser() {
    bool closed = false;
    if (pid_ > 0 && toBrowser_ >= 0) {
        // Closing the browser lets it end its renderers too.
        try {
            // Without a session id the command addresses the browser instead of the page.
            session_.clear();
            call("Browser.close");
            closed = true;
        } catch (const std::exception&) {
            closed = false;
        }
    }
    if (toBrowser_ >= 0)
        ::close(toBrowser_);
    if (fromBrowser_ >= 0)
        ::close(fromBrowser_);
    if (pid_ > 0) {
        // A browser that did not answer Browser.close may still be running, and waitpid would then
        // block, so it is killed first.
        if (!closed)
            ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

json DashboardBrowser::call(const std::string& method, const json& params) {
    const int id = nextId_++;
    json message = {
        {"id", id}, {"method", method}, {"params", params.is_null() ? json::object() : params}};
    if (!session_.empty() && !method.starts_with("Target."))
        message["sessionId"] = session_;
    std::string text = message.dump();
    // dump escapes control characters, so this NUL is the only one in the message and can mark its
    // end.
    text.push_back('\0');
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::write(toBrowser_, text.data() + sent, text.size() - sent);
        if (n <= 0)
            throw std::runtime_error("the browser closed its pipe");
        sent += static_cast<std::size_t>(n);
    }
    return answer(id);
}

// The deadline is set once per answer, so a steady stream of events cannot extend the 120 seconds.
// A late answer to an earlier command has another id and no method, and note drops it.
json DashboardBrowser::answer(int id) {
    const auto deadline = Clock::now() + kTimeout;
    for (;;) {
        json message = read(deadline);
        if (message.contains("id") && message["id"] == id) {
            if (message.contains("error"))
                throw std::runtime_error("the browser refused: " + message["error"].dump());
            return message.value("result", json::object());
        }
        note(message);
    }
}

// Looks first among the events kept while an answer was awaited, and uses up the match with
// everything before it, so one load event cannot satisfy two waits. Otherwise it reads on; note
// then still collects errors, but the events themselves are dropped.
void DashboardBrowser::waitForEvent(const std::string& method) {
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        if ((*it)["method"] == method) {
            events_.erase(events_.begin(), it + 1);
            return;
        }
    }
    events_.clear();
    const auto deadline = Clock::now() + kTimeout;
    for (;;) {
        const json message = read(deadline);
        if (message.value("method", "") == method)
            return;
        note(message);
        events_.clear();
    }
}

// buffer_ outlives the call because a chunk may end inside a message or hold several: from one and
// a half messages the first is returned now, and the half waits for its rest.
json DashboardBrowser::read(Clock::time_point deadline) {
    for (;;) {
        if (const std::size_t end = buffer_.find('\0'); end != std::string::npos) {
            json message = json::parse(buffer_.substr(0, end));
            buffer_.erase(0, end + 1);
            return message;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("the browser did not answer in time");
        pollfd fd{fromBrowser_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the deadline check decides
        // whether to give up.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[65536];
        const ssize_t n = ::read(fromBrowser_, chunk, sizeof chunk);
        if (n <= 0)
            throw std::runtime_error("the browser closed its pipe");
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

void DashboardBrowser::note(const json& event) {
    const std::string method = event.value("method", "");
    const json& params = event.contains("params") ? event["params"] : json::object();
    if (method == "Runtime.exceptionThrown") {
        errors_.push_back("exception: " + params["exceptionDetails"].dump());
    } else if (method == "Runtime.consoleAPICalled" && params.value("type", "") == "error") {
        errors_.push_back("console.error: " + params["args"].dump());
    } else if (method == "Log.entryAdded" && params["entry"].value("level", "") == "error") {
        errors_.push_back(params["entry"].value("text", "") + " " +
                          params["entry"].value("url", ""));
    }
    if (!method.empty())
        events_.push_back(event);
}

void DashboardBrowser::viewport(int width, int height, bool mobile) {
    call("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", mobile}});
}

void DashboardBrowser::open(const std::string& url) {
    // A load event left from an earlier page would end the wait below too early. Clearing must
    // come before the command, since the new event may arrive ahead of the answer and be kept by
    // note.
    events_.clear();
    const json result = call("Page.navigate", {{"url", url}});
    if (result.contains("errorText") && !result["errorText"].get<std::string>().empty())
        throw std::runtime_error("cannot load " + url + ": " + result["errorText"].dump());
    waitForEvent("Page.loadEventFired");
}

void DashboardBrowser::navigateBy(const std::string& expression) {
    events_.clear();
    evaluate(expression);
    waitForEvent("Page.loadEventFired");
}

json DashboardBrowser::evaluate(const std::string& expression) {
    const json result =
        call("Runtime.evaluate",
             {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (result.contains("exceptionDetails"))
        throw std::runtime_error("the script failed: " + result["exceptionDetails"].dump());
    // An undefined result has no value field and comes back as null; a thrown error or a rejected
    // promise has already become an exception above.
    return result["result"].value("value", json());
}

void DashboardBrowser::type(const std::string& text) {
    call("Input.insertText", {{"text", text}});
}

std::string DashboardBrowser::screenshot() {
    const json metrics = call("Page.getLayoutMetrics");
    // cssContentSize is the whole document in CSS pixels, the unit the clip expects, so parts
    // below the viewport are included.
    const json& size = metrics.at("cssContentSize");
    const json shot = call("Page.captureScreenshot", {{"format", "png"},
                                                      {"captureBeyondViewport", true},
                                                      {"clip",
                                                       {{"x", 0},
                                                        {"y", 0},
                                                        {"width", size.at("width")},
                                                        {"height", size.at("height")},
                                                        {"scale", 1}}}});
    return decodeBase64(shot.at("data").get<std::string>());
}

// Swapping empties errors_, so each error is handed out once. An error still waiting in the pipe
// shows up after a later command has read it.
std::vector<std::string> DashboardBrowser::takeErrors() {
    std::vector<std::string> errors;
    errors.swap(errors_);
    return errors;
}

}  // namespace korvel::server::testing
