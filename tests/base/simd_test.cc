/*
 * Checks the four-lane vector operations against scalar arithmetic, on special values and on lane
 * order. The expected results are the same for each target, so an implementation for a new one
 * must reproduce them.
 */
#include "vorn/base/simd.h"

#include <gmock/gmock.h>

#include <limits>

#include "support/random.h"
#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

using ::testing::ElementsAre;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Keeps the compiler from folding an operation that the target is meant to execute.
Float4 Opaque(float a, float b, float c, float d) {
  volatile float lanes[4] = {a, b, c, d};
  return FromLanes<float>(lanes[0], lanes[1], lanes[2], lanes[3]);
}

TEST(Simd, QuotientsRootsAndRoundingAreExact) {
  test::Random random(1);
  for (int i = 0; i < 10000; ++i) {
    const float a = random.Float(0, 1000);
    const float b = random.Float(0.001f, 10);
    // Compared for equality, so approximate reciprocals would fail.
    ASSERT_EQ(FirstLane(Broadcast(a) / b), a / b);
    ASSERT_EQ(FirstLane(Sqrt(a)), std::sqrt(a));
    ASSERT_EQ(FirstLane(Round(-a)), std::nearbyint(-a));
  }
}

TEST(Simd, SpecialValuesBehaveAlikeOnEveryTarget) {
  // Division by zero of either sign gives 0, not infinity or NaN.
  EXPECT_THAT(ToLanes(Opaque(1, 0, -1, 6) / Opaque(0, 0, -0.0f, 3)), ElementsAre(0, 0, 0, 2));
  const Float4 a = Opaque(kNan, 1, 2, 5);
  const Float4 b = Opaque(3, kNan, 4, -5);
  // When one operand is NaN the other is returned, whichever side it is on; Clamp thus turns NaN
  // into its lower bound.
  EXPECT_THAT(ToLanes(Min(a, b)), ElementsAre(3, 1, 2, -5));
  EXPECT_THAT(ToLanes(Max(a, b)), ElementsAre(3, 1, 4, 5));
  EXPECT_THAT(ToLanes(Clamp(a, 1.5f, 3.0f)), ElementsAre(1.5f, 1.5f, 2, 3));
  // NaN becomes 0, and values out of range saturate.
  EXPECT_THAT(ToLanes(TruncateToInt(Opaque(kNan, 3e9f, -3e9f, -1.9f))),
              ElementsAre(0, INT32_MAX, INT32_MIN, -1));
  // Ties go to the even number. 8388609 is 2^23 + 1, where floats have no fraction left to round.
  EXPECT_THAT(ToLanes(RoundToInt(Opaque(0.5f, 1.5f, -2.5f, 8388609.0f))),
              ElementsAre(0, 2, -2, 8388609));
}

TEST(Simd, LanesMoveAsDocumented) {
  Int4 a = FromLanes(0, 1, 2, 3);
  Int4 b = a + 4;
  Int4 c = a + 8;
  Int4 d = a + 12;
  EXPECT_THAT(ToLanes(Slide<1>(a, b)), ElementsAre(1, 2, 3, 4));
  EXPECT_THAT(ToLanes(Reverse(a)), ElementsAre(3, 2, 1, 0));
  EXPECT_EQ(MaskBits(a >= 2), 0b1100u);
  EXPECT_EQ(SumLanes(b), 22);
  // Works in place, so a and b no longer hold their rows afterwards: b is now the second column.
  Transpose4x4(a, b, c, d);
  EXPECT_THAT(ToLanes(b), ElementsAre(1, 5, 9, 13));
  EXPECT_THAT(ToLanes(d), ElementsAre(3, 7, 11, 15));

  // The fifth byte shows that just four are written. Values saturate: -5 becomes 0 and 70000
  // becomes 255.
  uint8_t bytes[5] = {0, 0, 0, 0, 77};
  StoreNarrowed(FromLanes(-5, 7, 255, 70000), bytes);
  EXPECT_THAT(bytes, ElementsAre(0, 7, 255, 255, 77));
  EXPECT_THAT(ToLanes(LoadWidened<int32_t>(bytes + 1)), ElementsAre(7, 255, 255, 77));
}

}  // namespace
}  // namespace vorn
