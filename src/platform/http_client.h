#pragma once

#include <optional>
#include <string>

#include "platform/http_request.h"
#include "platform/http_types.h"
#include "platform/multipart_form.h"

namespace korvel {

// Everything a backend needs to send one request.
struct HttpRequestSpec {
    std::string method = "GET";
    std::string url;
    HttpResponseKind kind = HttpResponseKind::Text;
    AudioType audioType = AudioType::Unknown;
    // Sent in addition to what the transport itself needs; GETs have none unless asked.
    HttpHeaders headers;
    std::optional<MultipartForm> form;
};

// HTTP requests whose answers come back on the main thread (see HttpRequest). Only http and
// https addresses are accepted; any other address gives a request that is done at once with an
// error.
class HttpClient {
  public:
    virtual ~HttpClient() = default;

    virtual HttpRequest send(HttpRequestSpec spec) = 0;

    HttpRequest getText(std::string url, HttpHeaders headers = {});
    HttpRequest getBytes(std::string url, HttpHeaders headers = {});
    // The body is decoded as a PNG or JPEG picture off the main thread.
    HttpRequest getTexture(std::string url, HttpHeaders headers = {});
    // The body and its content type are kept for the media backend to decode.
    HttpRequest getAudioClip(std::string url, AudioType type, HttpHeaders headers = {});
    // multipart/form-data POST; the answer is read as text.
    HttpRequest postForm(std::string url, MultipartForm form, HttpHeaders headers = {});
};

}  // namespace korvel
