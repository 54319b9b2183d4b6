/*
 * Builds the content server's addresses in layers: serverUrl joins base and path, contentUrl adds
 * the encoded segments to that, and namecardContentUrl adds one more.
 */
#include "content/content_url.h"

#include "platform/url_encoding.h"

namespace korvel {

std::string serverUrl(std::string_view baseUrl, std::string_view path) {
    // Strips repeated slashes too, so "base//" and "/path" give "base/path"; only the views
    // shrink, the caller's text is untouched.
    while (baseUrl.ends_with('/'))
        baseUrl.remove_suffix(1);
    while (path.starts_with('/'))
        path.remove_prefix(1);
    std::string url;
    url.reserve(baseUrl.size() + 1 + path.size());
    url.append(baseUrl).append("/").append(path);
    return url;
}

std::string contentUrl(std::string_view baseUrl, std::string_view markerUID,
                       std::string_view appName, std::string_view deviceId) {
    std::string url = serverUrl(baseUrl, "index.php?/WSC/get_content/");
    for (const std::string_view part : {markerUID, appName, deviceId})
        url.append(percentEncode(part)).append("/");
    return url;
}

std::string namecardContentUrl(std::string_view baseUrl, std::string_view markerUID,
                               std::string_view appName, std::string_view deviceId,
                               std::string_view email) {
    // contentUrl already ends with "/", so the encoded e-mail follows directly.
    return contentUrl(baseUrl, markerUID, appName, deviceId) + percentEncode(email);
}

}  // namespace korvel
