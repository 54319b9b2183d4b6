// Real processes killed with SIGKILL while they save: the folder only ever holds complete
// documents, none is lost from one kill to the next, and the final start sends each of them
// to korvel-server once.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/curl/curl_http_client.h"
#include "platform/files.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "server/database_probe.h"
#include "server/server_harness.h"
#include "stats/stats_document_reader.h"
#include "stats/stats_folder.h"
#include "stats_world.h"

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 200;
constexpr int kReadyTimeoutMs = 20000;

// One run of the application in a child process: it takes over the documents of the runs
// before it, opens marker "m<run>" with a playing video and saves every 5 s of world time,
// frame after frame, until it is killed. It writes 'r' to `report` once the marker is open, 'b'
// when a save has begun (then waits for one byte on `go` before the frame that writes the file)
// and 's' once the save has written its file.
[[noreturn]] void childRun(const fs::path& data, int run, int report, int go) {
    try {
        StatsWorld w(data);
        w.test().step();
        w.findMarker("m" + std::to_string(run));
        w.addContent("1002");
        w.loaded("1002");
        w.contentEvent("1002", 1);
        if (::write(report, "r", 1) != 1)
            ::_exit(2);
        for (;;) {
            const bool saving = w.recorder().LockForSaveSake();
            w.test().step();
            const bool savingNow = w.recorder().LockForSaveSake();
            if (saving && !savingNow && ::write(report, "s", 1) != 1)
                ::_exit(2);
            char byte = 0;
            if (!saving && savingNow && (::write(report, "b", 1) != 1 || ::read(go, &byte, 1) != 1))
                ::_exit(2);
        }
    } catch (...) {
        ::_exit(3);
    }
}

// Kills and reaps a child the test leaves early, so that no child outlives a failed check.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Reads one report byte, waiting at most `timeoutMs`; 0 when none came.
char readReport(int fd, int timeoutMs) {
    pollfd ready{fd, POLLIN, 0};
    char byte = 0;
    if (::poll(&ready, 1, timeoutMs) > 0 && ::read(fd, &byte, 1) == 1)
        return byte;
    return 0;
}

std::string wholeFile(const fs::path& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[8192];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// Every byte a dead child left in its report pipe.
std::string remainingReport(int fd) {
    std::string bytes;
    for (char byte = 0; (byte = readReport(fd, 0)) != 0;)
        bytes.push_back(byte);
    return bytes;
}

// Lets the child go on into the frame that writes its save.
void letGo(int fd) {
    ASSERT_EQ(::write(fd, "g", 1), 1);
}

// Every file of the folder that holds a document (not a temporary file of a write), by name.
std::map<std::string, std::string> documentsIn(const fs::path& folder) {
    std::map<std::string, std::string> documents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("."))
            documents[name] = wholeFile(entry.path());
    }
    return documents;
}

TEST(StatsCrash, KilledWhileSavingEveryWrittenDocumentSurvivesAndIsSentOnce) {
    TempFolder dir;
    const fs::path data = dir / "data";
    const fs::path folder = data / "stats";
    fs::create_directories(data);
    std::mt19937 random(20230704);
    std::uniform_int_distribution<int> savesBeforeKill(0, 2);
    std::uniform_real_distribution<double> shareOfASave(0.0, 1.0);
    // How long the child takes from being let go to its save's report, the last seen.
    std::chrono::duration<double> saveTime = std::chrono::milliseconds(1);

    // Every document seen complete on disk, by marker id; none may disappear before the upload.
    std::map<std::string, std::string> written;
    std::map<std::string, std::string> checked;  // document text -> marker id
    int killedInStart = 0;
    int killedInsideASave = 0;
    int killedInsideAWrite = 0;
    for (int run = 0; run < kKills; ++run) {
        int fds[2];
        int goFds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_EQ(::pipe(goFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            ::close(goFds[1]);
            childRun(data, run, fds[1], goFds[0]);
        }
        ::close(fds[1]);
        ::close(goFds[0]);
        ChildGuard guard{child};
        // One run in four is killed while it takes over the earlier documents; the others
        // inside their first, second or third save, at a random share of the time a save
        // takes from being let go to its end.
        const bool duringStart = run % 4 == 0;
        if (duringStart) {
            ++killedInStart;
        } else {
            ASSERT_EQ(readReport(fds[0], kReadyTimeoutMs), 'r') << "run " << run;
            for (int saves = savesBeforeKill(random); saves > 0; --saves) {
                ASSERT_EQ(readReport(fds[0], kReadyTimeoutMs), 'b') << "run " << run;
                const auto letGoAt = std::chrono::steady_clock::now();
                letGo(goFds[1]);
                ASSERT_EQ(readReport(fds[0], kReadyTimeoutMs), 's') << "run " << run;
                saveTime = std::chrono::steady_clock::now() - letGoAt;
            }
            ASSERT_EQ(readReport(fds[0], kReadyTimeoutMs), 'b') << "run " << run;
            const auto killAt = std::chrono::steady_clock::now() +
                                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    saveTime * shareOfASave(random));
            letGo(goFds[1]);
            // Timed to a fraction of a millisecond, so spun rather than slept.
            while (std::chrono::steady_clock::now() < killAt) {
            }
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        guard.pid = -1;
        // The save was under way when the kill landed unless its end was reported first.
        if (!duringStart && remainingReport(fds[0]).find('s') == std::string::npos)
            ++killedInsideASave;
        ::close(fds[0]);
        ::close(goFds[1]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "run " << run << " ended on its own: " << status;

        if (!fs::exists(folder))
            continue;
        // A temporary file left over is a kill that landed inside a write.
        for (const auto& entry : fs::directory_iterator(folder))
            killedInsideAWrite += entry.path().filename().string().starts_with(".") ? 1 : 0;
        std::set<std::string> present;
        for (const auto& [name, text] : documentsIn(folder)) {
            // Moved documents keep their text: each text is checked once.
            auto known = checked.find(text);
            if (known == checked.end()) {
                const auto info = readStatsDocument(text);
                ASSERT_TRUE(info) << "run " << run << ": " << name << " is not complete: " << text;
                ASSERT_TRUE(nlohmann::json::accept(text));
                ASSERT_TRUE(text.ends_with("]}}")) << name;
                known = checked.emplace(text, info->markerId).first;
            }
            // A marker's later save replaces its earlier one in "stats.json"; only the latest
            // document of each marker is kept.
            written[known->second] = text;
            present.insert(known->second);
        }
        for (const auto& [marker, text] : written)
            ASSERT_TRUE(present.contains(marker)) << "run " << run << " lost " << marker;
    }
    ASSERT_FALSE(written.empty());
    // Most kills must land inside a save, where a document can be torn, and not beside one.
    EXPECT_GE(killedInsideASave, kKills / 2)
        << killedInsideASave << " of " << kKills << " kills inside a save, " << killedInStart
        << " during a start, " << killedInsideAWrite << " inside a write";
    RecordProperty("kills_inside_a_save", killedInsideASave);
    RecordProperty("kills_inside_a_write", killedInsideAWrite);
    RecordProperty("documents", static_cast<int>(written.size()));

    fs::create_directories(dir / "content");
    server::testing::ServerProcess server(dir / "content", dir / "korvel.db");
    {
        StatsWorld w(data);
        PngJpegImageCodec codec;
        CurlHttpClient http(w.world().mainThreadQueue(), codec);
        w.connect(http, server.baseUrl());
        ASSERT_TRUE(w.test().stepUntilReported([&] { return w.recorder().started(); },
                                               std::chrono::seconds(60)));
    }
    // Oldest first: the runs in their order.
    std::vector<std::pair<int, std::string>> byRun;
    for (const auto& [marker, text] : written)
        byRun.emplace_back(std::stoi(marker.substr(1)), text);
    std::sort(byRun.begin(), byRun.end());
    std::vector<std::string> expected;
    for (const auto& entry : byRun)
        expected.push_back(entry.second);
    server::testing::DatabaseProbe db(dir / "korvel.db");
    EXPECT_EQ(db.texts("SELECT document FROM stats_documents ORDER BY id"), expected);
    EXPECT_EQ(StatsFolder(folder).pendingFiles().size(), 0u);
}

}  // namespace
}  // namespace korvel::testing
