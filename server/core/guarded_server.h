#pragma once

#include <httplib.h>

#include "core/address_quota.h"
#include "core/connection_limits.h"
#include "core/deadline_stream.h"

namespace korvel::server {

// httplib's plain HTTP server with its connections run under ConnectionLimits: bounded per
// client address, with deadlines for a request's headers and body and for an idle keep-alive.
// Give it a ConnectionThreads task queue, so that no connection waits for another's thread.
class GuardedServer : public httplib::Server {
  public:
    explicit GuardedServer(const ConnectionLimits& limits);

    // Called once a request's headers are read, on the thread serving it: the body's deadline
    // starts now.
    static void startBodyDeadline();

  private:
    bool process_and_close_socket(socket_t sock) override;
    void serveConnection(socket_t sock);
    // Waits for the next request within the idle keep-alive time; false when none began.
    bool awaitRequest(const DeadlineStream& stream) const;

    ConnectionLimits limits_;
    AddressQuota quota_;
};

}  // namespace korvel::server
