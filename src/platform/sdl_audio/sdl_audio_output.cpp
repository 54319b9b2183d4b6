/*
 * Opens an SDL audio device and lets its callback pull samples from the mixer. The constructor
 * tries drivers in turn until open() succeeds, and throws when none does. The mixer is held by
 * reference and must outlive this object, since the callback uses it until the device is closed.
 */
#include "platform/sdl_audio/sdl_audio_output.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <span>
#include <vector>

#include "engine/core/log.h"

namespace korvel {

SdlAudioOutput::SdlAudioOutput(AudioMixer& mixer, AudioOutputOptions options) : mixer_(mixer) {
    std::string chosen = options.driver;
    if (chosen.empty()) {
        if (const char* env = std::getenv("SDL_AUDIODRIVER"); env && *env)
            chosen = env;
    }
    // An empty name stands for SDL's own choice. A driver that was asked for gets no fallback, so
    // its failure throws below instead of ending in silence.
    std::vector<std::string> candidates;
    if (!chosen.empty())
        candidates = {chosen};
    else if (options.headless)
        candidates = {"dummy"};
    else
        candidates = {"", "dummy"};

    std::string error;
    for (const std::string& candidate : candidates) {
        if (open(candidate, options.bufferFrames, error))
            return;
        if (!chosen.empty())
            throw AudioOutputError("audio driver \"" + chosen + "\" could not be opened: " + error);
        log::warning("audio output: " +
                     (candidate.empty() ? std::string("default driver") : "driver " + candidate) +
                     " unavailable (" + error + ")");
    }
    throw AudioOutputError("no audio driver could be opened: " + error);
}

SdlAudioOutput::~SdlAudioOutput() {
    if (device_ != 0) {
        // Closing comes first: it ends the callbacks, after which the mixer is no longer used from
        // here.
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool SdlAudioOutput::open(const std::string& driver, int bufferFrames, std::string& error) {
    // The override priority beats the environment variable. The hint matters only during
    // initialisation and is reset right after, so that the next candidate does not inherit it.
    if (!driver.empty())
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    const int initialised = SDL_InitSubSystem(SDL_INIT_AUDIO);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (initialised != 0) {
        error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = mixer_.format().sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(mixer_.format().channels);
    wanted.samples = static_cast<Uint16>(bufferFrames);
    wanted.callback = &SdlAudioOutput::fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No allowed changes are passed (the last 0), so SDL converts and the callback keeps getting
    // the mixer's own format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        error = SDL_GetError();
        // Balances the SDL_InitSubSystem above, so that the next candidate starts afresh.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    const char* name = SDL_GetCurrentAudioDriver();
    driver_ = name ? name : driver;
    // SDL opens devices paused; callbacks start here.
    SDL_PauseAudioDevice(device_, 0);
    log::info("audio output: driver " + driver_ + ", " + std::to_string(obtained.freq) + " Hz");
    return true;
}

// Runs on SDL's audio thread. length is in bytes: 1024 stereo frames of float are 8192 bytes, so
// 2048 samples.
void SdlAudioOutput::fill(void* userdata, std::uint8_t* stream, int length) {
    auto* self = static_cast<SdlAudioOutput*>(userdata);
    self->mixer_.mix(std::span<float>(reinterpret_cast<float*>(stream),
                                      static_cast<std::size_t>(length) / sizeof(float)));
}

}  // namespace korvel
