#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/game_registration.h"

namespace korvel::server {

// GET index.php?/WSC/get_content/{target}/{app}/{device}/[{email}]
struct ContentRequest {
    std::string targetId;
    std::string appName;
    std::string deviceId;
    std::optional<std::string> email;  // set for the business-card form
};

// GET index.php?WSC/get_app_info/{app}/
struct AppInfoRequest {
    std::string appName;
};

// POST index.php?WSC/send_json_stats
struct StatsUploadRequest {};

// GET index.php?WSC/send_content/{marker}/{app}/{device}/game_add_mail/{token}/{email}/{fields}
struct GameRegistrationRequest {
    std::string markerUid;
    std::string appName;
    std::string deviceId;
    std::string token;
    GameRegistration registration;
};

// POST index.php?WSCV/send_content/{udid}/{interface}/add_marker
struct ScreenshotUploadRequest {
    std::string udid;
    std::string interfaceName;
};

// GET /media/{path}: decoded path segments, none empty, "." or "..".
struct MediaRequest {
    std::vector<std::string> segments;
};

// POST /recognition/{app}: a camera picture to recognise among the application's targets.
struct RecognitionRequest {
    std::string appName;
};

// GET /recognition/{app}/features/{target}: the stored features a client tracks the target with.
struct TargetFeaturesRequest {
    std::string appName;
    std::string targetId;
};

using Route =
    std::variant<ContentRequest, AppInfoRequest, StatsUploadRequest, GameRegistrationRequest,
                 ScreenshotUploadRequest, MediaRequest, RecognitionRequest, TargetFeaturesRequest>;

// Why a request target matches no route: 404 for an unknown route, 400 for a malformed one.
struct RouteError {
    int status;
    std::string message;
};

using RouteResult = std::variant<Route, RouteError>;

}  // namespace korvel::server
