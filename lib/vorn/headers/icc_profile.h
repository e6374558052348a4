// Generates the ICC profile (version 4.4) of a colour description.

#pragma once

#include <vorn/color_encoding.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/status.h"

namespace vorn {

inline constexpr size_t kIccHeaderSize = 128;
inline constexpr size_t kIccRenderingIntentOffset = 64;

// Equal descriptions give equal bytes, a few thousand at most. `description` must be complete, as
// ColorEncoding::ToPublic makes it. Fails for an unknown colour space or curve, for XYB with an
// intent other than perceptual, and for degenerate chromaticities.
ValueOrStatus<std::vector<uint8_t>> CreateIccProfile(const VornColorEncoding& description);

}  // namespace vorn
