#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/media/media_backend.h"

namespace korvel {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// What the body of an answer is wanted as; each kind has its own size cap.
enum class HttpResponseKind { Text, Bytes, Texture, AudioClip };

// Outcome of a finished request.
enum class HttpResult {
    InProgress,
    Success,
    ConnectionError,      // no answer: refused, unreachable, timed out, TLS refused, aborted
    ProtocolError,        // the server answered with a status of 400 or more
    DataProcessingError,  // an answer arrived but could not be used (too large, undecodable)
};

}  // namespace korvel
