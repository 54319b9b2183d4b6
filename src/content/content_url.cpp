#include "content/content_url.h"

#include "platform/url_encoding.h"

namespace korvel {

std::string contentUrl(std::string_view baseUrl, std::string_view markerUID,
                       std::string_view appName, std::string_view deviceId) {
    std::string url(baseUrl);
    if (!url.empty() && url.back() != '/')
        url += '/';
    url += "index.php?/WSC/get_content/";
    for (const std::string_view part : {markerUID, appName, deviceId})
        url.append(percentEncode(part)).append("/");
    return url;
}

std::string namecardContentUrl(std::string_view baseUrl, std::string_view markerUID,
                               std::string_view appName, std::string_view deviceId,
                               std::string_view email) {
    return contentUrl(baseUrl, markerUID, appName, deviceId) + percentEncode(email);
}

}  // namespace korvel
