/*
 * Turns a pass schedule into the shifts and resolution marks of PassesInfo, and splits a
 * varblock's coefficients into one share per pass.
 */
#include "vorn/encoder/state/progressive_passes.h"

#include <algorithm>

#include "vorn/headers/frame_sizes.h"

namespace vorn {

Status ProgressivePassList::ToPassesInfo(PassesInfo* info) const {
  VORN_REQUIRE(num_passes >= 1 && num_passes <= kMaxNumPasses);
  *info = PassesInfo();
  info->num_passes = num_passes;
  for (uint32_t i = 0; i + 1 < num_passes; ++i) {
    info->shift[i] = passes[i].shift;
    // Of several passes at one resolution, the last is the one that completes it.
    const uint32_t downsampling = passes[i].downsampling;
    // Downsampling 4, 2, 0 marks 4 at pass 0 and 2 at pass 1; with 4, 4, 0 only pass 1 is marked.
    if (downsampling < 2 || passes[i + 1].downsampling >= downsampling) continue;
    VORN_REQUIRE(info->num_downsample < kMaxNumDownsampledPasses);
    info->downsample[info->num_downsample] = downsampling;
    info->last_pass[info->num_downsample++] = i;
  }
  return Status::Ok();
}

void ProgressivePassList::SplitCoefficients(const int32_t* block, TransformKind kind,
                                            int32_t* const* outputs) const {
  const size_t count = CoefficientCount(kind);
  if (num_passes == 1) {
    std::copy_n(block, count, outputs[0]);
    return;
  }
  const size_t rows = ShortSideBlocks(kind);
  const size_t columns = LongSideBlocks(kind);
  const size_t stride = columns * kBlockDim;

  // Starting at 1 keeps the lowest-frequency corner, `rows` by `columns`, out of every pass.
  size_t completed_limit = 1;
  uint32_t previous_shift = 0;
  for (size_t i = 0; i < num_passes; ++i) {
    const ProgressivePass& pass = passes[i];
    const int32_t step = int32_t{1} << pass.shift;
    const int32_t previous_step = int32_t{1} << previous_shift;
    std::fill_n(outputs[i], count, 0);
    for (size_t y = 0; y < pass.coefficient_limit * rows; ++y) {
      const size_t first = y < completed_limit * rows ? completed_limit * columns : 0;
      for (size_t x = first; x < pass.coefficient_limit * columns; ++x) {
        const int32_t value = block[y * stride + x];
        // Remainder and division both round toward zero, so the shares add up for either sign.
        // With shifts 1 and 0, -7 is sent as -3 and then -1, and -3 * 2 - 1 = -7.
        const int32_t unsent = previous_shift > 0 ? value % previous_step : value;
        outputs[i][y * stride + x] = unsent / step;
      }
    }
    // Only a pass without a shift finishes its coefficients, so that later passes may skip them.
    if (pass.shift == 0) completed_limit = pass.coefficient_limit;
    previous_shift = pass.shift;
  }
}

}  // namespace vorn
