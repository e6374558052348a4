// Hints to the compiler, and the assertion macro.

#pragma once

#include <cassert>

#define VORN_INLINE inline __attribute__((always_inline))
#define VORN_NOINLINE __attribute__((noinline))
#define VORN_COLD __attribute__((cold, noinline))
#define VORN_RESTRICT __restrict__
#define VORN_LIKELY(condition) __builtin_expect(static_cast<bool>(condition), 1)
#define VORN_UNLIKELY(condition) __builtin_expect(static_cast<bool>(condition), 0)

// Precedes a loop of a small, constant count that must leave no trace in a hot loop.
#define VORN_UNROLL _Pragma("GCC unroll 32")

// Follows the parameter list of a lambda that must be inlined into a hot loop.
#define VORN_INLINE_LAMBDA __attribute__((always_inline))

// States an invariant of our own code. Never used to judge input: release builds drop it.
#ifdef NDEBUG
#define VORN_ASSERT(condition) static_cast<void>(false && (condition))
#else
#define VORN_ASSERT(condition) assert(condition)
#endif
