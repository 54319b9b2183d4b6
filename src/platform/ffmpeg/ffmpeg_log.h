#pragma once

namespace korvel {

// Sends FFmpeg's own error messages to the engine log instead of stderr; its chatter below the
// error level is dropped. Safe to call many times.
void routeFfmpegLog();

}  // namespace korvel
