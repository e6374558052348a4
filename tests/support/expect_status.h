// GoogleTest checks for Status and ValueOrStatus.

#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "vorn/base/status.h"

#define EXPECT_OK(...) EXPECT_EQ((__VA_ARGS__).code(), 0)
#define ASSERT_OK(...) ASSERT_EQ((__VA_ARGS__).code(), 0)
#define EXPECT_ERROR(...) EXPECT_EQ((__VA_ARGS__).code(), 1)
#define EXPECT_NEEDS_INPUT(...) EXPECT_EQ((__VA_ARGS__).code(), -1)

namespace vorn::test {

// The value of a fixture that the test cannot do without.
template <typename T>
T Must(ValueOrStatus<T> result, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (!result.ok()) {
    std::fprintf(stderr, "%s:%d: status %d\n", file, line, result.status().code());
    std::abort();
  }
  return std::move(result).value();
}

}  // namespace vorn::test
