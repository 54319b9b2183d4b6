#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/routine.h"
#include "platform/http_request_state.h"

namespace korvel {

class AudioClip;
class Texture2D;

// Reading a part of the answer that the request does not have, such as the texture of a
// download that was not a picture.
class HttpContentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Handle of one HTTP request. Destroying the handle releases the request: a running transfer
// is cancelled and nothing of it reaches the main thread afterwards. A routine waits for it
// with `co_await request;` and reads the answer afterwards.
class [[nodiscard]] HttpRequest {
  public:
    HttpRequest() = default;
    explicit HttpRequest(std::shared_ptr<HttpRequestState> state) : state_(std::move(state)) {}
    HttpRequest(HttpRequest&&) noexcept = default;
    HttpRequest& operator=(HttpRequest&& other) noexcept;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;
    ~HttpRequest();

    // A request that failed before it was sent (a refused address, for one).
    static HttpRequest failed(std::string method, std::string url, std::string error);

    bool valid() const { return state_ != nullptr; }
    bool isDone() const;
    HttpResult result() const;
    // Empty on success; the transport's message, or the status line of an error status.
    const std::string& error() const;
    // 0 when no answer came.
    long responseCode() const;
    // The body read as UTF-8 text; empty after a transfer that failed without an answer.
    std::string text() const;
    std::span<const std::uint8_t> data() const;
    const std::string& contentType() const;
    // Value of the first answer header named `name` (any case), empty when absent.
    std::string responseHeader(std::string_view name) const;
    // Share of the body received, 0..1; 1 once done.
    float downloadProgress() const;
    const std::string& url() const;
    AudioFormat audioFormat() const;

    // The decoded picture of a texture request. Throws HttpContentError when the request is not
    // finished, is not a texture request, or its body could not be decoded.
    std::shared_ptr<Texture2D> texture() const;
    // The picture of a texture request exceeded the request's side bound: it was measured from
    // its header and not decoded, so `texture()` throws.
    bool textureTooLarge() const;
    // Width and height of the picture as its header gives them, once known (0 otherwise).
    int pictureWidth() const;
    int pictureHeight() const;
    // The clip the media backend decoded from the body of an audio clip request. Throws
    // HttpContentError when the request is not finished, is not an audio clip request, or its
    // body could not be decoded.
    std::shared_ptr<AudioClip> audioClip() const;

    // Stops the transfer now: the request is done with the error "Request aborted".
    void abort();

    // Resumes the awaiting routine in the first frame where the request is done.
    Wait operator co_await() const& {
        return until([state = state_] { return !state || state->done; });
    }
    Wait operator co_await() && = delete;

  private:
    void release();

    std::shared_ptr<HttpRequestState> state_;
};

}  // namespace korvel
