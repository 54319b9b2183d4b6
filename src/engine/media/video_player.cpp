/*
 * Runs one video from request to picture and sound, with time_ as the clock from which both the
 * frame index and the amount of sound due are worked out. A prepare request carries a ticket, and
 * its answer installs the stream only while that ticket is still current. From then on update()
 * does one thing per step, in this order: report a stream error, finish a pending seek, start
 * playback, or advance the clock and feed the sound. Event handlers may call back into the player,
 * so state is settled before an event is raised and checked again afterwards.
 */
#include "engine/media/video_player.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/media/audio_source.h"
#include "engine/render/renderer.h"
#include "engine/scene/node.h"

namespace korvel {
namespace {

// Tracks beyond this are not addressable: no container carries that many.
constexpr int kMaxAudioTracks = 64;
// Sound later than this behind the picture is dropped rather than played in a burst.
constexpr double kMaxAudioLagSeconds = 0.5;

}  // namespace

void VideoPlayer::setPlaybackSpeed(float speed) {
    // A NaN, infinite or negative speed leaves the old one in force.
    if (std::isfinite(speed) && speed >= 0.0f)
        playbackSpeed_ = speed;
}

void VideoPlayer::prepare() {
    if (preparing_ || stream_)
        return;
    startPreparing();
}

void VideoPlayer::play() {
    // Resuming from a pause clears the flag too, so started is raised again and the step that
    // raises it does not move the clock.
    if (state_ != State::Playing)
        startedRaised_ = false;
    if (ended_ && stream_) {
        ended_ = false;
        // The clock is set before seekTo(), which derives the sound position from it.
        time_ = 0.0;
        seekTo(0, false);
    }
    state_ = State::Playing;
    if (!stream_ && !preparing_)
        startPreparing();
}

void VideoPlayer::pause() {
    // A pause while preparing holds, because prepared() leaves state_ alone: the video then opens
    // paused. With nothing opened or opening, the call does nothing.
    if (stream_ || preparing_)
        state_ = State::Paused;
}

void VideoPlayer::stop() {
    state_ = State::Stopped;
    stream_.reset();
    preparing_ = false;
    // An answer still on its way carries the old ticket and is dropped. Track settings and info_
    // are kept.
    ++prepareTicket_;
    startedRaised_ = false;
    seekPending_ = false;
    ended_ = false;
    time_ = 0.0;
    frame_ = -1;
    audioFrames_ = 0;
}

void VideoPlayer::setTime(double seconds) {
    if (!stream_ || !std::isfinite(seconds))
        return;
    const double end = info_.length > 0 ? info_.length : seconds;
    // The clock keeps the requested time, not the start of the frame: at 25 frames per second,
    // 1.99 s shows frame 49 and time_ stays 1.99.
    time_ = std::clamp(seconds, 0.0, end);
    seekTo(frameAt(time_), true);
}

void VideoPlayer::setFrame(std::int64_t index) {
    if (!stream_)
        return;
    const std::int64_t last = std::max<std::int64_t>(info_.frameCount - 1, 0);
    index = std::clamp<std::int64_t>(index, 0, last);
    // Frame 50 at 25 frames per second puts the clock at 2.0 s; without a known rate it goes to 0.
    time_ = info_.frameRate > 0 ? static_cast<double>(index) / info_.frameRate : 0.0;
    seekTo(index, true);
}

void VideoPlayer::enableAudioTrack(int index, bool enabled) {
    if (AudioTrack* t = track(index, true))
        t->enabled = enabled;
}

bool VideoPlayer::isAudioTrackEnabled(int index) const {
    if (index < 0 || index >= kMaxAudioTracks)
        return false;
    // A track with no entry yet counts as enabled, matching the default of AudioTrack, so asking
    // never grows the list.
    return static_cast<std::size_t>(index) >= tracks_.size() ||
           tracks_[static_cast<std::size_t>(index)].enabled;
}

void VideoPlayer::setTargetAudioSource(int index, AudioSource* target) {
    if (AudioTrack* t = track(index, true))
        t->target = target;
}

AudioSource* VideoPlayer::getTargetAudioSource(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= tracks_.size())
        return nullptr;
    return tracks_[static_cast<std::size_t>(index)].target.get();
}

// Finds a track's entry, adding default ones up to the index if create is set; null when out of
// range or absent. The pointer holds only until the list grows again, so it should not be kept
// across calls.
VideoPlayer::AudioTrack* VideoPlayer::track(int index, bool create) {
    if (index < 0 || index >= kMaxAudioTracks)
        return nullptr;
    const auto slot = static_cast<std::size_t>(index);
    if (slot >= tracks_.size()) {
        if (!create)
            return nullptr;
        tracks_.resize(slot + 1);
    }
    return &tracks_[slot];
}

void VideoPlayer::onEnable() {
    // Without an address there is nothing to play yet; the owner prepares once it has one.
    if (playOnAwake && !url.empty())
        play();
}

void VideoPlayer::onDestroy() {
    ++prepareTicket_;
    stream_.reset();
    preparing_ = false;
    state_ = State::Stopped;
}

void VideoPlayer::startPreparing() {
    preparing_ = true;
    // The ticket is taken before the checks below, because failLater() captures the current one.
    const std::uint64_t ticket = ++prepareTicket_;
    if (source != VideoSource::Url) {
        failLater("only videos from a URL can be played");
        return;
    }
    if (url.empty()) {
        failLater("no video URL");
        return;
    }
    MediaBackend* backend = world().service<MediaBackend>();
    if (!backend) {
        failLater("no media backend to play \"" + url + "\"");
        return;
    }
    // The answer may come after the player is gone or has been stopped, so it holds a Ref and the
    // ticket instead of a bare pointer.
    Ref<VideoPlayer> self(this);
    backend->prepare(url, [self, ticket](std::unique_ptr<VideoStream> stream, std::string error) {
        VideoPlayer* player = self.get();
        if (!player || player->prepareTicket_ != ticket)
            return;
        if (stream && error.empty())
            player->prepared(std::move(stream));
        else
            player->fail(error.empty() ? "the video could not be opened" : error);
    });
}

// Reports through the main thread queue, so the caller of play() or prepare() returns before
// errorReceived is raised. A stop() in between changes the ticket and silences the report.
void VideoPlayer::failLater(const std::string& message) {
    Ref<VideoPlayer> self(this);
    const std::uint64_t ticket = prepareTicket_;
    world().mainThreadQueue().post([self, ticket, message] {
        if (VideoPlayer* player = self.get(); player && player->prepareTicket_ == ticket)
            player->fail(message);
    });
}

// Everything is reset before the event is raised, so a handler may call prepare() or play() again
// at once; a leftover preparing_ or stream_ would make them skip the new request.
void VideoPlayer::fail(const std::string& message) {
    stream_.reset();
    preparing_ = false;
    ++prepareTicket_;
    state_ = State::Stopped;
    seekPending_ = false;
    ended_ = false;
    log::warning("VideoPlayer: " + message);
    errorReceived.raise(*this, message);
}

void VideoPlayer::prepared(std::unique_ptr<VideoStream> stream) {
    preparing_ = false;
    stream_ = std::move(stream);
    info_ = stream_->info();
    // The texture object is resized, not replaced, so materials that already show it keep a valid
    // picture.
    texture_->resize(std::max(info_.width, 0), std::max(info_.height, 0));
    texture_->apply();
    time_ = 0.0;
    frame_ = -1;
    audioFrames_ = 0;
    ended_ = false;
    seekPending_ = false;
    overrideMaterial();
    prepareCompleted.raise(*this);
}

void VideoPlayer::overrideMaterial() {
    if (renderMode != VideoRenderMode::MaterialOverride)
        return;
    if (auto* renderer = node().getComponent<Renderer>()) {
        if (auto material = renderer->material())
            material->setMainTexture(texture_);
    }
}

// Needs an open stream, and time_ already at the new position. Only the request is made here;
// finishSeek() fetches the picture. Clearing ended_ lets a later play() go on from the sought
// place instead of the beginning.
void VideoPlayer::seekTo(std::int64_t index, bool byUser) {
    stream_->seek(index);
    seekTarget_ = index;
    seekPending_ = true;
    seekByUser_ = byUser;
    ended_ = false;
    // Sound restarts from the clock: 2.5 s at 48000 Hz gives 120000 sample frames.
    audioFrames_ = info_.audioSampleRate > 0 ? std::llround(time_ * info_.audioSampleRate) : 0;
}

std::int64_t VideoPlayer::frameAt(double seconds) const {
    if (info_.frameRate <= 0)
        return 0;
    // The small addition makes up for rounding, so that a time computed as index / rate does not
    // fall into the frame before.
    auto index = static_cast<std::int64_t>(std::floor(seconds * info_.frameRate + 1e-6));
    if (info_.frameCount > 0)
        index = std::min(index, info_.frameCount - 1);
    return std::max<std::int64_t>(index, 0);
}

// Call this once readFrame() has written the picture, so that frame_ names what the texture holds.
void VideoPlayer::present(std::int64_t index) {
    frame_ = index;
    texture_->apply();
}

void VideoPlayer::update() {
    if (!stream_)
        return;
    // The message is held in a local string because fail() releases the stream it came from.
    if (const std::string error = stream_->error(); !error.empty()) {
        fail(error);
        return;
    }
    // The frame where a seek lands shows its target; the clock goes on from the next one.
    if (seekPending_) {
        finishSeek();
        return;
    }
    // This test comes after the seek, so a seek made while paused or stopped still shows its
    // frame.
    if (state_ != State::Playing)
        return;
    if (!startedRaised_) {
        startPlayback();
        return;
    }
    advance(static_cast<double>(world().time().deltaTime()) * playbackSpeed_);
    // advance() may raise loopPointReached, and a handler may have stopped the player and released
    // the stream.
    if (stream_ && state_ == State::Playing)
        pumpAudio();
}

// The clock holds while the target frame is decoded.
void VideoPlayer::finishSeek() {
    switch (stream_->readFrame(seekTarget_, *texture_)) {
        case FrameRead::Pending:
            return;
        case FrameRead::End:
            // Cleared before reachEnd(), which sets it again when the video loops.
            seekPending_ = false;
            reachEnd();
            return;
        case FrameRead::Written:
            break;
    }
    seekPending_ = false;
    present(seekTarget_);
    // Jumps made by looping or replaying are not announced as seeks.
    if (seekByUser_)
        seekCompleted.raise(*this);
}

void VideoPlayer::startPlayback() {
    // After a pause or a seek the texture already holds a frame, so nothing is read.
    if (frame_ < 0) {
        switch (stream_->readFrame(frameAt(time_), *texture_)) {
            case FrameRead::Written:
                present(frameAt(time_));
                break;
            case FrameRead::End:
                reachEnd();
                return;
            case FrameRead::Pending:
                if (waitForFirstFrame)
                    return;
                break;
        }
    }
    // Set before the event, so that a handler calling stop() has the last word on the flag.
    startedRaised_ = true;
    started.raise(*this);
}

// Moves the clock and shows the frame that belongs to it. At 25 frames per second a clock going
// from 1.00 to 1.02 s stays on frame 25 and reads nothing. A step that passes the known length
// asks for the last frame instead.
void VideoPlayer::advance(double seconds) {
    if (!(seconds > 0.0))
        return;
    const double next = time_ + seconds;
    const bool pastEnd = info_.length > 0 && next >= info_.length;
    const std::int64_t index =
        pastEnd ? std::max<std::int64_t>(info_.frameCount - 1, 0) : frameAt(next);
    if (index != frame_) {
        switch (stream_->readFrame(index, *texture_)) {
            case FrameRead::Written:
                present(index);
                break;
            case FrameRead::Pending:
                // Returning here leaves time_ untouched, so the clock waits. Otherwise it moves
                // on, and the next update asks for the frame of the later time.
                if (!skipOnDrop)
                    return;
                break;
            case FrameRead::End:
                time_ = next;
                reachEnd();
                return;
        }
    }
    time_ = pastEnd ? info_.length : next;
    if (pastEnd)
        reachEnd();
}

// When looping, state_ stays Playing and started is not raised again; any time beyond the end is
// dropped. Otherwise ended_ makes the next play() rewind. The event comes last, so a handler can
// already call play().
void VideoPlayer::reachEnd() {
    if (isLooping) {
        time_ = 0.0;
        seekTo(0, false);
    } else {
        state_ = State::Stopped;
        ended_ = true;
    }
    loopPointReached.raise(*this);
}

void VideoPlayer::pumpAudio() {
    const int channels = info_.audioChannels;
    const int rate = info_.audioSampleRate;
    if (audioOutputMode == VideoAudioOutputMode::None || info_.audioTrackCount <= 0 ||
        channels <= 0 || rate <= 0)
        return;
    const std::int64_t due = std::llround(time_ * rate);
    const auto maxLag = static_cast<std::int64_t>(kMaxAudioLagSeconds * rate);
    // Caps one request at half a second: at 48000 Hz with 100000 frames due and 50000 counted, the
    // count moves to 76000 and 24000 are wanted.
    audioFrames_ = std::max(audioFrames_, due - maxLag);
    const std::int64_t wanted = due - audioFrames_;
    if (wanted <= 0)
        return;
    audioScratch_.resize(static_cast<std::size_t>(wanted) * static_cast<std::size_t>(channels));
    std::size_t delivered = 0;
    for (int t = 0; t < info_.audioTrackCount; ++t) {
        // Muted tracks and tracks without a target are read as well; only the push depends on
        // them. The count below follows the first track alone.
        const std::size_t got = stream_->readAudio(t, audioScratch_);
        if (t == 0)
            delivered = got;
        AudioTrack* entry = track(t, false);
        const bool enabled = !entry || entry->enabled;
        AudioSource* target = entry ? entry->target.get() : nullptr;
        if (enabled && target && got > 0)
            target->pushStream(std::span<const float>(audioScratch_)
                                   .first(got * static_cast<std::size_t>(channels)),
                               channels, rate);
    }
    audioFrames_ += static_cast<std::int64_t>(delivered);
}

}  // namespace korvel
