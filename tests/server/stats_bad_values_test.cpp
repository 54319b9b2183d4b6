// Statistics documents that are JSON objects yet hostile: nested beyond reason, or with durations
// no client writes. The server must keep running, and the report must keep working.
#include <nlohmann/json.hpp>

#include "sample_server.h"

namespace korvel::server::testing {
namespace {

const char* const kStatsUrl = "index.php?WSC/send_json_stats";

// Fills a fixed template with one marker and one content entry, whose id is "1002" in each
// document. The arguments are pasted in without JSON escaping, so a quote or backslash in them
// would change the structure of the document.
std::string documentWith(const std::string& markerId, const std::string& markerDuration,
                         const std::string& contentDuration) {
    return "{\"applicationID\":\"device-0001\", \"applicationName\":\"korvel-demo\", "
           "\"marker\":{\"marker_ID\":\"" +
           markerId + "\", \"markerClosedStatus\":\"30\", \"durationOnMarker\":\"" +
           markerDuration +
           "\", \"contents\":[ {\"id\":\"1002\", \"isPlayed\":1, \"eventDuration\":\"" +
           contentDuration + "\"} ]}}";
}

// {"marker":{"x":[[...]]}} with `depth` containers in all.
std::string nestedDocument(std::size_t depth) {
    // The outer object and the marker object are the first two containers, which is why both loops
    // start at 2. A depth of 16 therefore adds 14 arrays around the number 1, and a depth below 2
    // still gives two containers.
    std::string text = "{\"marker\":{\"x\":";
    for (std::size_t i = 2; i < depth; ++i)
        text += "[";
    text += "1";
    for (std::size_t i = 2; i < depth; ++i)
        text += "]";
    return text + "}}";
}

class StatsBadValues : public BackendServerTest {
  protected:
    // Runs the report command on the test's own database file and parses what it prints.
    nlohmann::json reportJson() {
        const CommandResult report =
            runServerCommand({"report", "--db", dbFile_.string(), "--json"});
        EXPECT_EQ(report.exitCode, 0) << report.err;
        // The last argument turns parse exceptions off, so output that is not JSON comes back as a
        // discarded value and the caller has to check the type before indexing.
        return nlohmann::json::parse(report.out, nullptr, false);
    }
};

TEST_P(StatsBadValues, ADeeplyNestedDocumentIsRefusedAndTheServerKeepsServing) {
    // 100,000 levels in 200 kB: under the size limit, far past any document the client writes.
    const std::string deep =
        "{\"marker\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    const HttpAnswer refused = http_.postForm(url(kStatsUrl), statsForm(deep));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json()["error"], "json_stats nests deeper than 16 levels");

    // The pair sits on either side of the limit: 16 levels are still accepted, 17 are refused.
    const struct {
        std::size_t depth;
        long status;
    } bounds[] = {{16, 200}, {17, 400}};
    for (const auto& bound : bounds) {
        SCOPED_TRACE(bound.depth);
        EXPECT_EQ(http_.postForm(url(kStatsUrl), statsForm(nestedDocument(bound.depth))).status,
                  bound.status);
    }
    EXPECT_EQ(http_.get(url(contentTarget("demo-image"))).status, 200);
    // Only the document with 16 levels got through, so neither the very deep one nor the one with
    // 17 levels left a row.
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM stats_documents"), 1);
}

TEST_P(StatsBadValues, OutOfRangeDurationsAreKeptAsInvalidAndLeftOutOfTheSums) {
    // Two overflowing durations used to break the report's sums for good.
    for (const char* contentDuration : {"0m1", "0m2"}) {
        // The content durations differ so that the two texts are distinct; an identical second
        // document would be answered with "stored" false.
        const HttpAnswer answer = http_.postForm(
            url(kStatsUrl),
            statsForm(documentWith("hostile", "0m9223372036854775807", contentDuration)));
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(answer.json()["stored"], true);
    }
    ASSERT_EQ(
        http_.postForm(url(kStatsUrl), statsForm(documentWith("hostile", "1m15", "0m5"))).status,
        200);

    const nlohmann::json report = reportJson();
    // Stops here if the output did not parse, because looking up a key in a value that is not an
    // object throws.
    ASSERT_TRUE(report.is_object());
    ASSERT_EQ(report["markers"].size(), 1u);
    EXPECT_EQ(report["markers"][0]["documents"], 3);
    // Only the valid 1m15 counts, 60 + 15 = 75. The two overflowing durations appear in
    // invalid_durations instead, while all three documents are still counted.
    EXPECT_EQ(report["markers"][0]["total_seconds"], 75);
    EXPECT_EQ(report["markers"][0]["invalid_durations"], 2);
    // The content durations are valid in all three documents: 1 + 2 + 5 = 8. An invalid marker
    // duration does not discard the contents beside it.
    EXPECT_EQ(report["contents"][0]["total_seconds"], 8);
    // The hostile text stays in the stored document as it was sent; only the sums leave it out.
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM stats_documents WHERE document LIKE "
                         "'%9223372036854775807%'"),
              2);

    const CommandResult table = runServerCommand({"report", "--db", dbFile_.string()});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.out.find("invalid times"), std::string::npos);
}

TEST_P(StatsBadValues, OnlyDurationTextsAClientCanWriteCount) {
    // Seconds are minutes * 60 + seconds, with both parts carrying the sign: -1m-5 is -65, while
    // 1m-5 and -1m5 mix signs and are invalid. The largest accepted value here is 1439m59, 86399
    // seconds, one short of a day. As -1 marks an invalid text, a duration of minus one second
    // cannot be listed.
    const struct {
        std::string text;
        std::int64_t seconds;  // -1 for invalid
    } cases[] = {
        {"1m15", 75},       {"182m5", 10925}, {"0m-5", -5}, {"-1m-5", -65},
        {"1439m59", 86399}, {"1440m0", -1},   {"0m60", -1}, {"1m-5", -1},
        {"-1m5", -1},       {"m5", -1},       {"5", -1},    {"1m", -1},
        {"0x1m0", -1},      {"1m15s", -1},    {"", -1},     {"99999999999999999999m0", -1},
    };
    std::int64_t expectedTotal = 0;
    std::int64_t expectedInvalid = 0;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A marker id per case keeps the documents distinct, so none is dropped as a repeat of
        // another.
        const std::string marker = "m" + std::to_string(index++);
        ASSERT_EQ(
            http_.postForm(url(kStatsUrl), statsForm(documentWith(marker, c.text, c.text))).status,
            200);
        if (c.seconds == -1) {
            ++expectedInvalid;
        } else {
            expectedTotal += c.seconds;
        }
    }
    // Totals are added up over all rows, so the checks do not depend on how the report groups or
    // orders them. Each text was sent as both marker and content duration, so both sides must
    // reach the same figures; the valid cases sum to 97329.
    std::int64_t markerTotal = 0, markerInvalid = 0, contentTotal = 0, contentInvalid = 0;
    const nlohmann::json report = reportJson();
    for (const auto& row : report["markers"]) {
        markerTotal += row["total_seconds"].get<std::int64_t>();
        markerInvalid += row["invalid_durations"].get<std::int64_t>();
    }
    for (const auto& row : report["contents"]) {
        contentTotal += row["total_seconds"].get<std::int64_t>();
        contentInvalid += row["invalid_durations"].get<std::int64_t>();
    }
    EXPECT_EQ(markerTotal, expectedTotal);
    EXPECT_EQ(contentTotal, expectedTotal);
    EXPECT_EQ(markerInvalid, expectedInvalid);
    EXPECT_EQ(contentInvalid, expectedInvalid);
}

INSTANTIATE_TEST_SUITE_P(Store, StatsBadValues, ::testing::ValuesIn(kBackends), backendName);

}  // namespace
}  // namespace korvel::server::testing
