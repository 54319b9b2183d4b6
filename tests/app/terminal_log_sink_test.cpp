/*
 * Checks the way of a log message to the terminal in three stages: terminalLogLine turns a message
 * into one line of text, TerminalLog decides whether its options let that line through, and
 * installTerminalLogSink applies the same choice to the global log and writes to a file. The first
 * two are compared string for string against tables. TerminalLog remembers what it has already
 * explained, and the log's sink is shared by the whole process, so the tests take care which
 * object they ask and put the earlier sink back.
 */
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
        // One line each, whatever lines the message spans.
        {log::Level::Error,
         "\nFailed to register pixel format: RGB888\nThe format may be "
         "unsupported by your device.\n",
         "[error] Failed to register pixel format: RGB888 The format may be unsupported by your "
         "device.\n"},
        {log::Level::Info, "<color=red>IMPL_sendCapture</color>  \n",
         "[info] IMPL_sendCapture  \n"},
    };
    for (const auto& c : cases) {
        // Compares the whole line, with its level prefix and final newline. The pixel format
        // message shows the joining: its outer newlines vanish and the inner one becomes a space,
        // while the two spaces after IMPL_sendCapture stay. With the unknown colour name, the
        // opening and the closing tag are both kept.
        EXPECT_EQ(terminalLogLine(c.level, c.message), c.line) << c.message;
    }
}

struct ShownCase {
    log::Level level;
    std::string message;
    // What the terminal shows by default, verbose, and at --log-level warning; "" for nothing.
    std::string plain;
    std::string verbose;
    // A warning does not pass by its level alone: "Ok Permission" is empty here and in plain, and
    // appears only in verbose.
    std::string warningsOnly;
};

// The terminal is for a person: the session's milestones, then warnings and errors; the rest
// only when verbose.
TEST(TerminalLog, ShowsMilestonesWarningsAndErrorsAndTheRestWhenVerbose) {
    const ShownCase cases[] = {
        {log::Level::Info, "detected new Marker: demo-complet",
         "[info] detected new Marker: demo-complet\n", "[info] detected new Marker: demo-complet\n",
         ""},
        {log::Level::Info, "<color=red>TargetDeleted</color>", "[info] TargetDeleted\n",
         "[info] TargetDeleted\n", ""},
        {log::Level::Info, "##### Send stat complete!", "[info] ##### Send stat complete!\n",
         "[info] ##### Send stat complete!\n", ""},
        {log::Level::Info, "Content placed on marker demo-complet: 9 layers",
         "[info] Content placed on marker demo-complet: 9 layers\n",
         "[info] Content placed on marker demo-complet: 9 layers\n", ""},
        {log::Level::Info, "init debug 0", "", "[info] init debug 0\n", ""},
        {log::Level::Info, "loadImage debug 2  URL =http://127.0.0.1/a.png", "",
         "[info] loadImage debug 2  URL =http://127.0.0.1/a.png\n", ""},
        {log::Level::Info, "CREATE NEW MOVE(120.0, 300.0)", "",
         "[info] CREATE NEW MOVE(120.0, 300.0)\n", ""},
        {log::Level::Info, "JSON = {\"type\":\"poster\"}", "",
         "[info] JSON = {\"type\":\"poster\"}\n", ""},
        // A milestone is the start of a line, not a word in the middle of a detail.
        {log::Level::Info, "URL = detected new Marker: x", "",
         "[info] URL = detected new Marker: x\n", ""},
        {log::Level::Debug, "Screenshot written to shots/shot-0001.png", "",
         "[debug] Screenshot written to shots/shot-0001.png\n", ""},
        {log::Level::Info, "Screenshot written to last.png",
         "[info] Screenshot written to last.png\n", "[info] Screenshot written to last.png\n", ""},
        {log::Level::Warning, "Focus lost 2026-01-01 10:00:00",
         "[warning] Focus lost 2026-01-01 10:00:00\n", "[warning] Focus lost 2026-01-01 10:00:00\n",
         "[warning] Focus lost 2026-01-01 10:00:00\n"},
        {log::Level::Warning, "Ok Permission", "", "[warning] Ok Permission\n", ""},
        {log::Level::Error, "<color=red>TriggerAction probleme</color>",
         "[error] TriggerAction probleme\n", "[error] TriggerAction probleme\n",
         "[error] TriggerAction probleme\n"},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case gets new objects, so what an earlier message left behind cannot change a later
        // result and the order of the table does not matter.
        TerminalLog plain({});
        TerminalLog verbose({.verbose = true});
        TerminalLog warningsOnly({.level = log::Level::Warning});
        // lineFor returns no value for a line that is held back; value_or turns that into the ""
        // the table uses.
        EXPECT_EQ(plain.lineFor(c.level, c.message).value_or(""), c.plain);
        EXPECT_EQ(verbose.lineFor(c.level, c.message).value_or(""), c.verbose);
        EXPECT_EQ(warningsOnly.lineFor(c.level, c.message).value_or(""), c.warningsOnly);
    }
}

TEST(TerminalLog, TheMissingLocationPermissionIsExplainedOnce) {
    // Both calls below go to this one object, because the second has to find the explanation
    // already given.
    TerminalLog terminal({});
    const auto first = terminal.lineFor(log::Level::Warning, "No Permission");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->starts_with("[warning] No Permission: "));
    EXPECT_NE(first->find("android.permission.ACCESS_FINE_LOCATION"), std::string::npos);
    EXPECT_NE(first->find("--set location=LAT,LON"), std::string::npos);
    // The first newline is also the last character, so the explanation, however long, takes a
    // single line.
    EXPECT_EQ(first->find('\n'), first->size() - 1);
    EXPECT_FALSE(terminal.lineFor(log::Level::Warning, "No Permission"));
    // Verbose, the line is the system's own.
    EXPECT_EQ(TerminalLog({.verbose = true}).lineFor(log::Level::Warning, "No Permission"),
              "[warning] No Permission\n");
}

TEST(TerminalLog, InstalledItWritesWhatTheTerminalShows) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    // setSink returns the sink it replaces. Setting an empty one first is how the test gets hold
    // of the earlier sink before installTerminalLogSink puts its own in place.
    const log::Sink before = log::setSink({});
    installTerminalLogSink({}, terminal);
    log::info("<color=blue>OnTrackingFound()</color>");
    log::info("detected new Marker: m-1");
    log::error("<color=red>TargetDeleted</color> m-1");
    // The earlier sink goes back before the file is read and closed; otherwise a later log call
    // would write to a closed file.
    log::setSink(before);

    std::rewind(terminal);
    // Room for more than the expected 32 + 26 = 58 bytes, so an extra line would show up in the
    // comparison. The count fread returns then cuts the string to what was really written.
    std::string written(256, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), terminal));
    std::fclose(terminal);
    // The OnTrackingFound() line is missing because it is information and no milestone.
    EXPECT_EQ(written, "[info] detected new Marker: m-1\n[error] TargetDeleted m-1\n");
}

}  // namespace
}  // namespace korvel
