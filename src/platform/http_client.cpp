/*
 * Builds the parameters for the common kinds of request and hands them to send(), which each
 * backend implements. The GET helpers share makeGet and differ in the response kind and the one
 * extra setting they may add; the form post fills its parameters itself.
 */
#include "platform/http_client.h"

namespace korvel {

namespace {

// Fields not set here keep their defaults, among them the GET method, no form and following
// redirects.
HttpRequestParams makeGet(std::string url, HttpResponseKind kind, HttpHeaders headers) {
    HttpRequestParams params;
    params.url = std::move(url);
    params.kind = kind;
    params.headers = std::move(headers);
    return params;
}

}  // namespace

HttpRequest HttpClient::getText(std::string url, HttpHeaders headers) {
    return send(makeGet(std::move(url), HttpResponseKind::Text, std::move(headers)));
}

HttpRequest HttpClient::getBytes(std::string url, HttpHeaders headers) {
    return send(makeGet(std::move(url), HttpResponseKind::Bytes, std::move(headers)));
}

HttpRequest HttpClient::getTexture(std::string url, HttpHeaders headers, int maxTextureSide) {
    HttpRequestParams params =
        makeGet(std::move(url), HttpResponseKind::Texture, std::move(headers));
    params.maxTextureSide = maxTextureSide;
    return send(std::move(params));
}

HttpRequest HttpClient::getAudioClip(std::string url, AudioFormat format, HttpHeaders headers) {
    HttpRequestParams params =
        makeGet(std::move(url), HttpResponseKind::AudioClip, std::move(headers));
    params.audioFormat = format;
    return send(std::move(params));
}

HttpRequest HttpClient::postForm(std::string url, MultipartForm form, HttpHeaders headers) {
    // The response kind stays at its default, Text, which is how the answer is read.
    HttpRequestParams params;
    params.method = "POST";
    params.url = std::move(url);
    params.headers = std::move(headers);
    params.form = std::move(form);
    return send(std::move(params));
}

}  // namespace korvel
