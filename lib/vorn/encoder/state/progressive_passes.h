// The schedule by which a VarDCT frame's coefficients are spread over passes.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/status.h"
#include "vorn/frame/vardct/transform_kind.h"
#include "vorn/headers/passes_info.h"

namespace vorn {

struct ProgressivePass {
  // The pass reaches the n x n lowest frequencies of every 8x8 unit.
  uint32_t coefficient_limit = 8;
  // It leaves this many low bits to later passes.
  uint32_t shift = 0;
  // Afterwards the image can be shown at 1 / downsampling of its size; below 2 promises nothing.
  uint32_t downsampling = 1;
};

// The default is a single pass.
struct ProgressivePassList {
  static constexpr ProgressivePassList ByFrequency() {
    return {3, {{{2, 0, 4}, {3, 0, 2}, {8, 0, 0}}}};
  }
  static constexpr ProgressivePassList ByPrecision() { return {2, {{{8, 1, 2}, {8, 0, 0}}}}; }

  Status ToPassesInfo(PassesInfo* info) const;

  // Writes each pass's share of one channel of a varblock to `outputs[pass]`, in the varblock's
  // coefficient layout. The lowest-frequency corner is copied when there is one pass, else zeroed.
  void SplitCoefficients(const int32_t* block, TransformKind kind, int32_t* const* outputs) const;

  uint32_t num_passes = 1;
  std::array<ProgressivePass, kMaxNumPasses> passes{};
};

}  // namespace vorn
