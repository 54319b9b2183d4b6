#pragma once

#include <httplib.h>

#include <utility>

#include "core/address_quota.h"
#include "core/connection_limits.h"
#include "core/deadline_stream.h"

namespace korvel::server {

// httplib's HTTP server (Base: httplib::Server) or HTTPS server (httplib::SSLServer) with its
// connections run under ConnectionLimits: bounded per client address, with deadlines for a
// request's headers (a TLS handshake included) and body and for an idle keep-alive. Give it a
// ConnectionThreads task queue, so that no connection waits for another's thread.
template <class Base>
class GuardedServerOf : public Base {
  public:
    template <class... BaseArguments>
    explicit GuardedServerOf(const ConnectionLimits& limits, BaseArguments&&... arguments)
        : Base(std::forward<BaseArguments>(arguments)...),
          limits_(limits),
          quota_(limits.perAddress) {}

    // Called once a request's headers are read, on the thread serving it: the body's deadline
    // starts now.
    static void startBodyDeadline();

  private:
    bool process_and_close_socket(socket_t sock) override;
    void serveConnection(DeadlineStream& stream);
    // Waits for the next request within the idle keep-alive time; false when none began.
    bool awaitRequest(const DeadlineStream& stream) const;

    ConnectionLimits limits_;
    AddressQuota quota_;
};

using GuardedServer = GuardedServerOf<httplib::Server>;
using GuardedTlsServer = GuardedServerOf<httplib::SSLServer>;

extern template class GuardedServerOf<httplib::Server>;
extern template class GuardedServerOf<httplib::SSLServer>;

}  // namespace korvel::server
