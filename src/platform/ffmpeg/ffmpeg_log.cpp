/*
 * Installs one process-wide FFmpeg log callback, which formats each message and passes it to the
 * engine log as a warning.
 */
#include "platform/ffmpeg/ffmpeg_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>
#include <string>

#include "engine/core/log.h"

namespace korvel {
namespace {

void forward(void* context, int level, const char* format, va_list arguments) {
    // FFmpeg's level numbers grow with verbosity, so a value above AV_LOG_ERROR is less serious.
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (!text.empty())
        log::warning("FFmpeg: " + text);
}

}  // namespace

void routeFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&forward); });
}

}  // namespace korvel
