// The entry point that every fuzz target defines, and how a target reports a broken promise.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Unlike an assertion, it holds in every build.
#define FUZZ_CHECK(...) \
  ((__VA_ARGS__) ? void() : ::vorn::fuzz::Fail(__FILE__, __LINE__, #__VA_ARGS__))

namespace vorn::fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: FUZZ_CHECK failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace vorn::fuzz
