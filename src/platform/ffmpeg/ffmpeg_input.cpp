/*
 * Opens a media container through FFmpeg, from an address or from bytes in memory, and reads its
 * stream information before the constructor returns. Both constructors end in open(), which limits
 * the protocols and formats FFmpeg may use. For memory, io_ is created first, and its presence
 * makes open() and interrupt() leave out the network options and the deadline. FFmpeg calls back
 * into interrupt(), readMemory() and seekMemory() with this object's address, so the object must
 * stay in place while the context lives.
 */
#include "platform/ffmpeg/ffmpeg_input.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/ffmpeg/ffmpeg_log.h"
#include "platform/ffmpeg/media_error.h"
#include "platform/ffmpeg/video_limits.h"

namespace korvel {
namespace {

constexpr int kIoBufferSize = 64 * 1024;
// Protocols a content address may use, also for anything the demuxer opens by itself.
constexpr const char* kNetworkProtocols = "http,https,tcp,tls";
constexpr const char* kLocalProtocols = "file";
// Matches no protocol: in-memory data never opens anything.
constexpr const char* kNoProtocol = "none";
// Demuxers of the video and sound containers korvel plays. Playlists, concatenation lists and
// image sequences, which open further addresses or files, are not among them.
constexpr const char* kFormats =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,flv,mp3,aac,wav,ogg,flac";

// Only `text` is lowered, so `prefix` must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

bool isNetworkAddress(std::string_view url) {
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

}  // namespace

FfmpegInput::FfmpegInput(const MediaSource& source, const std::atomic<bool>* cancel)
    : cancel_(cancel), timeout_(source.timeout) {
    if (isNetworkAddress(source.url)) {
        open(source.url, kNetworkProtocols);
        return;
    }
    if (!source.allowLocalFile)
        throw MediaError("refused media address \"" + source.url +
                         "\": only http and https addresses are played");
    std::string path = source.url;
    if (startsWithNoCase(path, "file:"))
        path.erase(0, 5);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw MediaError("no media file at \"" + path + "\"");
    // "/a/b.mp4" and "file:/a/b.mp4" both arrive as "file:/a/b.mp4"; the explicit prefix keeps
    // FFmpeg from taking a colon in the path for the end of a protocol name.
    open("file:" + path, kLocalProtocols);
}

FfmpegInput::FfmpegInput(std::span<const std::uint8_t> bytes) : memory_(bytes) {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer)
        throw MediaError("out of memory");
    io_ = avio_alloc_context(buffer, kIoBufferSize, 0, this, &FfmpegInput::readMemory, nullptr,
                             &FfmpegInput::seekMemory);
    if (!io_) {
        // No context took the buffer over, so it has to be freed by itself.
        av_free(buffer);
        throw MediaError("out of memory");
    }
    try {
        open("", kNoProtocol);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so io_ and its buffer are
        // freed here.
        release();
        throw;
    }
}

FfmpegInput::~FfmpegInput() {
    release();
}

void FfmpegInput::release() {
    // The demuxer goes first because it may still use io_; closing it leaves an io_ supplied from
    // outside alone. The buffer is freed through io_->buffer, since FFmpeg may have replaced the
    // one first allocated, and avio_context_free does not free it.
    if (context_)
        avformat_close_input(&context_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

void FfmpegInput::open(const std::string& target, const char* protocols) {
    routeFfmpegLog();
    context_ = avformat_alloc_context();
    if (!context_)
        throw MediaError("out of memory");
    context_->interrupt_callback.callback = &FfmpegInput::interrupt;
    context_->interrupt_callback.opaque = this;
    if (io_)
        context_->pb = io_;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", protocols, 0);
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    if (!io_) {
        // Both options below count in microseconds: 10 seconds are passed as 10000000.
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout_).count();
        av_dict_set_int(&options, "rw_timeout", us, 0);
        av_dict_set_int(&options, "timeout", us, 0);
        av_dict_set(&options, "tls_verify", "1", 0);
        av_dict_set(&options, "user_agent", "korvel", 0);
    }
    armTimeout();
    const int opened =
        avformat_open_input(&context_, io_ ? nullptr : target.c_str(), nullptr, &options);
    // The dictionary now holds the options nobody consumed and must be freed on success and
    // failure alike.
    av_dict_free(&options);
    if (opened < 0) {
        // avformat_open_input frees the context on failure.
        context_ = nullptr;
        if (opened == AVERROR(EINVAL) || opened == AVERROR_INVALIDDATA)
            throw MediaError("not a playable media file (" + describe(opened) + ")");
        throw MediaError("cannot open media: " + describe(opened));
    }
    armTimeout();
    // Noted before avformat_find_stream_info, which may overwrite these sizes with those of the
    // decoded picture.
    for (unsigned i = 0; i < context_->nb_streams; ++i) {
        const AVCodecParameters* p = context_->streams[i]->codecpar;
        headerSizes_.emplace_back(p->width, p->height);
    }
    // Finding the streams decodes a first picture: the decoders refuse oversized ones.
    std::vector<AVDictionary*> codecOptions(context_->nb_streams, nullptr);
    for (AVDictionary*& o : codecOptions)
        av_dict_set_int(&o, "max_pixels", kMaxVideoFramePixels, 0);
    const int found =
        avformat_find_stream_info(context_, codecOptions.empty() ? nullptr : codecOptions.data());
    for (AVDictionary*& o : codecOptions)
        av_dict_free(&o);
    // Closing also sets context_ to null, so nothing closes it a second time.
    if (found < 0) {
        avformat_close_input(&context_);
        throw MediaError("cannot read media streams: " + describe(found));
    }
}

std::pair<int, int> FfmpegInput::headerPictureSize(int stream) const {
    // Streams the demuxer adds while probing have no entry and give 0 x 0.
    if (stream < 0 || static_cast<std::size_t>(stream) >= headerSizes_.size())
        return {0, 0};
    return headerSizes_[static_cast<std::size_t>(stream)];
}

void FfmpegInput::armTimeout() {
    deadline_ = std::chrono::steady_clock::now() + timeout_;
}

std::string FfmpegInput::describe(int code) const {
    // Checked first, since a read that was cut short returns only FFmpeg's generic exit code.
    if (timedOut_) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout_).count();
        return "timed out after " + std::to_string(ms) + " ms";
    }
    return ffmpegErrorText(code);
}

// FFmpeg polls this during blocking operations and aborts them on a nonzero result. The deadline
// is skipped for memory, where reads do not wait. A cancel leaves timedOut_ unset, so describe()
// then gives FFmpeg's text.
int FfmpegInput::interrupt(void* opaque) {
    auto* self = static_cast<FfmpegInput*>(opaque);
    if (self->cancel_ && self->cancel_->load())
        return 1;
    if (self->io_ == nullptr && std::chrono::steady_clock::now() > self->deadline_) {
        self->timedOut_ = true;
        return 1;
    }
    return 0;
}

int FfmpegInput::readMemory(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<FfmpegInput*>(opaque);
    const auto total = static_cast<std::int64_t>(self->memory_.size());
    // Gives at most what is left: with 100 bytes, position 90 and a request for 64, it returns 10,
    // and the next call reports the end of the file.
    const std::int64_t n = std::min<std::int64_t>(size, total - self->memoryPosition_);
    if (n <= 0)
        return AVERROR_EOF;
    std::memcpy(buffer, self->memory_.data() + self->memoryPosition_, static_cast<std::size_t>(n));
    self->memoryPosition_ += n;
    return static_cast<int>(n);
}

std::int64_t FfmpegInput::seekMemory(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<FfmpegInput*>(opaque);
    const auto total = static_cast<std::int64_t>(self->memory_.size());
    // AVSEEK_SIZE asks for the total length without moving; AVSEEK_FORCE is only a hint and is
    // masked off before the origin is compared.
    if (whence & AVSEEK_SIZE)
        return total;
    std::int64_t position = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            position = offset;
            break;
        case SEEK_CUR:
            position = self->memoryPosition_ + offset;
            break;
        case SEEK_END:
            position = total + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    // The end itself is a valid position, from which the next read reports the end of the file. A
    // refused seek leaves the position unchanged.
    if (position < 0 || position > total)
        return AVERROR(EINVAL);
    self->memoryPosition_ = position;
    return position;
}

}  // namespace korvel
