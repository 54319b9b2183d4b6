#include "platform/ffmpeg/ffmpeg_video_stream.h"

#include <cmath>

#include "engine/texture2d.h"
#include "platform/ffmpeg/decoder_signal.h"

namespace korvel {

FfmpegVideoStream::FfmpegVideoStream(std::shared_ptr<VideoDecoder> decoder,
                                     std::shared_ptr<DecoderSignal> signal,
                                     std::shared_ptr<PcmStream> audio)
    : decoder_(std::move(decoder)), signal_(std::move(signal)), audio_(std::move(audio)) {
    const VideoStreamInfo stream = decoder_->info();
    info_.width = stream.width;
    info_.height = stream.height;
    info_.length = stream.length;
    info_.frameCount = stream.frameCount;
    info_.frameRate = stream.frameRate;
    if (stream.hasAudio && audio_) {
        info_.audioTrackCount = 1;
        info_.audioChannels = audio_->format().channels;
        info_.audioSampleRate = audio_->format().sampleRate;
    }
}

FrameRead FfmpegVideoStream::write(VideoFrame& frame, Texture2D& target) {
    target.loadRawData(frame.width, frame.height, std::move(frame.rgba));
    shownSinceSeek_ = true;
    return FrameRead::Written;
}

FrameRead FfmpegVideoStream::readFrame(std::int64_t index, Texture2D& target) {
    if (decoder_->state() == VideoDecoder::State::Failed)
        return FrameRead::Pending;
    std::optional<VideoFrame> best = std::move(held_);
    held_.reset();
    while (const auto next = decoder_->peek()) {
        if (next->index > index)
            break;
        best = decoder_->pop();
    }
    const std::optional<FrameStamp> after = decoder_->peek();
    if (best && (best->stamp.index == index || after))
        return write(*best, target);
    if (!best && after) {
        // The stream has no frame `index`: after a seek the next one stands in for it, during
        // playback the picture on screen does.
        if (shownSinceSeek_)
            return FrameRead::Written;
        best = decoder_->pop();
        return write(*best, target);
    }
    if (decoder_->finished())
        return best ? write(*best, target) : FrameRead::End;
    held_ = std::move(best);
    signal_->wantWake();
    // The decoder may have queued the picture between the look and the wish.
    return decoder_->queued() > 0 ? readFrame(index, target) : FrameRead::Pending;
}

std::size_t FfmpegVideoStream::readAudio(int track, std::span<float> out) {
    if (track != 0 || !audio_)
        return 0;
    const auto channels = static_cast<std::size_t>(audio_->format().channels);
    return audio_->read(out.first(out.size() - out.size() % channels)) / channels;
}

void FfmpegVideoStream::seek(std::int64_t index) {
    held_.reset();
    shownSinceSeek_ = false;
    const double seconds = info_.frameRate > 0 ? static_cast<double>(index) / info_.frameRate : 0.0;
    decoder_->seek(std::llround(seconds * 1e9));
}

std::string FfmpegVideoStream::error() const {
    return decoder_->state() == VideoDecoder::State::Failed ? decoder_->error() : std::string();
}

}  // namespace korvel
