// Clients that trickle their requests, or hold connections open, against the real server: each
// is cut off by its deadline and none keeps the server from answering everybody else.
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "load_generator.h"
#include "raw_connection.h"
#include "sample_server.h"

namespace korvel::server::testing {
namespace {

using namespace std::chrono_literals;

// A request line and a Host header, then never the blank line that ends the headers.
const std::string kUnfinishedHeaders =
    "GET /index.php?WSC/get_app_info/korvel-demo/ HTTP/1.1\r\n"
    "Host: 127.0.0.1\r\n";

// The 200 slow connections come from eight client addresses, 25 each, under the per-address cap.
std::string slowAddress(int index) {
    return "127.0.0." + std::to_string(2 + index % 8);
}

class SlowClients : public SampleServerTest {
  protected:
    std::vector<std::unique_ptr<RawConnection>> openSlow(int count) {
        std::vector<std::unique_ptr<RawConnection>> connections;
        for (int i = 0; i < count; ++i) {
            connections.push_back(std::make_unique<RawConnection>(server_->port(), slowAddress(i)));
            EXPECT_TRUE(connections.back()->connected());
            connections.back()->send(kUnfinishedHeaders);
        }
        return connections;
    }
};

TEST_F(SlowClients, TwoHundredTricklingConnectionsLeaveOrdinaryRequestsFast) {
    auto slow = openSlow(200);
    LoadResult ordinary;
    std::thread traffic([&] {
        ordinary = runReadLoad(*server_, LoadPlan{.clients = 4, .requestsPerClient = 1200});
    });
    // One more header line per connection every second, as a slow-loris client does.
    const auto started = std::chrono::steady_clock::now();
    std::size_t open = slow.size();
    while (open > 0 && std::chrono::steady_clock::now() - started < 25s) {
        std::this_thread::sleep_for(1s);
        open = 0;
        for (auto& connection : slow)
            open += connection->send("X-Slow: 1\r\n") ? 1 : 0;
    }
    const double cutOffSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    traffic.join();

    EXPECT_EQ(ordinary.answered, ordinary.requests)
        << (ordinary.failures.empty() ? "" : ordinary.failures.front());
    EXPECT_LE(ordinary.percentileMs(0.99), 50.0);
    // The headers' deadline (10 s) closes every trickling connection, not the 5 s read timeout.
    EXPECT_EQ(open, 0u);
    EXPECT_GE(cutOffSeconds, 9.0);
    std::cout << "ordinary traffic beside 200 slow connections: " << ordinary.requestsPerSecond()
              << " requests/s, p99 " << ordinary.percentileMs(0.99)
              << " ms; slow connections cut off after " << cutOffSeconds << " s\n";
}

TEST_F(SlowClients, ABodyThatTricklesIsCutOffByItsDeadline) {
    RawConnection connection(server_->port());
    ASSERT_TRUE(connection.connected());
    connection.send(
        "POST /index.php?WSC/send_json_stats HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: multipart/form-data; boundary=x\r\n"
        "Content-Length: 100000\r\n\r\n");
    const auto started = std::chrono::steady_clock::now();
    bool sending = true;
    while (sending && std::chrono::steady_clock::now() - started < 60s) {
        sending = connection.send("x");
        if (sending && connection.closedWithin(2s))
            break;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(seconds, 25.0);
    EXPECT_LE(seconds, 45.0);
}

TEST_F(SlowClients, AnIdleKeptAliveConnectionIsClosed) {
    RawConnection connection(server_->port());
    ASSERT_TRUE(connection.connected());
    connection.send("GET /index.php?WSC/get_app_info/korvel-demo/ HTTP/1.1\r\nHost: a\r\n\r\n");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(connection.closedWithin(20s));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(seconds, 4.0);
}

TEST_F(SlowClients, OneAddressHoldsAtMostNinetySixConnections) {
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 100; ++i) {
        held.push_back(std::make_unique<RawConnection>(server_->port(), "127.0.0.20"));
        held.back()->send(kUnfinishedHeaders);
    }
    // The four past the cap are closed at once; the others wait for their headers' deadline.
    std::size_t closed = 0;
    std::vector<bool> isClosed(held.size(), false);
    const auto started = std::chrono::steady_clock::now();
    while (closed < 4 && std::chrono::steady_clock::now() - started < 5s) {
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (!isClosed[i] && held[i]->closedWithin(10ms)) {
                isClosed[i] = true;
                ++closed;
            }
        }
    }
    EXPECT_EQ(closed, 4u);
    // Another client is served while that address is at its cap.
    HttpExchange other;
    other.bindTo("127.0.0.21");
    EXPECT_EQ(other.get(url("index.php?WSC/get_app_info/korvel-demo/")).status, 200);
    std::size_t stillOpen = 0;
    for (std::size_t i = 0; i < held.size(); ++i)
        stillOpen += !isClosed[i] && !held[i]->closedWithin(0ms) ? 1 : 0;
    EXPECT_EQ(stillOpen, 96u);
}

}  // namespace
}  // namespace korvel::server::testing
