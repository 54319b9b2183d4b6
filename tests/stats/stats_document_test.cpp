// The statistics document's exact text: records serialised after the events that matter, the
// date nodes, the duration text and the writer's escapes.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "stats/marker_stats.h"
#include "stats/stats_json.h"
#include "stats/stats_text.h"

namespace korvel {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The instant all cases count from. The result is dereferenced unchecked because the literal is
// well formed. A close 100 s later reads 9h6m47.
UtcTime t0() {
    return *parseUtcDateTime("2023-07-04 09:05:07");
}

// The found date is set twice, as a time for computing spans and as a node for the text; both must
// come from the same instant. The status is left at its default of "31", which the expected texts
// rely on.
MarkerStats openMarker() {
    MarkerStats marker;
    marker.marker_ID = "102";
    marker.markerFoundDate = t0();
    marker.markerFoundDateNode = statsDateNode(t0());
    marker.orientation = "21";
    return marker;
}

// Returns a reference into the marker's contents. Finish with it before adding another record,
// since growing the container may move the ones already there.
ContentStats& addContent(MarkerStats& marker, const std::string& id, bool loaded = true) {
    marker.contents.emplace_back(id, "VideoMp4", "2023-07-04 09:05:07", 21);
    // Left out, the record keeps its "never load" text, and a play that is still running then
    // counts for nothing.
    if (loaded)
        marker.contents.back().loadedFinishDate = "2023-07-04 09:05:08";
    return marker.contents.back();
}

// The "marker" member of a document serialised with the marker closed `closedAfter` seconds
// after it was found.
std::string markerText(MarkerStats& marker, double closedAfter) {
    // Rounded to whole milliseconds because a floating-point count does not convert to them
    // implicitly. Negative values are allowed and put the close before the find.
    marker.setClosedDate(t0() + milliseconds(std::llround(closedAfter * 1000)));
    StatsJson document = StatsJson::object();
    // Serialising also brings the play times up to date in the record, so calling this twice on
    // one marker stands for two saves of the same visit.
    marker.GetMarkerStats(document);
    return document.find("marker")->text();
}

// The expected text up to the contents array; the caller adds the array and the closing brace.
// Only a close on another day has to pass `closedDay`.
std::string markerHead(const std::string& closedTime, const std::string& durationOnMarker,
                       const std::string& closedDay = "2023-7-4") {
    return "{\"marker_ID\":\"102\", \"markerFoundDate\":{\"date\":\"2023-7-4\", "
           "\"time\":\"9h5m7\"}, \"markerClosedDate\":{\"date\":\"" +
           closedDay + "\", \"time\":\"" + closedTime +
           "\"}, \"markerClosedStatus\":\"31\", \"orientation\":\"21\", "
           "\"durationOnMarker\":\"" +
           durationOnMarker + "\", \"contents\":";
}

// The expected text of one record. The id goes in as it is, so a case with special characters must
// pass it already escaped.
std::string content(const std::string& id, int played, int paused, int muted, int fullscreen,
                    int orientation, const std::string& duration) {
    return "{\"id\":\"" + id + "\", \"isPlayed\":" + std::to_string(played) +
           ", \"isPaused\":" + std::to_string(paused) + ", \"isMuted\":" + std::to_string(muted) +
           ", \"isFullscreen\":" + std::to_string(fullscreen) +
           ", \"orientation\":" + std::to_string(orientation) + ", \"eventDuration\":\"" +
           duration + "\"}";
}

struct DocumentCase {
    const char* name;
    // Takes the marker by reference because closing and serialising change it.
    std::function<std::string(MarkerStats&)> run;  // returns the marker text
    std::string expected;
};

TEST(StatsDocument, MarkerTextsMatchTheirExactForm) {
    const DocumentCase cases[] = {
        {"no content: two spaces between the brackets",
         [](MarkerStats& m) { return markerText(m, 100); }, markerHead("9h6m47", "1m40") + "[  ]}"},
        {"played but never loaded keeps 0m0",
         [](MarkerStats& m) {
             // Played at 10 s and closed at 100 s would make 90 s, but a running play is counted
             // only for a loaded layer, so it stays 0m0.
             addContent(m, "1002", false).AddEvent(1, t0() + seconds(10));
             return markerText(m, 100);
         },
         markerHead("9h6m47", "1m40") + "[ " + content("1002", 1, 0, 0, 0, 21, "0m0") + " ]}"},
        {"never loaded, paused: the pause counts",
         [](MarkerStats& m) {
             // A pause settles the play time itself without asking whether the layer loaded: 22 -
             // 10 = 12 s.
             ContentStats& c = addContent(m, "1002", false);
             c.AddEvent(1, t0() + seconds(10));
             c.AddEvent(2, t0() + seconds(22));
             return markerText(m, 100);
         },
         markerHead("9h6m47", "1m40") + "[ " + content("1002", 1, 1, 0, 0, 21, "0m12") + " ]}"},
        {"play, pause 10 s later",
         [](MarkerStats& m) {
             // 20 - 10 = 10 s. The 80 s between the pause and the close add nothing.
             ContentStats& c = addContent(m, "1002");
             c.AddEvent(1, t0() + seconds(10));
             c.AddEvent(2, t0() + seconds(20));
             return markerText(m, 100);
         },
         markerHead("9h6m47", "1m40") + "[ " + content("1002", 1, 1, 0, 0, 21, "0m10") + " ]}"},
        {"a second pause adds nothing",
         [](MarkerStats& m) {
             // The first pause ends the play at 10 s. Were the play still open, the pause at 50 s
             // would bring in the time since the start or since the first pause.
             ContentStats& c = addContent(m, "1002");
             c.AddEvent(1, t0() + seconds(10));
             c.AddEvent(2, t0() + seconds(20));
             c.AddEvent(2, t0() + seconds(50));
             return markerText(m, 100);
         },
         markerHead("9h6m47", "1m40") + "[ " + content("1002", 1, 1, 0, 0, 21, "0m10") + " ]}"},
        {"a pause without a play adds nothing",
         [](MarkerStats& m) {
             // The paused flag is set even so, but there is no start to measure from.
             addContent(m, "1002").AddEvent(2, t0() + seconds(20));
             return markerText(m, 100);
         },
         markerHead("9h6m47", "1m40") + "[ " + content("1002", 0, 1, 0, 0, 21, "0m0") + " ]}"},
        {"play across two saves accumulates",
         [](MarkerStats& m) {
             addContent(m, "1002").AddEvent(1, t0());
             // Called for its effect on the record, its text is dropped. This save counts 0 to 5 s
             // and the next one only 5 to 8 s, 8 s in all; counting from the play's start again
             // would give 13.
             markerText(m, 5);
             return markerText(m, 8);
         },
         markerHead("9h5m15", "0m8") + "[ " + content("1002", 1, 0, 0, 0, 21, "0m8") + " ]}"},
        {"a focus loss of 30 s in a visit of 100 s",
         [](MarkerStats& m) {
             // Both durations lose the time out of focus: 100 - 30 = 70 s, written 1m10.
             addContent(m, "1002").AddEvent(1, t0());
             m.lostFocusAt = t0() + seconds(40);
             m.getFocusBackAt = t0() + seconds(70);
             // The seconds out of focus are kept apart from the two times above, so a case that
             // builds a finished loss by hand has to set all three consistently.
             m.lostFocusDuration = 30;
             return markerText(m, 100);
         },
         markerHead("9h6m47", "1m10") + "[ " + content("1002", 1, 0, 0, 0, 21, "1m10") + " ]}"},
        {"the focus loss is deducted from play time once",
         [](MarkerStats& m) {
             addContent(m, "1002").AddEvent(1, t0());
             m.lostFocusAt = t0() + seconds(40);
             m.getFocusBackAt = t0() + seconds(70);
             m.lostFocusDuration = 30;
             // This save already takes off the 30 s and leaves 70. The next adds 10 s for 1m20;
             // taking the loss off again would leave 0m50.
             markerText(m, 100);
             return markerText(m, 110);
         },
         markerHead("9h6m57", "1m20") + "[ " + content("1002", 1, 0, 0, 0, 21, "1m20") + " ]}"},
        {"a focus loss still running is not deducted",
         [](MarkerStats& m) {
             addContent(m, "1002");
             // Only the start of the loss is set. Its length is not known before focus returns, so
             // the marker keeps its full 100 s.
             m.lostFocusAt = t0() + seconds(40);
             return markerText(m, 100);
         },
         markerHead("9h6m47", "1m40") + "[ " + content("1002", 0, 0, 0, 0, 21, "0m0") + " ]}"},
        {"orientation code after a play turns the content only",
         [](MarkerStats& m) {
             ContentStats& c = addContent(m, "1002");
             c.AddEvent(1, t0() + seconds(90));
             // The content's number becomes 20 while the marker's own orientation stays "21". The
             // play goes on, from 90 to 100 s.
             c.AddEvent(20, t0() + seconds(90));
             return markerText(m, 100);
         },
         markerHead("9h6m47", "1m40") + "[ " + content("1002", 1, 0, 0, 0, 20, "0m10") + " ]}"},
        {"muted comes before fullscreen; other codes change nothing",
         [](MarkerStats& m) {
             ContentStats& c = addContent(m, "1002");
             // A run of codes that must end with muted and fullscreen both 1 and with played,
             // paused and orientation untouched. The -1 stands for a code outside the range.
             for (int code : {3, 4, 5, 6, 10, 11, 7, -1})
                 c.AddEvent(code, t0() + seconds(1));
             // A second record without events shows that the flags belong to one record, and
             // brings in the separator between two.
             addContent(m, "1003");
             return markerText(m, 100);
         },
         markerHead("9h6m47", "1m40") + "[ " + content("1002", 0, 0, 1, 1, 21, "0m0") + ", " +
             content("1003", 0, 0, 0, 0, 21, "0m0") + " ]}"},
        {"one hour", [](MarkerStats& m) { return markerText(m, 3600); },
         markerHead("10h5m7", "60m0") + "[  ]}"},
        {"one day", [](MarkerStats& m) { return markerText(m, 86400); },
         markerHead("9h5m7", "0m0", "2023-7-5") + "[  ]}"},
        {"negative span", [](MarkerStats& m) { return markerText(m, -5); },
         markerHead("9h5m2", "0m-5") + "[  ]}"},
        {"escapes in ids",
         [](MarkerStats& m) {
             addContent(m, "q\"b\\n\nr\rt\tb\bf\f/é\x01");
             // Broken UTF-8: \xC3 opens a two-byte character but "(" cannot continue it, and \xFF
             // is not valid anywhere. Each bad byte becomes U+FFFD, bytes EF BF BD, and the "("
             // survives.
             addContent(m, std::string("bad\xC3(\xFF", 6));
             return markerText(m, 100);
         },
         markerHead("9h6m47", "1m40") + "[ " +
             content("q\\\"b\\\\n\\nr\\rt\\tb\\bf\\f/é\\u0001", 0, 0, 0, 0, 21, "0m0") + ", " +
             content("bad\xEF\xBF\xBD(\xEF\xBF\xBD", 0, 0, 0, 0, 21, "0m0") + " ]}"},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh marker for each case, since the play time and events of one would carry over
        // into the next.
        MarkerStats marker = openMarker();
        EXPECT_EQ(c.run(marker), c.expected);
    }
}

TEST(StatsDocument, NewRecordsStartBlank) {
    const ContentStats landscape("7", "Image", "2023-07-04 09:05:07", 20);
    // This text, and not an empty string, marks a layer that has not loaded.
    EXPECT_EQ(landscape.loadedFinishDate, "never load");
    EXPECT_EQ(landscape.orientation, 20);
    EXPECT_FALSE(landscape.played);
    EXPECT_EQ(landscape.durationSpan, 0.0);
    const MarkerStats marker;
    EXPECT_EQ(marker.markerClosedStatus, "31");
    EXPECT_FALSE(marker.isOpen());
    // A record without a find holds the zero date, which the date node writes as 1-1-1.
    EXPECT_EQ(marker.markerFoundDate, kZeroDateTime);
}

TEST(StatsDocument, DurationTexts) {
    // The span is rounded to milliseconds, then cut to seconds, and whole days fall away. So
    // 59.9996 becomes 60.000 s and 1m0, while 59.9994 becomes 59.999 s and 0m59. 90061.5 is a day
    // and 3661.5 s, hence 61m1. Hours are not split off: 10925 s is 182m5. Minutes and seconds
    // carry the sign separately, so -65 gives -1m-5, and a NaN counts as zero.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0m0"},
        {75.4, "1m15"},
        {10925, "182m5"},
        {86460, "1m0"},
        {-5, "0m-5"},
        {-65, "-1m-5"},
        {3600, "60m0"},
        {86400, "0m0"},
        {59.9996, "1m0"},
        {59.9994, "0m59"},
        {-0.4, "0m0"},
        {90061.5, "61m1"},
        {std::numeric_limits<double>::quiet_NaN(), "0m0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(statsDurationText(c.seconds), c.text);
    }
    // Spans past what a millisecond count holds are cut, not undefined.
    EXPECT_EQ(statsDurationText(1e300), statsDurationText(9.0e15));
    // 9.0e15 s is 9.0e18 ms, just inside the signed 64-bit limit of about 9.22e18. Both signs must
    // be cut before the conversion, as converting a larger value is undefined.
    EXPECT_EQ(statsDurationText(-1e300), statsDurationText(-9.0e15));
}

TEST(StatsDocument, DateNodes) {
    // Parts are written without leading zeros, so July is 7 but October stays 10. Milliseconds are
    // cut and not rounded: 23:59:59.999 on the last day of 2024 must not turn into the next year.
    const struct {
        UtcTime time;
        const char* text;
    } cases[] = {
        {t0(), "{\"date\":\"2023-7-4\", \"time\":\"9h5m7\"}"},
        {kZeroDateTime, "{\"date\":\"1-1-1\", \"time\":\"0h0m0\"}"},
        {*parseUtcDateTime("2024-12-31 23:59:59") + milliseconds(999),
         "{\"date\":\"2024-12-31\", \"time\":\"23h59m59\"}"},
        {*parseUtcDateTime("2000-10-10 10:00:00"),
         "{\"date\":\"2000-10-10\", \"time\":\"10h0m0\"}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statsDateNode(c.time).text(), c.text);
}

TEST(StatsDocument, WriterSpacingAndMemberReplacement) {
    StatsJson root = StatsJson::object();
    root.set("a", "x");
    // An empty object is written {} while an empty array keeps its two inner spaces, [  ]; the
    // expected text holds both.
    root.set("empty", StatsJson::object());
    StatsJson list = StatsJson::array();
    list.add(1);
    list.add(StatsJson::array());
    list.add(-42);
    root.set("list", std::move(list));
    root.set("a", "y");  // keeps its place
    EXPECT_EQ(root.text(), "{\"a\":\"y\", \"empty\":{}, \"list\":[ 1, [  ], -42 ]}");
}

}  // namespace
}  // namespace korvel
