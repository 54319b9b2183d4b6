#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http_types.h"

namespace korvel {

class AudioClip;
class Texture2D;

// Shared record of one request between its handle and the backend. Everything but `progress`
// is read and written on the main thread only; backends fill it from completions they post to
// the main-thread queue.
struct HttpRequestState {
    std::string method;
    std::string url;
    HttpResponseKind kind = HttpResponseKind::Text;
    AudioFormat audioFormat = AudioFormat::Unknown;

    bool done = false;
    HttpResult result = HttpResult::InProgress;
    long responseCode = 0;
    std::string error;
    std::vector<std::uint8_t> body;
    std::string contentType;
    HttpHeaders responseHeaders;
    std::shared_ptr<Texture2D> texture;
    // A texture request whose picture exceeded its side bound: measured, not decoded.
    bool textureTooLarge = false;
    int pictureWidth = 0;
    int pictureHeight = 0;
    std::shared_ptr<AudioClip> audioClip;

    // Written by the transfer thread.
    std::shared_ptr<std::atomic<float>> progress = std::make_shared<std::atomic<float>>(0.0f);

    // Stops the transfer; set by the backend, called at most once, on the main thread.
    std::function<void()> abortTransfer;

    // Ends the request with `error` and nothing received.
    void fail(HttpResult outcome, std::string message);
};

}  // namespace korvel
