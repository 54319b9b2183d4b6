/*
 * Checks the log through a LogCapture: which levels get past the minimum level, and whether
 * captured lines can be read while a second thread writes. The minimum is set by a free function
 * and not on the capture, so the tests that change it put it back to Info before they end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/core/log.h"
#include "support/log_capture.h"

namespace korvel {
namespace {

using testing::LogCapture;

TEST(Log, LinesBelowTheMinimumLevelAreDropped) {
    LogCapture log;
    log::setMinimumLevel(log::Level::Warning);
    log::info("hidden");
    log::warning("shown");
    log::setMinimumLevel(log::Level::Info);
    log::info("shown again");
    EXPECT_FALSE(log.contains("hidden"));
    EXPECT_TRUE(log.contains(log::Level::Warning, "shown"));
    EXPECT_TRUE(log.contains(log::Level::Info, "shown again"));
}

TEST(Log, DebugLinesPassOnlyOnceTheMinimumLevelLetsThemThrough) {
    LogCapture log;
    log::debug("dropped");
    log::setMinimumLevel(log::Level::Debug);
    log::debug("kept");
    log::setMinimumLevel(log::Level::Info);
    EXPECT_FALSE(log.contains("dropped"));
    EXPECT_TRUE(log.contains(log::Level::Debug, "kept"));
    EXPECT_EQ(log::levelName(log::Level::Debug), "debug");
}

// Backends log from their worker threads while the test reads the captured lines.
TEST(Log, CaptureReadsSafelyWhileAWorkerWrites) {
    constexpr int kLines = 20000;
    LogCapture log;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i)
            log::warning("line " + std::to_string(i));
        // Set after the last line is written; if the worker finishes early the reading loop may
        // not run at all, and the checks after it still hold.
        done = true;
    });
    std::size_t seen = 0;
    int shrank = 0;
    int torn = 0;
    while (!done) {
        const std::size_t now = log.count(log::Level::Warning);
        shrank += now < seen;
        seen = now;
        // rfind with position 0 is a prefix test, so a half-written message counts as torn.
        for (const auto& line : log.lines())
            torn += line.message.rfind("line ", 0) != 0;
    }
    // The exact counts below need all the lines, so the worker has to finish first.
    worker.join();
    EXPECT_EQ(shrank, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(log.count(log::Level::Warning), static_cast<std::size_t>(kLines));
    EXPECT_TRUE(log.contains(log::Level::Warning, "line 19999"));
    EXPECT_EQ(log.lines().size(), static_cast<std::size_t>(kLines));
}

}  // namespace
}  // namespace korvel
