/*
 * Serves one accepted connection per call: takes a quota slot for the peer's address, does the TLS
 * handshake on the HTTPS variant, answers requests in a loop, then gives the slot back and closes
 * the socket. The read deadline of one stream is moved along as the phases change, from handshake
 * to headers to body. The body phase is started through a static function that gets no connection
 * argument, so the stream being served is kept in a thread-local.
 */
#include "core/guarded_server.h"

#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <type_traits>

#include "core/deadline_stream.h"

namespace korvel::server {
namespace {

// The connection the current thread is serving and its body time limit. A null stream means none,
// and startBodyDeadline then does nothing.
struct ServingState {
    DeadlineStream* stream = nullptr;
    std::chrono::milliseconds body{0};
};

thread_local ServingState serving;

struct TlsFree {
    void operator()(SSL* tls) const { SSL_free(tls); }
};

}  // namespace

template <class Base>
void GuardedServerOf<Base>::startBodyDeadline() {
    if (serving.stream != nullptr)
        serving.stream->setReadDeadline(DeadlineStream::Clock::now() + serving.body);
}

template <class Base>
bool GuardedServerOf<Base>::process_and_close_socket(socket_t sock) {
    std::string address;
    int port = 0;
    // This temporary stream only looks up the peer's address. An address over its quota is thus
    // dropped without a response and before any TLS work is spent on it.
    DeadlineStream(sock, limits_.stalledWrite).get_remote_ip_and_port(address, port);
    if (quota_.acquire(address)) {
        if constexpr (std::is_same_v<Base, httplib::SSLServer>) {
            // Declared before the stream that borrows it, so the stream is destroyed first.
            const std::unique_ptr<SSL, TlsFree> tls(SSL_new(this->ssl_context()));
            if (tls && SSL_set_fd(tls.get(), sock) == 1) {
                DeadlineStream stream(sock, limits_.stalledWrite, tls.get());
                // The handshake has the same deadline as a request's headers.
                stream.setReadDeadline(DeadlineStream::Clock::now() + limits_.headers);
                if (stream.acceptTls()) {
                    serveConnection(stream);
                    // One attempt at a clean close, never a wait for the peer's.
                    SSL_shutdown(tls.get());
                }
            }
        } else {
            DeadlineStream stream(sock, limits_.stalledWrite);
            serveConnection(stream);
        }
        quota_.release(address);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

template <class Base>
bool GuardedServerOf<Base>::awaitRequest(const DeadlineStream& stream) const {
    // In short steps, so that a stopping server does not wait out every idle connection.
    constexpr std::chrono::milliseconds kStep{200};
    // The end is fixed once, so the steps do not prolong the wait: an idle limit of 500 ms gives
    // waits of 200, 200 and about 100 ms.
    const auto end = DeadlineStream::Clock::now() + limits_.idleKeepAlive;
    while (this->is_running()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - DeadlineStream::Clock::now());
        if (left.count() <= 0)
            return false;
        switch (stream.waitForRequest(std::min(left, kStep))) {
            case DeadlineStream::Arrival::Data:
                return true;
            case DeadlineStream::Arrival::PeerClosed:
                return false;
            case DeadlineStream::Arrival::Nothing:
                break;
        }
    }
    return false;
}

template <class Base>
void GuardedServerOf<Base>::serveConnection(DeadlineStream& stream) {
    serving = ServingState{&stream, limits_.body};
    for (std::size_t served = 0; served < limits_.requestsPerConnection && this->is_running();
         ++served) {
        if (!awaitRequest(stream))
            break;
        stream.setReadDeadline(DeadlineStream::Clock::now() + limits_.headers);
        bool closed = false;
        // Tells httplib to announce the close in the last response allowed. With a limit of 3
        // requests that is the one where served is 2.
        const bool last = served + 1 == limits_.requestsPerConnection;
        // After a missed deadline part of the request may still be unread, so the connection
        // cannot carry another one.
        if (!this->process_request(stream, last, closed, [](httplib::Request&) {}) || closed ||
            stream.missedDeadline()) {
            break;
        }
    }
    // The stream belongs to the caller and is about to go away, so the thread must not keep a
    // pointer to it.
    serving = ServingState{};
}

// The header declares both instantiations extern, so the member functions defined here reach other
// source files only through these two lines.
template class GuardedServerOf<httplib::Server>;
template class GuardedServerOf<httplib::SSLServer>;

}  // namespace korvel::server
