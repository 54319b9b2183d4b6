#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"

namespace korvel {
namespace {

using Rows = float[3][3];

::testing::AssertionResult rotationIs(const Matrix4x4& m, const Rows& expected) {
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (std::fabs(m(row, col) - expected[row][col]) > 1e-5f)
                return ::testing::AssertionFailure()
                       << "entry (" << row << ", " << col << ") is " << m(row, col) << ", not "
                       << expected[row][col];
        }
    }
    return ::testing::AssertionSuccess();
}

// Degrees applied z, then x, then y, in the engine's y-up left-handed space: a turn about x takes
// forward (+z) down to -y, about y takes forward to right (+x), about z takes right to up.
TEST(EulerAngles, KnownRotationsGiveTheirMatrices) {
    const struct {
        Vector3 euler;
        Rows rows;
    } cases[] = {
        {{90, 0, 0}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
        {{0, 90, 0}, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
        {{0, 0, 90}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
        {{90, 0, 90}, {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}}},
        {{0, 90, 90}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
        {{90, 90, 0}, {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}}},
    };
    World world;
    Node& node = world.createNode("n");
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.euler.x << ", " << c.euler.y << ", " << c.euler.z);
        const Quaternion q = Quaternion::Euler(c.euler);
        EXPECT_TRUE(rotationIs(Matrix4x4::Rotate(q), c.rows));
        node.transform().setEulerAngles(c.euler);
        EXPECT_TRUE(rotationIs(node.transform().localToWorldMatrix(), c.rows));
        // Read back, the angles may differ (gimbal lock at x = 90) but give the same rotation.
        EXPECT_TRUE(rotationIs(Matrix4x4::Rotate(Quaternion::Euler(node.transform().eulerAngles())),
                               c.rows));
    }
}

TEST(EulerAngles, AnglesAwayFromTheLockReadBackAsSet) {
    for (const Vector3 euler : {Vector3{30, 45, 60}, Vector3{10, 200, 300}, Vector3{350, 5, 90}}) {
        const Vector3 back = Quaternion::Euler(euler).eulerAngles();
        EXPECT_NEAR(back.x, euler.x, 1e-3f);
        EXPECT_NEAR(back.y, euler.y, 1e-3f);
        EXPECT_NEAR(back.z, euler.z, 1e-3f);
    }
}

}  // namespace
}  // namespace korvel
