#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/ffmpeg/media_source.h"

struct AVFormatContext;
struct AVIOContext;

namespace korvel {

// An opened container with its stream information read: FFmpeg's demuxer over an address
// (allowed protocols and formats only, network timeout) or over bytes in memory. The
// constructors throw MediaError.
class FfmpegInput {
  public:
    // `cancel`, when given, aborts a blocking read as soon as it turns true.
    explicit FfmpegInput(const MediaSource& source, const std::atomic<bool>* cancel = nullptr);
    // `bytes` must outlive the input.
    explicit FfmpegInput(std::span<const std::uint8_t> bytes);
    ~FfmpegInput();
    FfmpegInput(const FfmpegInput&) = delete;
    FfmpegInput& operator=(const FfmpegInput&) = delete;

    AVFormatContext* context() const { return context_; }
    // The width and height of a picture stream as the container's header gives them, before
    // any picture is decoded (0 x 0 when it gives none).
    std::pair<int, int> headerPictureSize(int stream) const;

    // Starts the timeout over; called before every blocking read.
    void armTimeout();
    // Message for a failed read: the timeout when it was the cause, else FFmpeg's text.
    std::string describe(int code) const;

  private:
    void open(const std::string& target, const char* protocols);
    void release();
    static int interrupt(void* opaque);
    static int readMemory(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seekMemory(void* opaque, std::int64_t offset, int whence);

    AVFormatContext* context_ = nullptr;
    AVIOContext* io_ = nullptr;
    std::span<const std::uint8_t> memory_;
    std::int64_t memoryPosition_ = 0;
    const std::atomic<bool>* cancel_ = nullptr;
    std::chrono::steady_clock::duration timeout_{};
    std::chrono::steady_clock::time_point deadline_{};
    // Set by the first read the timeout cut short; the input stays broken from then on.
    bool timedOut_ = false;
    std::vector<std::pair<int, int>> headerSizes_;
};

}  // namespace korvel
