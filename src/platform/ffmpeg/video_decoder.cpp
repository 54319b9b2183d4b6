#include "platform/ffmpeg/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "platform/ffmpeg/ffmpeg_input.h"
#include "platform/ffmpeg/media_error.h"
#include "platform/ffmpeg/pcm_resampler.h"
#include "platform/ffmpeg/rgba_converter.h"
#include "platform/ffmpeg/stream_decoder.h"
#include "platform/ffmpeg/video_limits.h"

namespace korvel {
namespace {

constexpr AVRational kNanoseconds{1, 1000000000};
// Pictures this close before a seek target still count as at the target.
constexpr std::int64_t kSeekToleranceNs = 1000000;
// A seek that finds no picture to the end of the file reads again from this much earlier, then
// twice as much, down to the start.
constexpr std::int64_t kFirstSeekBackNs = 1000000000;

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

int findPictureStream(AVFormatContext* container) {
    const int best = av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const auto isPicture = [&](int i) {
        const AVStream* stream = container->streams[i];
        return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
               !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
    };
    if (best >= 0 && isPicture(best))
        return best;
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        if (isPicture(static_cast<int>(i)))
            return static_cast<int>(i);
    }
    return -1;
}

// The length of the picture stream alone, 0 when unknown.
double pictureStreamLength(const AVStream& stream) {
    return stream.duration != AV_NOPTS_VALUE && stream.duration > 0
               ? static_cast<double>(stream.duration) * av_q2d(stream.time_base)
               : 0.0;
}

VideoStreamInfo describeStream(AVFormatContext* container, int index, bool hasAudio) {
    AVStream* stream = container->streams[index];
    VideoStreamInfo info;
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
    const AVRational rate = av_guess_frame_rate(container, stream, nullptr);
    info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    // The stream's own duration may end where its last picture starts (a variable rate MP4):
    // the container's, when longer, still shows that picture for its time.
    const double own = pictureStreamLength(*stream);
    const double whole = container->duration != AV_NOPTS_VALUE && container->duration > 0
                             ? static_cast<double>(container->duration) / AV_TIME_BASE
                             : 0.0;
    info.length = std::max(own, whole);
    // Pictures are numbered by their time at the nominal rate, so they are counted the same way:
    // with a variable rate the stream holds fewer pictures than the numbers they span.
    if (info.frameRate > 0 && info.length > 0)
        info.frameCount = std::llround(info.length * info.frameRate);
    else if (stream->nb_frames > 0)
        info.frameCount = stream->nb_frames;
    if (info.length <= 0 && info.frameRate > 0)
        info.length = static_cast<double>(info.frameCount) / info.frameRate;
    info.hasAudio = hasAudio;
    return info;
}

void checkPictureSize(int width, int height) {
    const auto bytes = static_cast<std::int64_t>(width) * height * 4;
    if (width > kMaxVideoSide || height > kMaxVideoSide || bytes > kMaxVideoFrameBytes)
        throw MediaError("the video's pictures are " + std::to_string(width) + "x" +
                         std::to_string(height) + ", larger than the limit of " +
                         std::to_string(kMaxVideoSide) + " pixels a side and " +
                         std::to_string(kMaxVideoFrameBytes >> 20) + " MB a picture");
}

}  // namespace

struct VideoDecoder::Streams {
    std::unique_ptr<FfmpegInput> input;
    std::unique_ptr<StreamDecoder> video;
    std::unique_ptr<StreamDecoder> audio;
    std::unique_ptr<PcmResampler> resampler;
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    AVRational videoTimeBase{1, 1};
    AVRational audioTimeBase{1, 1};
    std::int64_t videoStart = 0;
    std::int64_t audioStart = 0;
    double frameRate = 0.0;
    std::int64_t frameDurationNs = 33333333;
    std::int64_t lengthNs = 0;
    int generation = 0;
    std::int64_t skipBeforeNs = 0;
    std::int64_t lastTimeNs = -1;
    std::int64_t counter = 0;
    // Pictures the container's header announces, and those decoded since the start of the file
    // (a pass that began elsewhere counts none).
    std::int64_t declaredFrames = 0;
    std::int64_t picturesFromStart = 0;
    bool fromStart = true;
    bool anyPicture = false;
    bool pictureThisPass = false;
    // A file that ends early is reported once, not at every loop.
    bool toldEndsEarly = false;
    // Where the reading after a seek started, how much further back it goes next time, and the
    // latest picture it skipped.
    std::int64_t seekFromNs = 0;
    std::int64_t seekBackNs = kFirstSeekBackNs;
    std::unique_ptr<AVFrame, VideoDecoder::FrameFree> skipped;
    std::int64_t skippedTimeNs = 0;
    std::vector<float> pcm;
};

VideoDecoder::VideoDecoder(VideoDecoderOptions options)
    : options_(std::move(options)),
      thread_([this] { run(); }),
      converter_([this] { convertLoop(); }) {}

VideoDecoder::~VideoDecoder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    converter_.join();
}

void VideoDecoder::FrameFree::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}

VideoDecoder::State VideoDecoder::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

VideoStreamInfo VideoDecoder::info() const {
    std::lock_guard lock(mutex_);
    return info_;
}

std::string VideoDecoder::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::optional<FrameStamp> VideoDecoder::peek() const {
    std::lock_guard lock(mutex_);
    if (frames_.empty())
        return std::nullopt;
    return frames_.front().stamp;
}

std::optional<VideoFrame> VideoDecoder::pop() {
    std::optional<VideoFrame> frame;
    {
        std::lock_guard lock(mutex_);
        if (frames_.empty())
            return std::nullopt;
        frame = std::move(frames_.front());
        frames_.pop_front();
    }
    changed_.notify_all();
    return frame;
}

bool VideoDecoder::finished() const {
    std::lock_guard lock(mutex_);
    return endOfStream_ && frames_.empty() && raw_.empty() && !converting_ && !seekPending_;
}

std::size_t VideoDecoder::queued() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

void VideoDecoder::seek(std::int64_t timeNs) {
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        seekPending_ = true;
        seekTarget_ = std::max<std::int64_t>(timeNs, 0);
        frames_.clear();
        raw_.clear();
        endOfStream_ = false;
        if (options_.audio)
            options_.audio->restart(generation_);
    }
    changed_.notify_all();
}

void VideoDecoder::recycle(std::vector<std::uint8_t> pixels) {
    std::lock_guard lock(mutex_);
    if (spare_.size() < 2)
        spare_.push_back(std::move(pixels));
}

std::size_t VideoDecoder::capacity() const {
    const std::size_t byBytes =
        frameBytes_ > 0 ? options_.maxQueuedBytes / frameBytes_ : options_.maxQueuedFrames;
    return std::max<std::size_t>(2, std::min(options_.maxQueuedFrames, byBytes));
}

void VideoDecoder::run() {
    try {
        Streams s;
        if (!s.packet)
            throw MediaError("out of memory");
        s.input = std::make_unique<FfmpegInput>(options_.source, &stopping_);
        AVFormatContext* container = s.input->context();
        const int pictureIndex = findPictureStream(container);
        if (pictureIndex < 0)
            throw MediaError("not a video: the file has no picture stream");
        s.video = std::make_unique<StreamDecoder>(container, pictureIndex, options_.decoderThreads);
        const AVStream* pictures = container->streams[pictureIndex];
        s.videoTimeBase = pictures->time_base;
        s.videoStart = pictures->start_time == AV_NOPTS_VALUE ? 0 : pictures->start_time;

        if (options_.audio) {
            const int soundIndex =
                av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, pictureIndex, nullptr, 0);
            if (soundIndex >= 0) {
                try {
                    s.audio = std::make_unique<StreamDecoder>(container, soundIndex, 1);
                    s.resampler = std::make_unique<PcmResampler>(options_.audio->format());
                    const AVStream* sound = container->streams[soundIndex];
                    s.audioTimeBase = sound->time_base;
                    s.audioStart = sound->start_time == AV_NOPTS_VALUE ? 0 : sound->start_time;
                } catch (const MediaError& e) {
                    log::warning(std::string("video plays without sound: ") + e.what());
                    s.audio.reset();
                }
            }
        }
        const VideoStreamInfo info = describeStream(container, pictureIndex, s.audio != nullptr);
        // The header's size counts too: the decoders refuse to probe an oversized picture.
        const auto [headerWidth, headerHeight] = s.input->headerPictureSize(pictureIndex);
        checkPictureSize(std::max(info.width, headerWidth), std::max(info.height, headerHeight));
        if (info.width <= 0 || info.height <= 0)
            throw MediaError("not a video: the picture stream has no size");
        s.declaredFrames = pictures->nb_frames;
        s.frameRate = info.frameRate;
        // A longer sound track is no sign of missing pictures.
        const double ownLength = pictureStreamLength(*pictures);
        s.lengthNs = std::llround((ownLength > 0 ? ownLength : info.length) * 1e9);
        if (info.frameRate > 0)
            s.frameDurationNs = std::llround(1e9 / info.frameRate);
        publish(info);
        decodeLoop(s);
    } catch (const MediaError& e) {
        if (!stopping_)
            fail(e.what());
    } catch (const std::bad_alloc&) {
        fail("out of memory while decoding the video");
    }
}

void VideoDecoder::decodeLoop(Streams& s) {
    AVFormatContext* container = s.input->context();
    while (waitForWork(s)) {
        s.input->armTimeout();
        const int read = av_read_frame(container, s.packet.get());
        if (read == AVERROR_EOF) {
            endOfFile(s);
            continue;
        }
        if (read < 0) {
            if (stopping_)
                return;
            throw MediaError("cannot read the video: " + s.input->describe(read));
        }
        dispatch(s, s.packet.get());
        av_packet_unref(s.packet.get());
    }
}

bool VideoDecoder::waitForWork(Streams& s) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        return stopping_ || seekPending_ || (!endOfStream_ && frames_.size() < capacity());
    });
    if (stopping_)
        return false;
    if (seekPending_) {
        seekPending_ = false;
        s.generation = generation_;
        const std::int64_t target = seekTarget_;
        lock.unlock();
        seekTo(s, target);
    }
    return !stopping_;
}

void VideoDecoder::seekTo(Streams& s, std::int64_t timeNs) {
    s.seekBackNs = kFirstSeekBackNs;
    seekFrom(s, timeNs, timeNs);
}

// Reads from `fromNs` on, skipping the pictures before `targetNs`.
void VideoDecoder::seekFrom(Streams& s, std::int64_t fromNs, std::int64_t targetNs) {
    const std::int64_t timestamp =
        s.videoStart + av_rescale_q(fromNs, kNanoseconds, s.videoTimeBase);
    s.input->armTimeout();
    const int sought =
        av_seek_frame(s.input->context(), s.video->streamIndex(), timestamp, AVSEEK_FLAG_BACKWARD);
    if (sought < 0 && !stopping_)
        throw MediaError("cannot seek in the video: " + s.input->describe(sought));
    s.video->flush();
    if (s.audio) {
        s.audio->flush();
        s.resampler->reset();
    }
    s.seekFromNs = fromNs;
    s.skipBeforeNs = targetNs;
    s.lastTimeNs = -1;
    s.fromStart = fromNs == 0;
    s.picturesFromStart = 0;
    s.pictureThisPass = false;
    s.skipped.reset();
}

void VideoDecoder::dispatch(Streams& s, const AVPacket* packet) {
    if (packet->stream_index == s.video->streamIndex())
        s.video->decode(packet, [&](const AVFrame& frame) { onPicture(s, frame); });
    else if (s.audio && packet->stream_index == s.audio->streamIndex())
        s.audio->decode(packet, [&](const AVFrame& frame) { onSound(s, frame); });
}

void VideoDecoder::onPicture(Streams& s, const AVFrame& frame) {
    // A stream may change its size midway: every picture is held to the limits.
    checkPictureSize(frame.width, frame.height);
    ++s.picturesFromStart;
    std::int64_t timeNs;
    if (frame.best_effort_timestamp == AV_NOPTS_VALUE)
        timeNs = s.lastTimeNs < 0 ? 0 : s.lastTimeNs + s.frameDurationNs;
    else
        timeNs =
            av_rescale_q(frame.best_effort_timestamp - s.videoStart, s.videoTimeBase, kNanoseconds);
    std::unique_ptr<AVFrame, FrameFree> picture(av_frame_clone(&frame));
    if (!picture)
        throw MediaError("out of memory");
    // The latest picture before a seek target is kept: it stands for the target when the file
    // ends before any later one.
    if (timeNs + s.frameDurationNs <= s.skipBeforeNs + kSeekToleranceNs && s.skipBeforeNs > 0) {
        s.skipped = std::move(picture);
        s.skippedTimeNs = timeNs;
        return;
    }
    queuePicture(s, std::move(picture), timeNs);
}

void VideoDecoder::queuePicture(Streams& s, std::unique_ptr<AVFrame, FrameFree> picture,
                                std::int64_t timeNs) {
    s.lastTimeNs = timeNs;
    s.anyPicture = true;
    s.pictureThisPass = true;

    RawPicture raw;
    raw.frame = std::move(picture);
    raw.stamp.timeNs = timeNs;
    raw.stamp.index = s.frameRate > 0
                          ? std::max<std::int64_t>(0, std::llround(timeNs * 1e-9 * s.frameRate))
                          : s.counter++;
    raw.generation = s.generation;

    // Two pictures waiting are enough to keep the converter busy.
    constexpr std::size_t kWaitingPictures = 2;
    std::unique_lock lock(mutex_);
    const auto stale = [&] { return stopping_ || seekPending_ || s.generation != generation_; };
    changed_.wait(lock, [&] { return stale() || raw_.size() < kWaitingPictures; });
    if (stale())
        return;
    raw_.push_back(std::move(raw));
    lock.unlock();
    changed_.notify_all();
}

void VideoDecoder::convertLoop() {
    // The conversion gets as many threads as the decoder, so that it keeps up with it.
    RgbaConverter converter(std::max(options_.decoderThreads, 1));
    try {
        while (convertOne(converter)) {
        }
    } catch (const MediaError& e) {
        fail(e.what());
    } catch (const std::bad_alloc&) {
        fail("out of memory while converting the video");
    }
}

// Converts the next waiting picture into the queue; false once the decoder stops.
bool VideoDecoder::convertOne(RgbaConverter& converter) {
    RawPicture raw;
    VideoFrame out;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !raw_.empty(); });
        if (stopping_)
            return false;
        raw = std::move(raw_.front());
        raw_.pop_front();
        converting_ = true;
        if (!spare_.empty()) {
            out.rgba = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    changed_.notify_all();
    out.stamp = raw.stamp;
    out.width = raw.frame->width;
    out.height = raw.frame->height;
    try {
        converter.convert(*raw.frame, out.rgba);
    } catch (...) {
        std::lock_guard lock(mutex_);
        converting_ = false;
        throw;
    }
    raw.frame.reset();

    std::unique_lock lock(mutex_);
    const auto stale = [&] { return stopping_ || seekPending_ || raw.generation != generation_; };
    changed_.wait(lock, [&] { return stale() || frames_.size() < capacity(); });
    converting_ = false;
    if (stopping_)
        return false;
    if (!stale())
        frames_.push_back(std::move(out));
    lock.unlock();
    changed_.notify_all();
    progressed();
    return true;
}

void VideoDecoder::onSound(Streams& s, const AVFrame& frame) {
    if (s.skipBeforeNs > 0 && frame.best_effort_timestamp != AV_NOPTS_VALUE) {
        const std::int64_t timeNs =
            av_rescale_q(frame.best_effort_timestamp - s.audioStart, s.audioTimeBase, kNanoseconds);
        if (timeNs + kSeekToleranceNs < s.skipBeforeNs)
            return;
    }
    s.pcm.clear();
    s.resampler->convert(frame, s.pcm);
    options_.audio->push(s.pcm, s.generation);
}

void VideoDecoder::endOfFile(Streams& s) {
    s.video->decode(nullptr, [&](const AVFrame& frame) { onPicture(s, frame); });
    if (s.audio) {
        s.audio->decode(nullptr, [&](const AVFrame& frame) { onSound(s, frame); });
        s.pcm.clear();
        s.resampler->drain(s.pcm);
        options_.audio->push(s.pcm, s.generation);
    }
    if (!s.pictureThisPass && s.skipBeforeNs > 0) {
        // A seek near the end may land after the last picture that can be decoded (an MPEG-TS
        // seeks to any packet, not to a key frame): the picture before the target stands for
        // it, or the read starts again further back.
        if (s.skipped) {
            queuePicture(s, std::move(s.skipped), s.skippedTimeNs);
        } else if (s.seekFromNs > 0) {
            const std::int64_t from = std::max<std::int64_t>(0, s.seekFromNs - s.seekBackNs);
            s.seekBackNs *= 2;
            seekFrom(s, from, s.skipBeforeNs);
            return;
        }
    }
    if (!s.anyPicture)
        throw MediaError("not a video: no picture could be decoded");
    // A file cut short (an interrupted download, a truncated upload) ends well before the length
    // its header announces; what is there still plays, once the user is told.
    if (s.pictureThisPass && s.lengthNs > 0 && s.lastTimeNs + 3 * s.frameDurationNs < s.lengthNs &&
        !s.toldEndsEarly) {
        s.toldEndsEarly = true;
        log::warning("the video ends early: its pictures end at " +
                     std::to_string(s.lastTimeNs / 1000000) + " ms of " +
                     std::to_string(s.lengthNs / 1000000) + " ms");
    }
    // Some containers (AVI) take their length from the data that is there; their header still
    // counts every picture.
    if (s.fromStart && s.declaredFrames > 0 && s.picturesFromStart + 3 < s.declaredFrames &&
        !s.toldEndsEarly) {
        s.toldEndsEarly = true;
        log::warning("the video ends early: " + std::to_string(s.picturesFromStart) + " of the " +
                     std::to_string(s.declaredFrames) + " pictures its header announces");
    }
    {
        std::lock_guard lock(mutex_);
        if (!seekPending_ && s.generation == generation_)
            endOfStream_ = true;
    }
    changed_.notify_all();
    progressed();
}

void VideoDecoder::publish(const VideoStreamInfo& info) {
    {
        std::lock_guard lock(mutex_);
        info_ = info;
        frameBytes_ =
            static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height) * 4;
        state_ = State::Ready;
    }
    changed_.notify_all();
    progressed();
}

void VideoDecoder::fail(const std::string& message) {
    {
        std::lock_guard lock(mutex_);
        state_ = State::Failed;
        error_ = message;
        frames_.clear();
        raw_.clear();
    }
    changed_.notify_all();
    progressed();
}

void VideoDecoder::progressed() const {
    if (options_.onProgress)
        options_.onProgress();
}

}  // namespace korvel
