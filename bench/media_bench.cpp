// Media backends against the bare libraries, in the same run:
// - decode to texture: a 1280x720 H.264 file through FfmpegMediaBackend's stream into a
//   Texture2D, against a bare libav decode loop of the same file (goal: at least 0.8x its rate);
// - model import: the sample glTF and FBX models read with AssimpModelReader and built into
//   engine nodes, against a bare Assimp import of the same file (goal: at most 1.3x its time);
// - the worst accepted model and video (at the texture budget, at the picture size limit): peak
//   memory and time of the load, each in a process of its own, against the bare libraries'.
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/world.h"
#include "engine/render/texture2d.h"
#include "platform/assimp/assimp_model_reader.h"
#include "platform/assimp/model_format.h"
#include "platform/assimp/model_node_builder.h"
#include "platform/ffmpeg/ffmpeg_media_backend.h"
#include "platform/files.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"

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

// The sample models that `make run` generates (a glTF binary and the text FBX converted from
// it), made by the build's sample content target when missing. The benchmark stops when they
// cannot be made: timing another model would say nothing about the sample's.
fs::path sampleModel(const std::string& name) {
    const fs::path build = KORVEL_BENCH_BUILD_DIR;
    const fs::path file = build / "sample-content/media/models" / name;
    if (!fs::exists(file))
        run({"cmake", "--build", build.string(), "--target", "korvel_sample_content"});
    if (!fs::exists(file)) {
        std::fprintf(stderr, "media_bench: the sample model %s cannot be made\n", file.c_str());
        std::exit(1);
    }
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
    state.counters["fps_ratio"] = bare / ours;
}
BENCHMARK(BM_DecodeToTextureAgainstBareLibav)->UseManualTime()->Unit(benchmark::kMillisecond);

// Assimp 5.2 crashes on the over-padded embedded files of the text FBX it writes (the sample's
// texture); the bare import reads the file with that padding trimmed, as the backend does.
const aiScene* bareImport(const fs::path& file) {
    auto bytes = readFileBytes(file);
    const ModelFormat format = bytes ? sniffModelFormat(*bytes) : ModelFormat::Unknown;
    if (!bytes || (format == ModelFormat::FbxText && !repairFbxTextContent(*bytes)))
        return nullptr;
    if (format == ModelFormat::Unknown)
        return aiImportFile(file.c_str(), kImportSteps);
    return aiImportFileFromMemory(reinterpret_cast<const char*>(bytes->data()),
                                  static_cast<unsigned>(bytes->size()), kImportSteps,
                                  assimpHint(format).c_str());
}

void BM_ModelImportAgainstBareAiImportFile(benchmark::State& state, const char* name) {
    const fs::path file = sampleModel(name);
    PngJpegImageCodec codec;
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
    state.counters["time_ratio"] = ours / bare;
    // The same without decoding the embedded pictures, which the bare import does not do.
    state.counters["time_ratio_without_pictures"] = (ours - pictures) / bare;
}
BENCHMARK_CAPTURE(BM_ModelImportAgainstBareAiImportFile, sample_gltf, "totem.glb")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModelImportAgainstBareAiImportFile, sample_fbx, "totem.fbx")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Time and peak resident memory of `load` run in a child process of its own, so that each load
// is measured from the same start.
struct ChildLoad {
    double seconds = 0.0;
    double peakMb = 0.0;
    bool ok = false;
};

template <class Load>
ChildLoad inChild(Load load) {
    const auto t0 = Clock::now();
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(load() ? 0 : 1);
    int status = 0;
    rusage usage{};
    const bool waited = ::wait4(child, &status, 0, &usage) == child;
    ChildLoad out;
    out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    out.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    out.ok = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

void reportAgainst(benchmark::State& state, const ChildLoad& ours, const ChildLoad& bare) {
    state.counters["peak_mb"] = ours.peakMb;
    state.counters["bare_peak_mb"] = bare.peakMb;
    state.counters["peak_ratio"] = ours.peakMb / bare.peakMb;
    state.counters["bare_ms"] = bare.seconds * 1e3;
    state.counters["time_ratio"] = ours.seconds / bare.seconds;
}

// The largest model the default limits accept in textures: four distinct 4096 x 4096 pictures
// (the whole decoded-texture budget) on four quads of an OBJ file.
constexpr int kWorstPictures = 4;
const fs::path& worstModel() {
    static const fs::path file = [] {
        const fs::path folder = benchFolder() / "worst-model";
        fs::create_directories(folder);
        const fs::path picture = folder / "t0.png";
        if (!fs::exists(picture))
            run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                 "-i", "testsrc2=size=4096x4096", "-frames:v", "1", picture.string()});
        std::string obj = "mtllib worst.mtl\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
        std::string mtl;
        for (int i = 0; i < kWorstPictures; ++i) {
            const std::string name = "t" + std::to_string(i) + ".png";
            if (i > 0 && !fs::exists(folder / name))
                fs::copy_file(picture, folder / name);
            const std::string x = std::to_string(i);
            obj += "v " + x + " 0 0\nv " + x + ".9 0 0\nv " + x + ".9 1 0\nv " + x + " 1 0\n";
            const int v = i * 4 + 1;
            obj += "usemtl M" + x + "\nf " + std::to_string(v) + "/1 " + std::to_string(v + 1) +
                   "/2 " + std::to_string(v + 2) + "/3 " + std::to_string(v + 3) + "/4\n";
            mtl += "newmtl M" + x + "\nmap_Kd " + name + "\n";
        }
        std::FILE* out = std::fopen((folder / "worst.obj").c_str(), "w");
        std::fputs(obj.c_str(), out);
        std::fclose(out);
        out = std::fopen((folder / "worst.mtl").c_str(), "w");
        std::fputs(mtl.c_str(), out);
        std::fclose(out);
        return folder / "worst.obj";
    }();
    return file;
}

void BM_WorstAcceptedModelAgainstBareLoad(benchmark::State& state) {
    const fs::path& file = worstModel();
    for (auto _ : state) {
        const ChildLoad ours = inChild([&] {
            PngJpegImageCodec codec;
            World world;
            ModelReadResult result = AssimpModelReader(codec).read(file);
            if (!result.ok())
                return false;
            buildModelNodes(world, *result.model, "worst", {});
            return true;
        });
        // The bare load: Assimp's import and the same pictures decoded by the same codec.
        const ChildLoad bare = inChild([&] {
            PngJpegImageCodec codec;
            const aiScene* scene = aiImportFile(file.c_str(), kImportSteps);
            std::vector<DecodedImage> pictures;
            for (int i = 0; i < kWorstPictures; ++i) {
                const auto bytes =
                    readFileBytes(file.parent_path() / ("t" + std::to_string(i) + ".png"));
                if (bytes)
                    pictures.push_back(codec.decode(*bytes));
            }
            const bool ok = scene && static_cast<int>(pictures.size()) == kWorstPictures &&
                            pictures.back().ok();
            aiReleaseImport(scene);
            return ok;
        });
        if (!ours.ok || !bare.ok) {
            state.SkipWithError("the worst accepted model could not be loaded");
            return;
        }
        state.SetIterationTime(ours.seconds);
        reportAgainst(state, ours, bare);
    }
}
BENCHMARK(BM_WorstAcceptedModelAgainstBareLoad)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The largest pictures the video limits accept: 8192 x 2048 (64 MB in RGBA), ten of them.
const fs::path& worstVideo() {
    static const fs::path file = [] {
        const fs::path path = benchFolder() / "worst.mp4";
        if (!fs::exists(path))
            run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                 "-i", "testsrc2=size=8192x2048:rate=10:duration=1", "-c:v", "libx264", "-preset",
                 "ultrafast", "-pix_fmt", "yuv420p", "-movflags", "+faststart", path.string()});
        return path;
    }();
    return file;
}

void BM_WorstAcceptedVideoAgainstBareLibav(benchmark::State& state) {
    const fs::path& file = worstVideo();
    for (auto _ : state) {
        const ChildLoad ours = inChild([&] { return decodeToTexture(file) == 10; });
        const ChildLoad bare = inChild([&] { return bareDecode(file) == 10; });
        if (!ours.ok || !bare.ok) {
            state.SkipWithError("the worst accepted video could not be decoded");
            return;
        }
        state.SetIterationTime(ours.seconds);
        reportAgainst(state, ours, bare);
    }
}
BENCHMARK(BM_WorstAcceptedVideoAgainstBareLibav)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    using korvel::bench::Goal;
    const std::string import = "BM_ModelImportAgainstBareAiImportFile/";
    return korvel::bench::runWithGoals(
        argc, argv,
        {{.label = "HD video decoded to a texture, frame rate vs bare libav",
          .limit = 0.8,
          .bound = Goal::Bound::atLeast,
          .counter = "fps_ratio"},
         {.label = "glTF model import vs bare Assimp",
          .limit = 1.3,
          .counter = "time_ratio",
          .benchmark = import + "sample_gltf"},
         {.label = "FBX model import vs bare Assimp",
          .limit = 1.3,
          .counter = "time_ratio",
          .benchmark = import + "sample_fbx"}});
}
