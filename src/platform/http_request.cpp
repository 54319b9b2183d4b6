/*
 * Gives access to the shared state of one HTTP request and ends the transfer when its owner lets
 * go. Accessors read from that state and return a fallback when there is none, while the texture
 * and audio clip getters throw HttpContentError instead. Destruction and move assignment both go
 * through release, which stops an unfinished transfer and drops the state; abort stops it but
 * keeps the state, with an error in it.
 */
#include "platform/http_request.h"

#include <algorithm>
#include <cctype>

namespace korvel {

namespace {

const std::string& emptyText() {
    static const std::string empty;
    return empty;
}

// Names of different length compare unequal, since both ends are given. The casts are needed
// because tolower is undefined for negative char values.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
    // Without this check, assigning a request to itself would abort its transfer and lose its
    // state.
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

HttpRequest::~HttpRequest() {
    release();
}

void HttpRequest::release() {
    if (state_ && !state_->done && state_->abortTransfer) {
        // The callback is taken out and the member cleared before the call, so it cannot be run a
        // second time through this state. The explicit null is needed because a moved-from
        // std::function has an unspecified value.
        auto abort = std::move(state_->abortTransfer);
        state_->abortTransfer = nullptr;
        abort();
    }
    state_.reset();
}

HttpRequest HttpRequest::failed(std::string method, std::string url, std::string error) {
    auto state = std::make_shared<HttpRequestState>();
    state->method = std::move(method);
    state->url = std::move(url);
    state->fail(HttpResult::ConnectionError, std::move(error));
    return HttpRequest(std::move(state));
}

bool HttpRequest::isDone() const {
    // A request without state counts as done, so code that waits for the end does not wait
    // forever; result() then reports a connection error.
    return !state_ || state_->done;
}

HttpResult HttpRequest::result() const {
    return state_ ? state_->result : HttpResult::ConnectionError;
}

const std::string& HttpRequest::error() const {
    static const std::string noRequest = "No request";
    return state_ ? state_->error : noRequest;
}

long HttpRequest::responseCode() const {
    return state_ ? state_->responseCode : 0;
}

std::string HttpRequest::text() const {
    if (!state_)
        return {};
    // The bytes are copied unchanged, without any conversion of their encoding.
    return std::string(state_->body.begin(), state_->body.end());
}

std::span<const std::uint8_t> HttpRequest::data() const {
    if (!state_)
        return {};
    // A view into the state's body, not a copy, so it must not be used after the state is gone.
    return state_->body;
}

const std::string& HttpRequest::contentType() const {
    return state_ ? state_->contentType : emptyText();
}

std::string HttpRequest::responseHeader(std::string_view name) const {
    if (!state_)
        return {};
    // The first matching header wins. A missing header and one with an empty value both give an
    // empty string.
    for (const auto& [key, value] : state_->responseHeaders) {
        if (sameNameIgnoringCase(key, name))
            return value;
    }
    return {};
}

float HttpRequest::downloadProgress() const {
    // Done means 1 even when the request failed, so this tells nothing about success.
    if (!state_ || state_->done)
        return 1.0f;
    return state_->progress->load();
}

const std::string& HttpRequest::url() const {
    return state_ ? state_->url : emptyText();
}

AudioFormat HttpRequest::audioFormat() const {
    return state_ ? state_->audioFormat : AudioFormat::Unknown;
}

std::shared_ptr<Texture2D> HttpRequest::texture() const {
    if (!state_)
        throw HttpContentError("No request");
    // The kind is checked before completion, so asking the wrong sort of request fails at once and
    // not only after the download.
    if (state_->kind != HttpResponseKind::Texture) {
        throw HttpContentError("Not a texture request: " + state_->url);
    }
    if (!state_->done)
        throw HttpContentError("Texture requested before the download finished");
    if (!state_->texture) {
        throw HttpContentError("No texture in the answer of " + state_->url +
                               (state_->error.empty() ? "" : ": " + state_->error));
    }
    return state_->texture;
}

bool HttpRequest::textureTooLarge() const {
    return state_ && state_->done && state_->textureTooLarge;
}

int HttpRequest::pictureWidth() const {
    // Reads 0 until the request is done, so 0 means the size is not known.
    return state_ && state_->done ? state_->pictureWidth : 0;
}

int HttpRequest::pictureHeight() const {
    return state_ && state_->done ? state_->pictureHeight : 0;
}

std::shared_ptr<AudioClip> HttpRequest::audioClip() const {
    if (!state_)
        throw HttpContentError("No request");
    if (state_->kind != HttpResponseKind::AudioClip)
        throw HttpContentError("Not an audio clip request: " + state_->url);
    if (!state_->done)
        throw HttpContentError("Audio clip requested before the download finished");
    if (!state_->audioClip) {
        throw HttpContentError("No audio clip in the answer of " + state_->url +
                               (state_->error.empty() ? "" : ": " + state_->error));
    }
    return state_->audioClip;
}

void HttpRequest::abort() {
    // Aborting a finished request changes nothing, which keeps its result and body intact.
    if (!state_ || state_->done)
        return;
    if (auto abortTransfer = std::move(state_->abortTransfer))
        abortTransfer();
    state_->fail(HttpResult::ConnectionError, "Request aborted");
}

}  // namespace korvel
