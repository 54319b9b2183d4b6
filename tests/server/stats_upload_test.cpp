// The statistics upload: stored once per distinct document, bounded, and safe when the store
// fails.
#include <string>
#include <thread>
#include <vector>

#include "sample_server.h"

namespace korvel::server::testing {
namespace {

const char* const kStatsUrl = "index.php?WSC/send_json_stats";

// A document in the client's text form; the marker id makes it distinct.
std::string statsDocument(const std::string& markerId, const std::string& status = "30") {
    // Apart from the two arguments the text is constant, so equal arguments give byte-identical
    // documents, which the duplicate test relies on. Each document has a marker duration of 1m15,
    // or 75 seconds, and exactly one content entry. The arguments are inserted without JSON
    // escaping.
    return "{\"applicationID\":\"device-0001\", \"applicationName\":\"korvel-demo\", "
           "\"applicationVersion\":\"0.1.0\", \"channel\":\"demo\", \"deviceOsFamily\":\"Linux\", "
           "\"deviceOsVersion\":\"Linux 6.1\", \"language\":\"French\", \"localisation\":\"0\", "
           "\"clickOnShowHideMarker\":\"0\", \"marker\":{\"marker_ID\":\"" +
           markerId +
           "\", \"markerFoundDate\":{\"date\":\"2023-7-4\", \"time\":\"9h5m7\"}, "
           "\"markerClosedDate\":{\"date\":\"2023-7-4\", \"time\":\"9h6m22\"}, "
           "\"markerClosedStatus\":\"" +
           status +
           "\", \"orientation\":\"21\", \"durationOnMarker\":\"1m15\", \"contents\":[ "
           "{\"id\":\"1002\", \"isPlayed\":1, \"isPaused\":1, \"isMuted\":0, \"isFullscreen\":1, "
           "\"orientation\":21, \"eventDuration\":\"0m42\"} ]}}";
}

class StatsUpload : public BackendServerTest {
  protected:
    // Counts rows in the database itself, so a test can compare what was stored with what the
    // server answered.
    std::int64_t documents() { return db().count("SELECT COUNT(*) FROM stats_documents"); }
};

TEST_P(StatsUpload, TheSameDocumentPostedTwiceIsStoredOnce) {
    const std::string document = statsDocument("102");
    for (int attempt = 0; attempt < 3; ++attempt) {
        const HttpAnswer answer = http_.postForm(url(kStatsUrl), statsForm(document));
        ASSERT_EQ(answer.status, 200);
        // Only the first attempt stores anything. The repeats are still answered with 200, so a
        // client that sends again sees success and not an error.
        EXPECT_EQ(answer.json()["stored"], attempt == 0);
    }
    EXPECT_EQ(documents(), 1);
    // The comparison is on the exact text: the document is kept as it was posted, not parsed and
    // written out again.
    EXPECT_EQ(db().texts("SELECT document FROM stats_documents"),
              std::vector<std::string>{document});
    // The document has one content entry, so a second row here would mean that a repeat had added
    // its contents again.
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM stats_contents"), 1);
}

TEST_P(StatsUpload, DistinctDocumentsOfOneVisitAreEachStored) {
    // The periodic save of an open marker and its closing save differ only in the status.
    ASSERT_EQ(http_.postForm(url(kStatsUrl), statsForm(statsDocument("102", "31"))).status, 200);
    ASSERT_EQ(http_.postForm(url(kStatsUrl), statsForm(statsDocument("102", "30"))).status, 200);
    EXPECT_EQ(documents(), 2);
    // Two documents of 75 seconds each give 150, which shows that both durations were parsed and
    // that neither save replaced the other.
    EXPECT_EQ(db().count("SELECT SUM(duration_seconds) FROM stats_documents"), 150);
}

// One refused request: the name labels a failure, the content type and body are sent as they
// stand, and the status is the answer expected.
struct BadUpload {
    std::string name;
    std::string contentType;
    std::string body;
    long status;
};

TEST_P(StatsUpload, MalformedAndOversizedUploadsAreRefusedAndNothingIsStored) {
    const std::string boundary = "----korvel";
    // Appends the closing delimiter that ends a multipart body. The unterminated case leaves this
    // helper out on purpose.
    const auto form = [&](const std::string& parts) { return parts + "--" + boundary + "--\r\n"; };
    // Opens a json_stats part up to the blank line after its headers, so a case only adds the
    // value and a line break.
    const std::string field =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"json_stats\"\r\n\r\n";
    const std::string multipart = "multipart/form-data; boundary=" + boundary;
    // Each case is meant to break one thing, so that its status can be traced to that cause. In
    // the last one the value is 1,048,577 spaces followed by an empty object, which is still valid
    // JSON, so the size alone explains the 413.
    const BadUpload cases[] = {
        {"not multipart", "application/json", statsDocument("102"), 400},
        {"no boundary parameter", "multipart/form-data", form(field + "{}\r\n"), 400},
        {"unterminated part", multipart, field + statsDocument("102"), 400},
        {"part without a name", multipart,
         form("--" + boundary + "\r\nContent-Disposition: form-data\r\n\r\n{}\r\n"), 400},
        {"no json_stats part", multipart,
         form("--" + boundary + "\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\n{}\r\n"),
         400},
        {"not a JSON object", multipart, form(field + "[1, 2]\r\n"), 400},
        {"not JSON", multipart, form(field + "{\"marker\":\r\n"), 400},
        {"over 1 MiB", multipart, form(field + std::string((1 << 20) + 1, ' ') + "{}\r\n"), 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpExchange fresh;  // a refused body may close the connection
        const HttpAnswer answer = fresh.postRaw(url(kStatsUrl), c.contentType, c.body);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_TRUE(answer.json().contains("error"));
    }
    // Checked once after the loop: a row left by any of the cases would show up here.
    EXPECT_EQ(documents(), 0);
}

TEST_P(StatsUpload, AStorageFailureAnswers500AndKeepsWhatWasStored) {
    const std::string first = statsDocument("102");
    const std::string second = statsDocument("103");
    ASSERT_EQ(http_.postForm(url(kStatsUrl), statsForm(first)).status, 200);

    // An upload writes to both tables, so blocking only the contents table makes it fail as a
    // whole and puts the rollback to the test.
    db().refuseInserts("stats_contents");
    const HttpAnswer failed = http_.postForm(url(kStatsUrl), statsForm(second));
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.json()["error"], "storage failure");
    // The half-written document was rolled back, the earlier one is intact.
    EXPECT_EQ(db().texts("SELECT document FROM stats_documents"), std::vector<std::string>{first});

    // The client re-sends after the failure; once the store works the document is kept.
    db().allowInserts("stats_contents");
    // The same text is sent again. If the failed attempt had left its document behind, this one
    // would count as a repeat and "stored" would be false.
    const HttpAnswer retried = http_.postForm(url(kStatsUrl), statsForm(second));
    EXPECT_EQ(retried.status, 200);
    EXPECT_EQ(retried.json()["stored"], true);
    EXPECT_EQ(documents(), 2);
}

TEST_P(StatsUpload, AFailingUploadAmongConcurrentOnesLeavesNoTraceAndTheOthersAreStored) {
    // Concurrent uploads share commits; the refused ones must not take the others down.
    db().refuseInserts("stats_contents", "NEW.marker_id = 'refused'");
    // Sized before the threads start. Each thread writes only its own element, so no lock is
    // needed as long as the vector is not resized.
    std::vector<long> statuses(16);
    std::vector<std::thread> clients;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        clients.emplace_back([&, i] {
            HttpExchange exchange;
            // Indices 0, 4, 8 and 12 send the refused marker; the other twelve send distinct ones.
            const std::string marker = i % 4 == 0 ? "refused" : "m" + std::to_string(i);
            statuses[i] =
                exchange.postForm(url(kStatsUrl), statsForm(statsDocument(marker))).status;
        });
    }
    // The statuses and the row counts may only be read once all clients have finished.
    for (auto& client : clients)
        client.join();
    for (std::size_t i = 0; i < statuses.size(); ++i)
        EXPECT_EQ(statuses[i], i % 4 == 0 ? 500 : 200) << i;
    // 16 uploads less the 4 refused leave 12 documents, each with its single content row.
    EXPECT_EQ(documents(), 12);
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM stats_documents WHERE marker_id = 'refused'"), 0);
    EXPECT_EQ(db().count("SELECT COUNT(*) FROM stats_contents"), 12);
}

INSTANTIATE_TEST_SUITE_P(Store, StatsUpload, ::testing::ValuesIn(kBackends), backendName);

}  // namespace
}  // namespace korvel::server::testing
