/*
 * Opens videos, decodes audio clips and creates voices with FFmpeg and a shared mixer. prepare()
 * starts a decoder and keeps it in openings_; the decoder's progress goes through a DecoderSignal
 * to the main-thread queue, where opened() takes the entry out and answers with a stream or an
 * error. Sound is decoded to the mixer's format; without a mixer, videos get no audio stream and
 * createVoice() returns null.
 */
#include "platform/ffmpeg/ffmpeg_media_backend.h"

#include <algorithm>

#include "engine/core/main_thread_queue.h"
#include "engine/media/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/mixer_audio_voice.h"
#include "platform/ffmpeg/decoder_signal.h"
#include "platform/ffmpeg/ffmpeg_video_stream.h"
#include "platform/ffmpeg/sound_file_decoder.h"
#include "platform/ffmpeg/video_decoder.h"

namespace korvel {
namespace {

// Allowed files and looked-up addresses both pass through here, so "/a/./b.mp4" matches
// "/a/b.mp4". weakly_canonical also accepts paths that do not exist; on an error the path is used
// as given.
std::string canonicalPath(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::weakly_canonical(path, ec);
    return (ec ? path : full).string();
}

}  // namespace

struct FfmpegMediaBackend::Opening {
    std::shared_ptr<VideoDecoder> decoder;
    std::shared_ptr<DecoderSignal> signal;
    std::shared_ptr<PcmStream> audio;
    PrepareDone done;
};

FfmpegMediaBackend::FfmpegMediaBackend(MainThreadQueue& queue, std::shared_ptr<AudioMixer> mixer,
                                       FfmpegBackendOptions options)
    : queue_(queue),
      mixer_(std::move(mixer)),
      format_(mixer_ ? mixer_->format() : PcmFormat{}),
      options_(options) {}

// Decoders still opening stop here (their threads are joined); their answers are never given.
FfmpegMediaBackend::~FfmpegMediaBackend() = default;

void FfmpegMediaBackend::allowLocalFile(const std::filesystem::path& path) {
    localFiles_.insert(canonicalPath(path));
}

bool FfmpegMediaBackend::isAllowedLocalFile(const std::string& url) const {
    std::string path = url;
    if (path.rfind("file:", 0) == 0)
        path.erase(0, 5);
    return !localFiles_.empty() && localFiles_.count(canonicalPath(path)) > 0;
}

void FfmpegMediaBackend::prepare(const std::string& url, PrepareDone done) {
    auto opening = std::make_shared<Opening>();
    opening->done = std::move(done);
    // The entry owns the signal and the signal owns the callback, so a strong reference in the
    // callback would form a cycle. The weak one also makes an answer that runs after the backend
    // is gone stop before it uses `this`.
    std::weak_ptr<Opening> weak = opening;
    opening->signal = std::make_shared<DecoderSignal>(queue_, [this, weak] {
        if (auto alive = weak.lock())
            opened(alive);
    });
    VideoDecoderOptions decoderOptions;
    decoderOptions.source.url = url;
    decoderOptions.source.allowLocalFile = isAllowedLocalFile(url);
    decoderOptions.source.timeout = options_.networkTimeout;
    decoderOptions.maxQueuedFrames = options_.maxQueuedFrames;
    decoderOptions.decoderThreads = options_.decoderThreads;
    if (mixer_) {
        opening->audio = std::make_shared<PcmStream>(format_);
        decoderOptions.audio = opening->audio;
    }
    decoderOptions.onProgress = [signal = opening->signal] { signal->progressed(); };
    opening->decoder = std::make_shared<VideoDecoder>(std::move(decoderOptions));
    // Keeps the entry alive until its answer, which the weak reference above cannot do.
    openings_.push_back(std::move(opening));
}

void FfmpegMediaBackend::opened(const std::shared_ptr<Opening>& opening) {
    // Taken out before done() runs, so a callback that calls prepare() again finds the list
    // already up to date. The caller's shared pointer keeps the entry alive meanwhile.
    openings_.remove(opening);
    if (opening->decoder->state() == VideoDecoder::State::Ready) {
        opening->done(
            std::make_unique<FfmpegVideoStream>(opening->decoder, opening->signal, opening->audio),
            {});
        return;
    }
    // The message is copied first because the decoder is let go before the callback hears of the
    // failure.
    std::string error = opening->decoder->error();
    opening->decoder.reset();
    opening->done(nullptr, error.empty() ? "the video could not be opened" : error);
}

std::shared_ptr<AudioClip> FfmpegMediaBackend::decodeAudioClip(std::span<const std::uint8_t> bytes,
                                                               AudioFormat, const std::string& name,
                                                               std::string& error) {
    // The container is told by the bytes, whatever the download announced.
    const SoundFileDecoder decoder(format_, options_.maxClipSeconds);
    DecodedAudio decoded = decoder.decode(bytes);
    if (!decoded.ok()) {
        error = decoded.error;
        return nullptr;
    }
    auto clip = AudioClip::create(name, decoded.pcm.frames(), decoded.pcm.format.channels,
                                  decoded.pcm.format.sampleRate);
    clip->setData(decoded.pcm.samples);
    return clip;
}

std::unique_ptr<AudioVoice> FfmpegMediaBackend::createVoice() {
    if (!mixer_)
        return nullptr;
    return std::make_unique<MixerAudioVoice>(mixer_);
}

}  // namespace korvel
