// Feeds arbitrary bytes to the video and sound decoding that downloaded media goes through: the
// video decoder demuxes, decodes and converts every picture of the file, the sound decoder the
// whole sound. Either fails with an error or gives pictures and sound of consistent sizes within
// the limits, and never hangs.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <string>

#include "platform/ffmpeg/sound_file_decoder.h"
#include "platform/ffmpeg/video_decoder.h"
#include "platform/ffmpeg/video_limits.h"

namespace {

namespace fs = std::filesystem;

void check(bool condition) {
    if (!condition)
        std::abort();
}

const fs::path& folder() {
    static const fs::path made = [] {
        std::string name = (fs::temp_directory_path() / "korvel-media-fuzz-XXXXXX").string();
        check(::mkdtemp(name.data()) != nullptr);
        return fs::path(name);
    }();
    return made;
}

// Every picture of the file, each waited for on the decoder's report with a long bound.
void decodeVideo(const fs::path& file) {
    std::mutex mutex;
    std::condition_variable reported;
    int reports = 0;
    korvel::VideoDecoderOptions options;
    options.source.url = file.string();
    options.source.allowLocalFile = true;
    options.decoderThreads = 1;
    options.onProgress = [&] {
        {
            std::lock_guard lock(mutex);
            ++reports;
        }
        reported.notify_all();
    };
    korvel::VideoDecoder decoder(std::move(options));
    constexpr int kMostPictures = 200;
    int pictures = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pictures < kMostPictures) {
        std::unique_lock lock(mutex);
        const int seen = reports;
        lock.unlock();
        const auto state = decoder.state();
        if (state == korvel::VideoDecoder::State::Failed) {
            check(!decoder.error().empty());
            return;
        }
        if (auto frame = decoder.pop()) {
            const korvel::VideoStreamInfo info = decoder.info();
            check(info.width > 0 && info.height > 0);
            check(frame->width > 0 && frame->width <= korvel::kMaxVideoSide);
            check(frame->height > 0 && frame->height <= korvel::kMaxVideoSide);
            check(frame->rgba.size() == static_cast<std::size_t>(frame->width) * frame->height * 4);
            check(frame->stamp.index >= 0);
            ++pictures;
            continue;
        }
        if (state == korvel::VideoDecoder::State::Ready && decoder.finished())
            return;
        lock.lock();
        // A decoder that neither reports nor ends within the bound has hung.
        check(reported.wait_until(lock, deadline, [&] { return reports != seen; }));
    }
}

void decodeSound(std::span<const std::uint8_t> bytes) {
    const korvel::SoundFileDecoder decoder({}, 30.0);
    const korvel::DecodedAudio audio = decoder.decode(bytes);
    if (!audio.ok()) {
        check(audio.pcm.samples.empty());
        return;
    }
    const auto channels = static_cast<std::size_t>(audio.pcm.format.channels);
    check(!audio.pcm.samples.empty() && audio.pcm.samples.size() % channels == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path file = folder() / "media";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    decodeVideo(file);
    decodeSound({data, size});
    fs::remove(file);
    return 0;
}
