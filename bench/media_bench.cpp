// Media backends against the bare libraries, in the same run:
// - decode to texture: a 1280x720 H.264 file through FfmpegMediaBackend's stream into a
//   Texture2D, against a bare libav decode loop of the same file (goal: at least 0.8x its rate);
// - model import: a model read with AssimpModelReader and built into engine nodes, against a
//   bare Assimp import of the same file (goal: at most 1.3x its time).
// Each iteration times both, so the ratio counters compare runs under the same load.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/texture.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/main_thread_queue.h"
#include "engine/core/world.h"
#include "engine/render/texture2d.h"
#include "platform/assimp/assimp_model_reader.h"
#include "platform/assimp/model_format.h"
#include "platform/assimp/model_node_builder.h"
#include "platform/ffmpeg/ffmpeg_media_backend.h"
#include "platform/files.h"
#include "platform/stb/stb_image_codec.h"

extern char** environ;

namespace korvel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDecoderThreads = 2;
constexpr unsigned kImportSteps = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                  aiProcess_GenSmoothNormals | aiProcess_LimitBoneWeights |
                                  aiProcess_ValidateDataStructure | aiProcess_SortByPType;

bool run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

fs::path benchFolder() {
    const fs::path folder = fs::temp_directory_path() / "korvel-media-bench";
    fs::create_directories(folder);
    return folder;
}

// Three seconds of 1280x720 at 30 fps (90 frames), made once.
const fs::path& hdVideo() {
    static const fs::path file = [] {
        const fs::path path = benchFolder() / "hd.mp4";
        if (!fs::exists(path))
            run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                 "-i", "testsrc2=size=1280x720:rate=30:duration=3", "-c:v", "libx264", "-pix_fmt",
                 "yuv420p", "-movflags", "+faststart", path.string()});
        return path;
    }();
    return file;
}

// The sample content's model when the build made it, else a model converted here by assimp.
const fs::path& sampleModel() {
    static const fs::path file = [] {
        if (const char* build = std::getenv("KORVEL_BUILD_DIR")) {
            const fs::path sample = fs::path(build) / "sample-content/media/models/totem.fbx";
            if (fs::exists(sample))
                return sample;
        }
        const fs::path obj = benchFolder() / "sphere.obj";
        const fs::path fbx = benchFolder() / "sphere.fbx";
        if (!fs::exists(fbx)) {
            std::string text;
            constexpr int kRings = 48;
            for (int r = 0; r <= kRings; ++r)
                for (int s = 0; s <= kRings; ++s)
                    text += "v " + std::to_string(r * 0.1) + " " + std::to_string(s * 0.1) + " " +
                            std::to_string((r * s) % 7 * 0.05) + "\n";
            for (int r = 0; r < kRings; ++r)
                for (int s = 0; s < kRings; ++s) {
                    const int a = r * (kRings + 1) + s + 1;
                    const int b = a + kRings + 1;
                    text += "f " + std::to_string(a) + " " + std::to_string(b) + " " +
                            std::to_string(b + 1) + " " + std::to_string(a + 1) + "\n";
                }
            FILE* out = std::fopen(obj.c_str(), "w");
            std::fputs(text.c_str(), out);
            std::fclose(out);
            run({"assimp", "export", obj.string(), fbx.string(), "-ffbxa"});
        }
        return fbx;
    }();
    return file;
}

// Decodes every picture of the file with libavcodec alone; returns the count.
int bareDecode(const fs::path& file) {
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, file.c_str(), nullptr, nullptr) < 0)
        return 0;
    avformat_find_stream_info(container, nullptr);
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, container->streams[index]->codecpar);
    context->thread_count = kDecoderThreads;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int frames = 0;
    const auto receive = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            ++frames;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(container, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(context, packet);
            receive();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&container);
    return frames;
}

// Plays the file through the backend's stream into a texture as fast as frames come; returns
// the count.
int decodeToTexture(const fs::path& file) {
    MainThreadQueue queue;
    FfmpegBackendOptions options;
    options.decoderThreads = kDecoderThreads;
    FfmpegMediaBackend backend(queue, nullptr, options);
    backend.allowLocalFile(file);
    std::unique_ptr<VideoStream> stream;
    backend.prepare(file.string(),
                    [&](std::unique_ptr<VideoStream> s, std::string) { stream = std::move(s); });
    while (!stream && queue.waitForPending(std::chrono::seconds(10)))
        queue.drain();
    if (!stream)
        return 0;
    Texture2D texture;
    int frames = 0;
    for (std::int64_t i = 0; i < stream->info().frameCount;) {
        const FrameRead read = stream->readFrame(i, texture);
        if (read == FrameRead::End)
            break;
        if (read == FrameRead::Pending) {
            queue.waitForPending(std::chrono::milliseconds(100));
            queue.drain();
            continue;
        }
        texture.apply();
        benchmark::DoNotOptimize(texture.rawData().data());
        ++frames;
        ++i;
    }
    return frames;
}

void BM_DecodeToTextureAgainstBareLibav(benchmark::State& state) {
    const fs::path& file = hdVideo();
    double ours = 0.0;
    double bare = 0.0;
    int frames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int bareFrames = bareDecode(file);
        const auto t1 = Clock::now();
        frames = decodeToTexture(file);
        const auto t2 = Clock::now();
        if (frames == 0 || bareFrames == 0) {
            state.SkipWithError("the HD video could not be made or decoded");
            return;
        }
        bare += std::chrono::duration<double>(t1 - t0).count() / bareFrames;
        ours += std::chrono::duration<double>(t2 - t1).count() / frames;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frames"] = frames;
    state.counters["fps"] = n / ours;
    state.counters["bare_fps"] = n / bare;
    // Goal: at least 0.8.
    state.counters["fps_ratio"] = bare / ours;
}
BENCHMARK(BM_DecodeToTextureAgainstBareLibav)->UseManualTime()->Unit(benchmark::kMillisecond);

// Assimp 5.2 crashes on the over-padded embedded files of the text FBX it writes (the sample's
// texture); the bare import reads the file with that padding trimmed, as the backend does.
const aiScene* bareImport(const fs::path& file) {
    auto bytes = readFileBytes(file);
    if (!bytes || !repairFbxTextContent(*bytes))
        return nullptr;
    return aiImportFileFromMemory(reinterpret_cast<const char*>(bytes->data()),
                                  static_cast<unsigned>(bytes->size()), kImportSteps,
                                  file.extension().string().substr(1).c_str());
}

void BM_ModelImportAgainstBareAiImportFile(benchmark::State& state) {
    const fs::path& file = sampleModel();
    StbImageCodec codec;
    AssimpModelReader reader(codec);
    World world;
    double ours = 0.0;
    double bare = 0.0;
    double pictures = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const aiScene* scene = bareImport(file);
        const auto t1 = Clock::now();
        const ModelReadResult result = reader.read(file);
        if (!scene || !result.ok()) {
            aiReleaseImport(scene);
            state.SkipWithError(("the model could not be imported: " + result.error).c_str());
            return;
        }
        Node& root = buildModelNodes(world, *result.model, "model", {});
        const auto t2 = Clock::now();
        // The engine needs the pixels; the bare import leaves embedded pictures compressed.
        for (unsigned i = 0; i < scene->mNumTextures; ++i) {
            const aiTexture& texture = *scene->mTextures[i];
            if (texture.mHeight == 0)
                benchmark::DoNotOptimize(codec.decode(
                    {reinterpret_cast<const std::uint8_t*>(texture.pcData), texture.mWidth}));
        }
        const auto t3 = Clock::now();
        aiReleaseImport(scene);
        world.destroyImmediate(root);
        bare += std::chrono::duration<double>(t1 - t0).count();
        ours += std::chrono::duration<double>(t2 - t1).count();
        pictures += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare / n * 1e3;
    state.counters["picture_decode_ms"] = pictures / n * 1e3;
    // Goal: at most 1.3.
    state.counters["time_ratio"] = ours / bare;
    // The same without decoding the embedded pictures, which the bare import does not do.
    state.counters["time_ratio_without_pictures"] = (ours - pictures) / bare;
}
BENCHMARK(BM_ModelImportAgainstBareAiImportFile)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
