// The chroma subsampling of a YCbCr frame. Its channels are in the order Cb, Y, Cr.

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/status.h"
#include "vorn/headers/fields.h"

namespace vorn {

struct ChromaSubsampling : FieldBundle {
  Status AcceptVisitor(FieldVisitor& visitor) override;

  // From a JPEG file's sampling factors, which are in the order Y, Cb, Cr. Fails unless each is 1
  // or 2.
  Status SetFromFactors(const std::array<uint32_t, 3>& horizontal,
                        const std::array<uint32_t, 3>& vertical);

  // The logarithm of a channel's sampling factor: 1 for the channels with *more* samples.
  uint32_t RawHShift(size_t c) const { return modes[c] == 1 || modes[c] == 2 ? 1 : 0; }
  uint32_t RawVShift(size_t c) const { return modes[c] & 1; }

  uint32_t MaxHShift() const { return std::max({RawHShift(0), RawHShift(1), RawHShift(2)}); }
  uint32_t MaxVShift() const { return std::max({RawVShift(0), RawVShift(1), RawVShift(2)}); }

  // By how much a channel is smaller than the frame: 1 for the chroma of 4:2:0.
  uint32_t HShift(size_t c) const { return MaxHShift() - RawHShift(c); }
  uint32_t VShift(size_t c) const { return MaxVShift() - RawVShift(c); }

  // Sampling factors: 0 is 1x1, 1 is 2x2, 2 is 2x1, 3 is 1x2. So 4:2:0 is {0, 1, 0}.
  std::array<uint32_t, 3> modes{};
};

// Whether all three channels have the same resolution.
inline bool IsChromaSubsamplingUniform(const ChromaSubsampling& subsampling) {
  return subsampling.modes[0] == subsampling.modes[1] &&
         subsampling.modes[1] == subsampling.modes[2];
}

}  // namespace vorn
