#pragma once

#include <cstdint>
#include <random>

namespace korvel {

// Seeded pseudo-random source; the app seeds it from its command line, tests fix the seed.
class Random {
  public:
    explicit Random(std::uint64_t seed = 1) : engine_(seed) {}
    void seed(std::uint64_t s) { engine_.seed(s); }

    // Uniform in [0, 1].
    float value() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine_); }
    // Uniform in [min, max] (floats).
    float range(float min, float max) {
        if (max < min)
            std::swap(min, max);
        return min + (max - min) * value();
    }
    // Uniform in [min, max) (integers); min when the range is empty.
    int range(int min, int max) {
        if (max <= min)
            return min;
        return std::uniform_int_distribution<int>(min, max - 1)(engine_);
    }
    std::uint64_t next() { return engine_(); }

  private:
    std::mt19937_64 engine_;
};

}  // namespace korvel
