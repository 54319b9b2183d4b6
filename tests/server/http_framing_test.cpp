// Requests whose framing is broken or unusual, written byte for byte to the real server.
#include <filesystem>

#include "raw_connection.h"
#include "sample_server.h"

namespace korvel::server::testing {
namespace {

const std::string kPicture = "media/images/paysage_low.png";

class HttpFraming : public SampleServerTest {
  protected:
    // Each call opens its own connection, so a request refused halfway cannot leave bytes behind
    // that the next case would run into. A failed connect is recorded by EXPECT and does not stop
    // the call.
    std::string exchange(const std::string& request) {
        RawConnection connection(server_->port());
        EXPECT_TRUE(connection.connected());
        connection.send(request);
        return connection.readAnswer();
    }
    std::uintmax_t pictureSize() const {
        return std::filesystem::file_size(sampleContent() / kPicture);
    }
};

struct FramingCase {
    std::string name;
    std::string request;
    int status;
    std::string message;  // in the JSON error, when refused
};

// The POST cases share a valid request line and Host, so their length headers alone decide the
// outcome. A GET without Host is refused under HTTP/1.1 but served under HTTP/1.0, which does not
// require that header.
TEST_F(HttpFraming, RequestsThatCannotBeReadSafelyAreRefused) {
    const std::string statsPost = "POST /index.php?WSC/send_json_stats HTTP/1.1\r\nHost: a\r\n";
    const FramingCase cases[] = {
        {"HTTP/1.1 without Host", "GET /" + kPicture + " HTTP/1.1\r\nConnection: close\r\n\r\n",
         400, "HTTP/1.1 request without Host"},
        {"HTTP/1.0 without Host", "GET /" + kPicture + " HTTP/1.0\r\n\r\n", 200, ""},
        {"Content-Length not a number", statsPost + "Content-Length: abc\r\n\r\n", 400,
         "invalid Content-Length"},
        {"negative Content-Length", statsPost + "Content-Length: -1\r\n\r\n", 400,
         "invalid Content-Length"},
        {"two different Content-Length",
         statsPost + "Content-Length: 3\r\nContent-Length: 5\r\n\r\nabcde", 400,
         "conflicting Content-Length headers"},
        {"Content-Length past 64 bits",
         statsPost + "Content-Length: 99999999999999999999999\r\n\r\n", 413,
         "request body over 1048576 bytes"},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = exchange(c.request);
        EXPECT_EQ(statusOf(answer), c.status) << answer.substr(0, 200);
        // An empty message marks the request that is served, for which the status is the whole
        // check.
        if (!c.message.empty()) {
            EXPECT_NE(answer.find("{\"error\":\"" + c.message + "\"}"), std::string::npos);
        }
    }
}

TEST_F(HttpFraming, ARangeEndingPastTheFileGetsWhatTheFileHas) {
    const std::uintmax_t size = pictureSize();
    // Offsets count from zero: a file of 500 bytes ends at 499, so a range of 10 to 1500 is
    // answered as "bytes 10-499/500".
    const std::string last = std::to_string(size - 1);
    const struct {
        std::string range;
        std::string contentRange;
    } cases[] = {
        {"bytes=10-" + std::to_string(size + 1000),
         "bytes 10-" + last + "/" + std::to_string(size)},
        {"bytes=10-99999999999999999999999", "bytes 10-" + last + "/" + std::to_string(size)},
        {"bytes=" + last + "-" + std::to_string(size),
         "bytes " + last + "-" + last + "/" + std::to_string(size)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        const HttpAnswer answer = http_.get(url(kPicture), {"Range: " + c.range});
        EXPECT_EQ(answer.status, 206);
        EXPECT_EQ(answer.header("content-range"), c.contentRange);
        // Skips the six characters of "bytes " and stops reading at the dash, so "bytes
        // 10-499/500" gives 10, the offset where the expected body begins.
        const std::size_t first = std::stoul(c.contentRange.substr(6));
        EXPECT_EQ(answer.body, readFile(sampleContent() / kPicture).substr(first));
    }
    // A range that starts past the end stays unsatisfiable.
    const HttpAnswer past =
        http_.get(url(kPicture), {"Range: bytes=" + std::to_string(size) + "-"});
    // In a file of 500 bytes, offset 500 is the first that does not exist. The star takes the
    // place of a range, and the size still tells the client what it could ask for.
    EXPECT_EQ(past.status, 416);
    EXPECT_EQ(past.header("content-range"), "bytes */" + std::to_string(size));
}

}  // namespace
}  // namespace korvel::server::testing
