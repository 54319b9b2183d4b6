/*
 * Turns FFmpeg error codes into text, or into the bare number when av_strerror knows no
 * description.
 */
#include "platform/ffmpeg/media_error.h"

extern "C" {
#include <libavutil/error.h>
}

namespace korvel {

std::string ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0)
        return "error " + std::to_string(code);
    return text;
}

}  // namespace korvel
