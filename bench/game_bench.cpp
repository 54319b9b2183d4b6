// One frame of a scratch stroke on a 1024 x 1024 cover with the shipped brush (radius 70): the
// disc stamped, the texture marked for upload and the uncovered share read. The baseline, run
// alongside, copies the cover's 4 MiB pixel buffer once; the goal is a stroke frame within twice
// that copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/render/texture2d.h"
#include "game/scratch_cover.h"

namespace korvel {
namespace {

constexpr int kSide = 1024;
constexpr int kRadius = 70;

std::shared_ptr<Texture2D> opaqueCover() {
    auto texture = std::make_shared<Texture2D>(kSide, kSide);
    texture->fill(Color::white());
    return texture;
}

void BM_StrokeFrame(benchmark::State& state) {
    auto texture = opaqueCover();
    ScratchCover cover(texture);
    int step = 0;
    for (auto _ : state) {
        // A finger sweeping rows across the card, some 9 pixels a frame.
        const int x = (step * 9) % kSide;
        const int y = ((step * 9) / kSide * 60 + 40) % kSide;
        ++step;
        cover.pinceau(x, y, Color::clear(), kRadius);
        texture->apply();
        benchmark::DoNotOptimize(cover.uncoveredFraction());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StrokeFrame);

void BM_CopyCoverBuffer(benchmark::State& state) {
    auto texture = opaqueCover();
    std::vector<std::uint8_t> copy(texture->rawData().size());
    for (auto _ : state) {
        std::memcpy(copy.data(), texture->rawData().data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyCoverBuffer);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
