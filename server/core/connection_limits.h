#pragma once

#include <chrono>
#include <cstddef>

namespace korvel::server {

// How long a client may take and how much of the server it may hold. A request's headers and its
// body each have a deadline of their own, however slowly the bytes trickle in; an idle kept-alive
// connection is closed after idleKeepAlive; a client address holds at most perAddress
// connections and the server at most total.
struct ConnectionLimits {
    std::chrono::milliseconds headers{10'000};
    std::chrono::milliseconds body{30'000};
    std::chrono::milliseconds idleKeepAlive{5'000};
    // A write that makes no progress for this long ends the connection.
    std::chrono::milliseconds stalledWrite{30'000};
    std::size_t perAddress = 96;
    std::size_t total = 1024;
    std::size_t requestsPerConnection = 1000;
};

}  // namespace korvel::server
