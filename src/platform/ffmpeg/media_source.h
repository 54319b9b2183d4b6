#pragma once

#include <chrono>
#include <string>

namespace korvel {

// Where a video or a sound is read from. Addresses that come from content are http or https
// and are read with only the network protocols allowed, so a content address can never reach a
// local file or device. A local file opens only when the caller says that the user named it
// (on the command line).
struct MediaSource {
    std::string url;
    bool allowLocalFile = false;
    // Longest wait for the network when opening and for each read after that.
    std::chrono::milliseconds timeout{10000};
};

}  // namespace korvel
