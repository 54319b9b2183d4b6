/*
 * Makes poster images from seeds, extracts their recognition features and loads them into a target
 * store. Features are looked up in an on-disk cache first; on a miss the poster is drawn,
 * converted to gray, extracted and saved for the next run. Bulk filling does this work on several
 * threads, each writing to its own slot, and adds the targets to the store one after another once
 * all threads have been joined.
 */
#include "target_set.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "platform/vision/feature_cache.h"
#include "platform/vision/gray_conversion.h"
#include "platform/vision/procedural_texture.h"

namespace korvel::server::testing {
namespace {

constexpr int kPixelsWide = 640;
constexpr int kPixelsHigh = 480;
// Part of each cache key. The key holds no pixels, so after a change to the drawing or the
// extraction this tag must change too, or old features would still be loaded.
constexpr std::string_view kCacheTag = "target-set-v3";

// Draws in floating point with values around zero and scales to bytes at the end. All randomness
// comes from one generator, so adding, removing or moving a draw changes everything drawn after
// it.
CameraImage photoLike(std::uint64_t seed) {
    cv::RNG rng(seed * 0x9e3779b97f4a7c15ull + 1);
    cv::Mat rgb(kPixelsHigh, kPixelsWide, CV_32FC3, cv::Scalar::all(0));
    // Many scales of smooth noise, the finer ones weaker, as in photographs.
    double amplitude = 1.0;
    // The noise grids grow from 4 x 3 to 256 x 192, keeping the 4:3 shape of the image. The weight
    // falls from 1 to about 0.14 (0.72 to the sixth power).
    for (int octave = 0; octave < 7; ++octave) {
        const int w = 4 << octave;
        const int h = 3 << octave;
        cv::Mat noise(h, w, CV_32FC3);
        rng.fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(-1), cv::Scalar::all(1));
        cv::Mat large;
        cv::resize(noise, large, rgb.size(), 0, 0, cv::INTER_CUBIC);
        rgb += large * amplitude;
        amplitude *= 0.72;
    }
    for (int blob = 0; blob < 12; ++blob) {
        const cv::Point centre(rng.uniform(0, kPixelsWide), rng.uniform(0, kPixelsHigh));
        const cv::Size axes(rng.uniform(10, 90), rng.uniform(10, 90));
        const cv::Scalar colour(rng.uniform(-1.5, 1.5), rng.uniform(-1.5, 1.5),
                                rng.uniform(-1.5, 1.5));
        cv::ellipse(rgb, centre, axes, rng.uniform(0, 180), 0, 360, colour, cv::FILLED,
                    cv::LINE_AA);
    }
    // Edges of things: the sharp outlines photographs are full of.
    for (int shape = 0; shape < 35; ++shape) {
        const cv::Scalar colour(rng.uniform(-2.0, 2.0), rng.uniform(-2.0, 2.0),
                                rng.uniform(-2.0, 2.0));
        const cv::Point a(rng.uniform(0, kPixelsWide), rng.uniform(0, kPixelsHigh));
        const cv::Point b(a.x + rng.uniform(-120, 120), a.y + rng.uniform(-120, 120));
        if (shape % 2 == 0) {
            cv::rectangle(rgb, a, b, colour, cv::FILLED, cv::LINE_AA);
        } else {
            cv::line(rgb, a, b, colour, rng.uniform(1, 6), cv::LINE_AA);
        }
    }
    cv::GaussianBlur(rgb, rgb, cv::Size(0, 0), 0.8);
    cv::Mat bytes;
    // Maps the smallest value to 0 and the largest to 255. Without it the conversion to bytes
    // would clamp all negative values to 0.
    cv::normalize(rgb, rgb, 0, 255, cv::NORM_MINMAX);
    rgb.convertTo(bytes, CV_8UC3);
    CameraImage out;
    out.format = CameraPixelFormat::RGB888;
    out.width = kPixelsWide;
    out.height = kPixelsHigh;
    out.stride = kPixelsWide * 3;
    // A newly allocated matrix has no gaps between its rows, so one copy of 640 * 480 * 3 =
    // 921,600 bytes takes the whole image and matches the stride.
    out.pixels.assign(bytes.data, bytes.data + bytes.total() * 3);
    return out;
}

std::uint64_t cacheKey(std::uint64_t seed) {
    const std::string text = std::to_string(seed);
    return FeatureCache::contentHash(
        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, kCacheTag);
}

}  // namespace

CameraImage TargetSet::poster(std::uint64_t seed) {
    return seed % 2 == 0 ? proceduralTexture(kPixelsWide, kPixelsHigh, seed) : photoLike(seed);
}

FeatureSet TargetSet::features(std::uint64_t seed) const {
    const FeatureCache cache(cache_);
    if (auto cached = cache.load(cacheKey(seed)))
        return std::move(*cached);
    std::string error;
    const GrayImage gray = toGray(poster(seed), 0, error);
    FeatureSet features = TargetStore::extract(gray).features;
    cache.store(cacheKey(seed), features);
    return features;
}

void TargetSet::fill(TargetStore& store, const std::string& app, std::uint64_t first, int count,
                     int threads) const {
    // Sized up front so that workers can write their own elements without a lock. The count must
    // not be negative, and at least one thread is needed to fill the slots.
    std::vector<FeatureSet> all(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // The atomic counter hands out each index once. With 3 posters and 2 threads, 0, 1 and
            // 2 are shared out, and a thread that draws 3 or more stops.
            for (int i = next++; i < count; i = next++)
                all[static_cast<std::size_t>(i)] = features(first + static_cast<std::uint64_t>(i));
        });
    }
    for (auto& w : workers)
        w.join();
    // Runs on the calling thread in seed order, so the order of insertion does not depend on which
    // worker finished first.
    for (int i = 0; i < count; ++i) {
        const std::uint64_t seed = first + static_cast<std::uint64_t>(i);
        const std::string error = store.addWithFeatures(
            {app, id(seed), "Affiche " + std::to_string(seed), "", kWidth, kHeight}, 640, 480,
            all[static_cast<std::size_t>(i)]);
        // A target that is already there is accepted, so the same range can be filled again. This
        // relies on the wording of the store's message. Any other error throws and leaves the
        // targets added so far in place.
        if (!error.empty() && error.find("already exists") == std::string::npos)
            throw std::runtime_error("target " + id(seed) + ": " + error);
    }
}

}  // namespace korvel::server::testing
