/*
 * Checks that the selection helpers return the operand an ordinary unsigned comparison would
 * choose, for values, for a constant bound and for pointers.
 */
#include "vorn/base/integer_math.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vorn {
namespace {

TEST(IntegerMath, SelectIfBelowChoosesAsTheUnsignedComparisonDoes) {
  constexpr uint32_t kMax = UINT32_MAX;
  // The pairs sit where a wrong comparison would show: 1u << 31 against 1 is below only if taken
  // as signed, and 65535 against 65536 differs above the low 16 bits.
  const struct {
    uint32_t a, b;
    bool below;
  } kCases[] = {{0, 0, false},          {0, 1, true},        {1, 0, false},   {65535, 65536, true},
                {65536, 65536, false},  {kMax, 0, false},    {0, kMax, true}, {kMax, kMax, false},
                {kMax - 1, kMax, true}, {1u << 31, 1, false}};
  for (const auto& c : kCases) {
    const uint32_t expected = c.below ? 7 : 9;
    EXPECT_EQ(SelectIfBelow(c.a, c.b, 7, 9), expected) << c.a << " " << c.b;
    EXPECT_EQ(SelectWithoutBranch(c.below, 7u, 9u), expected);
  }
  // Against a constant, which the comparison may take as an immediate.
  for (const uint32_t a : {0u, 65535u, 65536u, kMax}) {
    // Both operands are computed whatever is chosen; for 65536 the shift wraps to 0, which must
    // not be returned.
    EXPECT_EQ(SelectIfBelow(a, 65536, a << 16, a), a < 65536 ? a << 16 : a) << a;
  }
  int values[2];
  EXPECT_EQ(SelectWithoutBranch(true, &values[0], &values[1]), &values[0]);
  EXPECT_EQ(SelectWithoutBranch(false, &values[0], &values[1]), &values[1]);
}

}  // namespace
}  // namespace vorn
