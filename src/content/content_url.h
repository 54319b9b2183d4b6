#pragma once

#include <string>
#include <string_view>

namespace korvel {

// Address of the request `path` (such as "index.php?WSC/send_json_stats") on the content server
// at `baseUrl`: exactly one "/" between them, whether or not the configured address ends with
// one. Every request to the content server builds its address here.
std::string serverUrl(std::string_view baseUrl, std::string_view path);

// Address of the content description of a marker on the content server at `baseUrl`:
// "index.php?/WSC/get_content/<target id>/<application name>/<device id>/". Each part is
// percent-encoded as one path segment, so that no part can change the request's path.
std::string contentUrl(std::string_view baseUrl, std::string_view markerUID,
                       std::string_view appName, std::string_view deviceId);

// The same address for the content attached to the holder of a business card, with the e-mail
// address read from the card as one more segment.
std::string namecardContentUrl(std::string_view baseUrl, std::string_view markerUID,
                               std::string_view appName, std::string_view deviceId,
                               std::string_view email);

}  // namespace korvel
