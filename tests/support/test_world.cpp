/*
 * Steps the world frame by frame until a span of world time, a condition or a limit is reached.
 */
#include "support/test_world.h"

namespace korvel::testing {

void TestWorld::stepFor(double seconds) {
    // The 1000 ns of slack keep rounding in the summed frame times from costing an extra frame.
    const std::int64_t end =
        world_.time().unscaledNanoseconds() + static_cast<std::int64_t>(seconds * 1e9) - 1000;
    while (world_.time().unscaledNanoseconds() < end)
        world_.step(dt_);
}

bool TestWorld::stepUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done())
            return true;
        world_.step(dt_);
    }
    // Checks once more, because the last frame may have met the condition.
    return done();
}

bool TestWorld::stepUntilReported(const std::function<bool()>& done,
                                  std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        world_.mainThreadQueue().waitForPending(std::chrono::milliseconds(50));
        world_.step(dt_);
    }
    return true;
}

}  // namespace korvel::testing
