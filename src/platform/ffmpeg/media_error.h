#pragma once

#include <stdexcept>
#include <string>

namespace korvel {

// A media file or stream that cannot be opened or decoded.
class MediaError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// FFmpeg's text for one of its error codes.
std::string ffmpegErrorText(int code);

}  // namespace korvel
