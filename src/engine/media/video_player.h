#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/media/media_backend.h"
#include "engine/render/texture2d.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/object.h"

namespace korvel {

class AudioSource;

enum class VideoSource { VideoClip, Url };
// Where the video's sound goes: nowhere, or to the target AudioSource of each track.
enum class VideoAudioOutputMode { None, AudioSource };
// Where the pictures go besides `texture()`: only there (APIOnly), or also as the main texture
// of the material of the renderer on the player's node.
enum class VideoRenderMode { APIOnly, MaterialOverride };

// Plays a video from a URL through the World's MediaBackend, at engine time: the clock advances
// with the world's (scaled) time step times `playbackSpeed`, and the frame of the clock is copied
// into one texture that any number of materials and raw images may show.
//
// Events are raised on the main thread during the world's step, never inside the call that
// caused them. Every failure (no backend, an address that cannot be opened, a stream that breaks
// later) ends in errorReceived; a player is never left preparing.
class VideoPlayer : public Behaviour {
  public:
    VideoPlayer() = default;

    VideoSource source = VideoSource::Url;
    std::string url;
    // Starts playing as soon as the component becomes live.
    bool playOnAwake = true;
    // Playback (and `started`) waits until the first frame is in the texture.
    bool waitForFirstFrame = true;
    // When a frame is not decoded in time, the clock goes on and the late frames are skipped;
    // otherwise the clock holds until the frame is there.
    bool skipOnDrop = true;
    bool isLooping = false;
    VideoAudioOutputMode audioOutputMode = VideoAudioOutputMode::AudioSource;
    VideoRenderMode renderMode = VideoRenderMode::MaterialOverride;

    float playbackSpeed() const { return playbackSpeed_; }
    // Negative speeds are refused (0 holds the picture while playing).
    void setPlaybackSpeed(float speed);

    // Opens the URL; prepareCompleted (or errorReceived) follows in a later frame. Does
    // nothing while preparing or once prepared.
    void prepare();
    // Prepares first if needed; playback starts with the first frame. After the end of a
    // video that does not loop, playing starts it again from the beginning.
    void play();
    void pause();
    // Back to the beginning; the stream is released (isPrepared false).
    void stop();

    bool isPrepared() const { return stream_ != nullptr; }
    // True from play() until pause, stop, the end of a video that does not loop, or an error.
    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }

    // Seconds of the clock.
    double time() const { return time_; }
    // Seeks; seekCompleted follows once the frame is shown. Ignored until prepared.
    void setTime(double seconds);
    // Index of the frame in the texture, -1 before the first one.
    std::int64_t frame() const { return frame_; }
    // Seeks to a frame, clamped to the video.
    void setFrame(std::int64_t index);

    std::int64_t frameCount() const { return info_.frameCount; }
    double length() const { return info_.length; }
    double frameRate() const { return info_.frameRate; }
    int width() const { return info_.width; }
    int height() const { return info_.height; }
    int audioTrackCount() const { return info_.audioTrackCount; }

    void enableAudioTrack(int track, bool enabled);
    bool isAudioTrackEnabled(int track) const;
    void setTargetAudioSource(int track, AudioSource* target);
    AudioSource* getTargetAudioSource(int track) const;

    // The output picture, made when the player is created and resized to the video's size when
    // it is prepared; the same texture stays in use for the player's whole life.
    const std::shared_ptr<Texture2D>& texture() const { return texture_; }

    Event<VideoPlayer&> prepareCompleted;
    Event<VideoPlayer&> started;
    Event<VideoPlayer&> loopPointReached;
    Event<VideoPlayer&> seekCompleted;
    Event<VideoPlayer&, const std::string&> errorReceived;

    void onEnable() override;
    void update() override;
    void onDestroy() override;

    std::string typeName() const override { return "VideoPlayer"; }

  private:
    enum class State { Stopped, Playing, Paused };

    struct AudioTrack {
        bool enabled = true;
        Ref<AudioSource> target;
    };

    void startPreparing();
    void prepared(std::unique_ptr<VideoStream> stream);
    void fail(const std::string& message);
    void failLater(const std::string& message);
    void present(std::int64_t index);
    void finishSeek();
    void startPlayback();
    void advance(double seconds);
    void reachEnd();
    void pumpAudio();
    void overrideMaterial();
    void seekTo(std::int64_t index, bool byUser);
    std::int64_t frameAt(double seconds) const;
    AudioTrack* track(int index, bool create);

    std::unique_ptr<VideoStream> stream_;
    VideoInfo info_;
    std::shared_ptr<Texture2D> texture_ = std::make_shared<Texture2D>();
    State state_ = State::Stopped;
    bool preparing_ = false;
    // Bumped by stop and destruction, so that a prepare answer that arrives late is ignored.
    std::uint64_t prepareTicket_ = 0;
    bool startedRaised_ = false;
    bool seekPending_ = false;
    bool seekByUser_ = false;
    std::int64_t seekTarget_ = 0;
    // The last video that did not loop ended: playing again starts from the beginning.
    bool ended_ = false;
    double time_ = 0.0;
    std::int64_t frame_ = -1;
    float playbackSpeed_ = 1.0f;
    // Sample frames of sound handed to the audio sources since the last seek.
    std::int64_t audioFrames_ = 0;
    std::vector<AudioTrack> tracks_;
    std::vector<float> audioScratch_;
};

}  // namespace korvel
