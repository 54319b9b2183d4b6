/*
 * Serves one background decoder's pictures and sound to a player that asks for pictures by frame
 * number. readFrame drains the decoder's queue up to the wanted index and parks the newest picture
 * taken in the held_ fields until it is certain which picture to show. Pixel vectors go back to
 * the decoder for reuse when they are skipped or copied into the texture. seek forgets the held
 * picture and the shown flag before it moves the decoder. Sound bypasses all this and is read
 * straight from the shared PcmStream.
 */
#include "platform/ffmpeg/ffmpeg_video_stream.h"

#include <algorithm>
#include <cmath>

#include "engine/render/texture2d.h"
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
    // A sound track is reported only when the file has one and there is a stream to play it from.
    if (stream.hasAudio && audio_) {
        info_.audioTrackCount = 1;
        info_.audioChannels = audio_->format().channels;
        info_.audioSampleRate = audio_->format().sampleRate;
    }
}

// With pictures 3, 4 and 6 queued and index 5 wanted, 3 and 4 are popped, 4 stays held, and 6
// proves that 5 will not come, so 4 is written. A failed decoder answers Pending; the reason is in
// error().
FrameRead FfmpegVideoStream::readFrame(std::int64_t index, Texture2D& target) {
    if (decoder_->state() == VideoDecoder::State::Failed)
        return FrameRead::Pending;
    while (const auto next = decoder_->peek()) {
        if (next->index > index)
            break;
        if (auto frame = decoder_->pop()) {
            if (hasHeld_)
                decoder_->recycle(std::move(held_));
            held_ = std::move(frame->rgba);
            heldStamp_ = frame->stamp;
            heldWidth_ = frame->width;
            heldHeight_ = frame->height;
            hasHeld_ = true;
        }
    }
    // Whatever is still queued here lies beyond `index`. Without it, an older held picture has to
    // wait, since the exact one may still be on its way.
    const bool later = decoder_->peek().has_value();
    if (hasHeld_ && (heldStamp_.index == index || later))
        return writeHeld(target);
    if (!hasHeld_ && later) {
        // The stream has no frame `index`: after a seek the next one stands in for it, during
        // playback the picture on screen does.
        if (shownSinceSeek_)
            return FrameRead::Written;
        if (auto frame = decoder_->pop())
            write(frame->width, frame->height, std::move(frame->rgba), target);
        return FrameRead::Written;
    }
    // At the end the last held picture is shown for any later index; the call after that gets End.
    if (decoder_->finished())
        return hasHeld_ ? writeHeld(target) : FrameRead::End;
    signal_->wantWake();
    // The decoder may have queued the picture between the look and the wish.
    return decoder_->queued() > 0 ? readFrame(index, target) : FrameRead::Pending;
}

FrameRead FfmpegVideoStream::writeHeld(Texture2D& target) {
    write(heldWidth_, heldHeight_, std::move(held_), target);
    held_ = {};
    hasHeld_ = false;
    return FrameRead::Written;
}

// A texture of the same size takes a copy, so that both its memory and the picture's are reused
// (fresh frame-sized memory costs more than the copy).
void FfmpegVideoStream::write(int width, int height, std::vector<std::uint8_t> pixels,
                              Texture2D& target) {
    const auto data = target.rawData();
    if (target.width() == width && target.height() == height && data.size() == pixels.size()) {
        std::copy(pixels.begin(), pixels.end(), data.begin());
        decoder_->recycle(std::move(pixels));
    } else {
        target.loadRawData(width, height, std::move(pixels));
    }
    shownSinceSeek_ = true;
}

std::size_t FfmpegVideoStream::readAudio(int track, std::span<float> out) {
    if (track != 0 || !audio_)
        return 0;
    // Only whole sample frames are read: with 2 channels, room for 7 floats is cut to 6, and the
    // result is at most 3 frames.
    const auto channels = static_cast<std::size_t>(audio_->format().channels);
    return audio_->read(out.first(out.size() - out.size() % channels)) / channels;
}

void FfmpegVideoStream::seek(std::int64_t index) {
    held_ = {};
    hasHeld_ = false;
    shownSinceSeek_ = false;
    // Index 75 at 25 frames a second becomes 3 s, or 3000000000 ns. Without a known rate every
    // seek goes to the start.
    const double seconds = info_.frameRate > 0 ? static_cast<double>(index) / info_.frameRate : 0.0;
    decoder_->seek(std::llround(seconds * 1e9));
}

std::string FfmpegVideoStream::error() const {
    return decoder_->state() == VideoDecoder::State::Failed ? decoder_->error() : std::string();
}

}  // namespace korvel
