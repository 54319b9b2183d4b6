#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/multipart_form.h"
#include "platform/vision/vision_types.h"

namespace korvel::server {

// One recognition request: a camera picture and the intrinsics of the camera in its pixels.
struct RecognitionQuery {
    GrayImage picture;
    CameraIntrinsics intrinsics;
};

struct QueryError {
    int status;
    std::string message;
};

// Reads the form of a recognition request: "picture", a JPEG camera picture (at least 32 and at
// most 2048 pixels a side), and optionally "intrinsics", {"fx","fy","cx","cy"} in the picture's
// pixels (without it, a 45 degree vertical field of view). Anything else is a 400 that says
// what is wrong; the picture is only decoded once its header and its end are sound.
std::variant<RecognitionQuery, QueryError> readRecognitionQuery(const MultipartForm& form);

}  // namespace korvel::server
