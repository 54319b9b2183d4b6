/*
 * Ends a request as failed, dropping received content but leaving response code, headers and
 * content type unchanged.
 */
#include "platform/http_request_state.h"

namespace korvel {

void HttpRequestState::fail(HttpResult outcome, std::string message) {
    done = true;
    result = outcome;
    error = std::move(message);
    body.clear();
    texture.reset();
    audioClip.reset();
    progress->store(1.0f);
    abortTransfer = nullptr;
}

}  // namespace korvel
