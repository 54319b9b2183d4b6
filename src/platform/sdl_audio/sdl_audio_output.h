#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/audio/audio_mixer.h"

namespace korvel {

// The chosen audio driver could not be started.
class AudioOutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct AudioOutputOptions {
    // SDL driver by name ("pulseaudio", "alsa", "disk", "dummy"...). Empty: the SDL_AUDIODRIVER
    // environment variable if set, otherwise the system's default, and the silent "dummy"
    // driver when there is no sound card or when `headless`.
    std::string driver;
    bool headless = false;
    // Frames per buffer the device asks the mixer for.
    int bufferFrames = 1024;
};

// Plays a mixer through an SDL2 audio device. SDL converts the mixer's format to the device's.
class SdlAudioOutput {
  public:
    // Throws AudioOutputError when a driver that was chosen explicitly cannot be opened.
    explicit SdlAudioOutput(AudioMixer& mixer, AudioOutputOptions options = {});
    ~SdlAudioOutput();
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // Name of the driver in use.
    const std::string& driver() const { return driver_; }

  private:
    bool open(const std::string& driver, int bufferFrames, std::string& error);
    static void fill(void* userdata, std::uint8_t* stream, int length);

    AudioMixer& mixer_;
    std::string driver_;
    std::uint32_t device_ = 0;
};

}  // namespace korvel
