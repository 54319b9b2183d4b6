/*
 * Feeds numbered samples to a small stereo stream and checks which come back, so a lost, repeated
 * or reordered sample shows as a gap in the count. Both helpers make the numbers easy to compare:
 * one generates a run, the other drains the stream.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/audio/pcm_stream.h"

namespace korvel::testing {
namespace {

// Ten stereo frames a second for one second: room for 20 samples.
PcmStream smallStream() {
    return PcmStream(PcmFormat{10, 2}, 1.0);
}

std::vector<float> counting(float from, std::size_t count) {
    std::vector<float> out(count);
    std::iota(out.begin(), out.end(), from);
    return out;
}

std::vector<float> readAll(PcmStream& stream) {
    // 64 is more than the 20 samples a small stream holds, so a single read empties it.
    std::vector<float> out(64);
    out.resize(stream.read(out));
    return out;
}

TEST(PcmStream, SamplesComeOutInOrderAcrossTheRingsEnd) {
    PcmStream stream = smallStream();
    stream.push(counting(0, 12), 0);
    std::vector<float> first(8);
    ASSERT_EQ(stream.read(first), 8u);
    EXPECT_EQ(first, counting(0, 8));
    stream.push(counting(12, 12), 0);  // wraps past the ring's end
    EXPECT_EQ(readAll(stream), counting(8, 16));
    EXPECT_TRUE(readAll(stream).empty());
}

TEST(PcmStream, AFullStreamDropsItsOldestWholeFrames) {
    struct Case {
        const char* name;
        std::vector<std::size_t> pushes;
        float firstKept;
        std::size_t kept;
    };
    // In the odd case 19 + 2 = 21 samples is one over 20, yet both samples of the oldest frame (0
    // and 1) go, leaving 2 to 20, which is 19 samples. Dropping just one would swap left and right
    // from then on.
    const Case cases[] = {
        {"one push over the capacity", {30}, 10, 20},
        {"a push that overflows what is kept", {18, 4}, 2, 20},
        {"an odd overflow drops a whole frame", {19, 2}, 2, 19},
        {"exactly full", {20}, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcmStream stream = smallStream();
        float next = 0;
        for (const std::size_t count : c.pushes) {
            stream.push(counting(next, count), 0);
            next += static_cast<float>(count);
        }
        EXPECT_EQ(readAll(stream), counting(c.firstKept, c.kept));
    }
}

TEST(PcmStream, OnlyTheCurrentGenerationIsKept) {
    PcmStream stream = smallStream();
    stream.push(counting(0, 4), 0);
    stream.restart(1);
    stream.push(counting(100, 4), 0);  // decoded before the seek
    stream.push(counting(200, 4), 1);
    EXPECT_EQ(readAll(stream), counting(200, 4));
}

}  // namespace
}  // namespace korvel::testing
