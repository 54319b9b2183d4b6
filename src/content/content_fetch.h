#pragma once

#include <string>

#include "content/content_fetch_target.h"
#include "engine/core/routine.h"

namespace korvel {

class HttpClient;
class Time;

// Where content descriptions come from.
struct ContentSource {
    // The content server's base address.
    std::string baseUrl;
    // Sent in every content request.
    std::string appName;
    // The device's stable identifier.
    std::string deviceId;
    // Seconds of unscaled engine time the description may take before the fetch gives up.
    double timeoutSeconds = 15.0;
};

// The content fetch of a recognised marker, to run as a routine of the AR controller: one GET
// of the marker's content description (contentUrl), parsed with MarkerManager::GetInstance(),
// then handed to `target` (placeNamecard for a "vcard" marker, else placeContent). An answer
// that is not a description takes the error path: no answer within `source.timeoutSeconds`
// ("timeout"), a transfer that failed, a status outside 2xx, or the server's JSON error; so does
// any failure while handling a description. The error path logs the reason with the status and
// the server's message, then the error "Error happened during content creation", and calls
// `target.OnCancel(true)`. The request is released when the routine ends or is stopped. `http`,
// `time` and `target` must outlive the routine.
Routine fetchContent(HttpClient& http, const Time& time, ContentSource source,
                     std::string markerUID, ContentFetchTarget& target);

// The name-card widget's fetch of the content attached to the holder of a business card: one
// GET of namecardContentUrl with the e-mail address read from the card, parsed like above, then
// `target.placeContent(manager, markerUID, false)`. The answer's status is not examined: what
// arrives goes to the parser. A failure to parse or place is logged as an error and ends the
// routine; the open marker stays as it is.
Routine fetchNamecardContent(HttpClient& http, ContentSource source, std::string markerUID,
                             std::string email, ContentFetchTarget& target);

}  // namespace korvel
