// Decodes that between them cross every part of the decoder.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/decode_file.h"

namespace vorn::test {

struct SampleDecode {
  // All bytes that were delivered, joined; nothing if the decode failed.
  std::optional<Bytes> Run(const VornMemoryManager* memory = nullptr,
                           RunnerHandle runner = {}) const;

  std::string name;
  Bytes file;
  DecodeOptions options;
};

std::vector<SampleDecode> SampleDecodes(uint32_t xsize, uint32_t ysize);

}  // namespace vorn::test
