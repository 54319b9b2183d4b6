#include "platform/http_client.h"

namespace korvel {

namespace {

HttpRequestSpec makeGet(std::string url, HttpResponseKind kind, HttpHeaders headers) {
    HttpRequestSpec spec;
    spec.url = std::move(url);
    spec.kind = kind;
    spec.headers = std::move(headers);
    return spec;
}

}  // namespace

HttpRequest HttpClient::getText(std::string url, HttpHeaders headers) {
    return send(makeGet(std::move(url), HttpResponseKind::Text, std::move(headers)));
}

HttpRequest HttpClient::getBytes(std::string url, HttpHeaders headers) {
    return send(makeGet(std::move(url), HttpResponseKind::Bytes, std::move(headers)));
}

HttpRequest HttpClient::getTexture(std::string url, HttpHeaders headers) {
    return send(makeGet(std::move(url), HttpResponseKind::Texture, std::move(headers)));
}

HttpRequest HttpClient::getAudioClip(std::string url, AudioFormat format, HttpHeaders headers) {
    HttpRequestSpec spec = makeGet(std::move(url), HttpResponseKind::AudioClip, std::move(headers));
    spec.audioFormat = format;
    return send(std::move(spec));
}

HttpRequest HttpClient::postForm(std::string url, MultipartForm form, HttpHeaders headers) {
    HttpRequestSpec spec;
    spec.method = "POST";
    spec.url = std::move(url);
    spec.headers = std::move(headers);
    spec.form = std::move(form);
    return send(std::move(spec));
}

}  // namespace korvel
