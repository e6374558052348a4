/*
 * Checks the fast logarithm, power and floor functions twice over: against the maths library
 * within a tolerance, and against exact results that must not change by a single bit.
 */
#include "vorn/base/fast_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

TEST(FastMath, StaysCloseToTheMathsLibrary) {
  // The steps are powers of two, so x advances without rounding. The logarithm is held to an
  // absolute error, the exponential to a relative one.
  for (float x = 0.5f; x <= 2; x += 1.0f / 4096) {
    ASSERT_NEAR(FastLog2(x), std::log2(double{x}), 3e-6) << x;
  }
  for (float x = -20; x <= 20; x += 1.0f / 256) {
    ASSERT_NEAR(FastExp2(x) / std::exp2(double{x}), 1, 3e-7) << x;
  }
}

TEST(FastMath, GivesTheExactValuesThatPixelsDependOn) {
  EXPECT_EQ(FastLog2(1), -1.8684548e-6f);
  EXPECT_EQ(FastLog2(2), 0.99999815f);
  EXPECT_EQ(FastExp2(0), 0.99999994f);
  EXPECT_EQ(FastExp2(0.5f), 1.4142135f);
  EXPECT_EQ(FastExp2(-126.5f), 0);
  EXPECT_EQ(FastExp2(-128), -INFINITY);
  EXPECT_EQ(FastPow(2, 2), 3.9999895f);
}

TEST(FastMath, FloorRoundsDownAndHasNoNegativeZero) {
  const std::pair<float, float> cases[] = {{-0.25f, -1}, {0.25f, 0}, {-0.0f, 0},    {-2.5f, -3},
                                           {2.5f, 2},    {-1, -1},   {-1e-42f, -1}, {-3e9f, -3e9f}};
  for (const auto& [x, floor] : cases) {
    // Compares bits because -0.0f == 0.0f. -1e-42f is denormal yet must give -1, and -3e9f lies
    // outside the range of int32_t.
    EXPECT_EQ(BitCast<uint32_t>(FloorFloat(x)), BitCast<uint32_t>(floor)) << x;
  }
}

}  // namespace
}  // namespace vorn
