#pragma once

#include <chrono>
#include <filesystem>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "engine/media/media_backend.h"
#include "platform/audio/pcm_format.h"

namespace korvel {

class AudioMixer;
class MainThreadQueue;

struct FfmpegBackendOptions {
    // Longest wait for the network when opening and for each read after that.
    std::chrono::milliseconds networkTimeout{10000};
    // Pictures decoded ahead of the player.
    std::size_t maxQueuedFrames = 8;
    int decoderThreads = 2;
    // Longest sound clip decoded into memory.
    double maxClipSeconds = 600.0;
};

// The real MediaBackend: videos stream through FFmpeg (http and https only, unless the user named
// a local file), each on its own decoder thread; sounds are decoded with FFmpeg into the mixer's
// format; voices play in `mixer`, which an SdlAudioOutput sends to the sound card. Without a
// mixer, videos play without decoding their sound and no voice is made.
// `queue` must outlive the backend; the backend outlives the players' streams.
class FfmpegMediaBackend : public MediaBackend {
  public:
    FfmpegMediaBackend(MainThreadQueue& queue, std::shared_ptr<AudioMixer> mixer = nullptr,
                       FfmpegBackendOptions options = {});
    ~FfmpegMediaBackend() override;
    FfmpegMediaBackend(const FfmpegMediaBackend&) = delete;
    FfmpegMediaBackend& operator=(const FfmpegMediaBackend&) = delete;

    // A local video the user named on the command line; only such paths open as files.
    void allowLocalFile(const std::filesystem::path& path);

    void prepare(const std::string& url, PrepareDone done) override;
    std::shared_ptr<AudioClip> decodeAudioClip(std::span<const std::uint8_t> bytes,
                                               AudioFormat format, const std::string& name,
                                               std::string& error) override;
    std::unique_ptr<AudioVoice> createVoice() override;

    // Prepares whose answer has not been handed out yet.
    std::size_t openingCount() const { return openings_.size(); }

  private:
    struct Opening;

    void opened(const std::shared_ptr<Opening>& opening);
    bool isAllowedLocalFile(const std::string& url) const;

    MainThreadQueue& queue_;
    std::shared_ptr<AudioMixer> mixer_;
    PcmFormat format_;
    FfmpegBackendOptions options_;
    std::set<std::string> localFiles_;
    std::list<std::shared_ptr<Opening>> openings_;
};

}  // namespace korvel
