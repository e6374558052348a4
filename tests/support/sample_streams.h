// Hand-built codestreams that between them use every tool of the format, for tests that care about
// how a decode behaves and not about its pixels, and to seed the fuzzer.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/frame/vardct/transform_kind.h"

namespace vorn::test {

struct SampleStream {
  std::string name;
  std::vector<uint8_t> bytes;
};

struct SampleStreamOptions {
  // Both at least 8.
  uint32_t xsize = 24;
  uint32_t ysize = 17;
  // Unless 0, the seed by which some samples, coefficients and weights become as extreme as the
  // format can hold. Mutating bytes seldom gets such values past the entropy coder's final check.
  uint64_t hostility = 0;
};

std::vector<SampleStream> SampleStreams(const SampleStreamOptions& options = {});

// An image that is one varblock.
std::vector<uint8_t> SingleVarblockStream(TransformKind kind);

}  // namespace vorn::test
