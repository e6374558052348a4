// How a frame's data is spread over progressive passes.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/status.h"
#include "vorn/headers/fields.h"

namespace vorn {

inline constexpr size_t kMaxNumPasses = 11;
inline constexpr size_t kMaxNumDownsampledPasses = 4;

struct PassesInfo : FieldBundle {
  PassesInfo() { SetFieldDefaults(*this); }
  Status AcceptVisitor(FieldVisitor& visitor) override;

  uint32_t num_passes = 0;
  // Per pass: by how many bits its coefficients are shifted left. 0 for the last pass.
  std::array<uint32_t, kMaxNumPasses> shift{};
  // After pass `last_pass[i]` the image is complete at 1 / `downsample[i]` of its resolution.
  uint32_t num_downsample = 0;
  std::array<uint32_t, kMaxNumDownsampledPasses> downsample{};
  std::array<uint32_t, kMaxNumDownsampledPasses> last_pass{};

 private:
  Status VisitDownsampling(FieldVisitor& visitor);
};

// A pass holds the Modular channels whose smaller shift is in [min_shift, max_shift].
struct PassShiftRange {
  int min_shift;
  int max_shift;
};

PassShiftRange GetPassShiftRange(const PassesInfo& passes, size_t pass);

}  // namespace vorn
