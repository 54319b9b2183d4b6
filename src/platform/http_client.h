#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/http_request.h"
#include "platform/http_types.h"
#include "platform/multipart_form.h"

namespace korvel {

class DownloadBudget;

class AudioClip;

// Turns the body of an audio clip download into a clip (the media backend's decodeAudioClip);
// null with `error` set when it cannot. Called on a worker thread.
using AudioClipDecoder = std::function<std::shared_ptr<AudioClip>(
    std::span<const std::uint8_t> bytes, AudioFormat format, const std::string& name,
    std::string& error)>;

// Everything a backend needs to send one request.
struct HttpRequestParams {
    std::string method = "GET";
    std::string url;
    HttpResponseKind kind = HttpResponseKind::Text;
    AudioFormat audioFormat = AudioFormat::Unknown;
    // Sent in addition to what the transport itself needs; GETs have none unless asked.
    HttpHeaders headers;
    std::optional<MultipartForm> form;
    // When false a redirect is the answer itself: its status and headers, nothing fetched.
    bool followRedirects = true;
    // Texture requests: a picture wider or taller than this (pixels, 0 for no bound beyond the
    // codec's) is not decoded; the request ends without texture and says it was too large.
    int maxTextureSide = 0;
    // The bytes this download shares with others of its group; a body that would take the group
    // past it ends the request with the budget's refusal, the download left out.
    std::shared_ptr<DownloadBudget> budget;
};

// HTTP requests whose answers come back on the main thread (see HttpRequest). Only http and
// https addresses are accepted; any other address gives a request that is done at once with an
// error.
class HttpClient {
  public:
    virtual ~HttpClient() = default;

    virtual HttpRequest send(HttpRequestParams params) = 0;

    HttpRequest getText(std::string url, HttpHeaders headers = {});
    HttpRequest getBytes(std::string url, HttpHeaders headers = {});
    // The body is decoded as a PNG or JPEG picture off the main thread; with `maxTextureSide`,
    // a larger picture is only measured (see HttpRequestParams).
    HttpRequest getTexture(std::string url, HttpHeaders headers = {}, int maxTextureSide = 0);
    // The body and its content type are kept for the media backend to decode.
    HttpRequest getAudioClip(std::string url, AudioFormat format, HttpHeaders headers = {});
    // multipart/form-data POST; the answer is read as text.
    HttpRequest postForm(std::string url, MultipartForm form, HttpHeaders headers = {});
};

}  // namespace korvel
