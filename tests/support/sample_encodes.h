// Encodes that between them cross every part of the encoder, for tests that care about how an
// encode behaves and not about its bytes, and to seed the fuzzer.

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/encode_image.h"

namespace vorn::test {

struct SampleEncode {
  EncodeResult Run(const VornMemoryManager* memory = nullptr, RunnerHandle runner = {}) const;

  std::string name;
  EncodeSettings settings;
  // One or the other.
  Picture picture;
  std::vector<uint8_t> jpeg;
};

// Progressive and subsampled, with restart markers and metadata.
std::vector<uint8_t> SampleJpeg(size_t xsize, size_t ysize);

// The pictures have about this size, except those that must be long to be coded region by region.
std::vector<SampleEncode> SampleEncodes(size_t xsize, size_t ysize);

}  // namespace vorn::test
