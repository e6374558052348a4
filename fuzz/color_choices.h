// Colour descriptions and profiles to choose from.

#pragma once

#include <vorn/color_encoding.h>

#include <cstdint>
#include <vector>

#include "choices.h"
#include "vorn/base/span.h"

namespace vorn::fuzz {

// Not always valid.
VornColorEncoding DrawColorEncoding(Choices& choices, bool is_gray);

// Small profiles of every build: curves, tables, grey, CMYK, PQ and HLG.
Span<const std::vector<uint8_t>> SampleProfiles();

const std::vector<uint8_t>& DrawProfile(Choices& choices);

}  // namespace vorn::fuzz
