#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/terminal_log_sink.h"
#include "engine/core/log.h"

namespace korvel {
namespace {

TEST(TerminalLogSink, ShowsTheMessageWithoutItsColourTags) {
    const struct {
        log::Level level;
        const char* message;
        const char* line;
    } cases[] = {
        {log::Level::Info, "<color=yellow>OnTracking</color>----<color=green> Found </color>",
         "[info] OnTracking---- Found \n"},
        {log::Level::Warning, "<color=orange>WIDTH </color>= 210", "[warning] WIDTH = 210\n"},
        {log::Level::Error, "<color=#ff000080>HandleTargetFinderResult(): t-1",
         "[error] HandleTargetFinderResult(): t-1\n"},
        {log::Level::Info, "<b>Élodie</b> <i>Dupré</i>", "[info] Élodie Dupré\n"},
        // What is not a tag of the labels is the message's own text.
        {log::Level::Info, "width < 0 or height > 9", "[info] width < 0 or height > 9\n"},
        {log::Level::Info, "<path>/data</path> <color=nope>x</color>",
         "[info] <path>/data</path> <color=nope>x</color>\n"},
        // Bytes of a message without tags reach the terminal untouched, valid UTF-8 or not.
        {log::Level::Info, "cannot read /tmp/\xff\xfe.png",
         "[info] cannot read /tmp/\xff\xfe.png\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalLogLine(c.level, c.message), c.line) << c.message;
    }
}

TEST(TerminalLogSink, InstalledItWritesEveryLoggedLineToTheTerminal) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    const log::Sink before = log::setSink({});
    installTerminalLogSink(terminal);
    log::info("<color=blue>OnTrackingFound()</color>");
    log::error("<color=red>TargetDeleted</color> m-1");
    log::setSink(before);

    std::rewind(terminal);
    std::string written(256, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), terminal));
    std::fclose(terminal);
    EXPECT_EQ(written, "[info] OnTrackingFound()\n[error] TargetDeleted m-1\n");
}

}  // namespace
}  // namespace korvel
