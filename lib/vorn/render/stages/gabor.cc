/*
 * Smooths each colour channel with a symmetric 3x3 kernel of its own. The constructor normalises
 * the kernels once, and RenderRow then combines the rows above, at and below into a separate
 * output row. SmoothRow picks the vector width at run time, and both widths share the
 * SmoothColumns template.
 */
#include "vorn/render/stages/gabor.h"

#include <array>

#include "vorn/base/simd.h"
#include "vorn/base/simd_wide.h"

namespace vorn {
namespace {

// The nine weights add up to 1.
struct Kernel {
  float center;
  float side;
  float corner;
};

// The centre counts as 1 before scaling. With side 0.1 and corner 0.05 the sum is 1 + 0.15 * 4 =
// 1.6, which gives 0.625, 0.0625 and 0.03125. Flat areas therefore keep their value.
Kernel Normalize(GaborWeights weights) {
  const float scale = 1.0f / (1.0f + (weights.side + weights.corner) * 4.0f);
  return {scale, weights.side * scale, weights.corner * scale};
}

// Reads one sample to either side of the vector, so the stage needs a border of one column.
template <typename Vector>
VORN_INLINE Vector LeftPlusRight(const float* samples) {
  return LoadVector<Vector>(samples - 1) + LoadVector<Vector>(samples + 1);
}

// The columns from `begin` to `end`, in vectors of either width.
template <typename Vector>
VORN_INLINE void SmoothColumns(Kernel kernel, const float* above, const float* row,
                               const float* below, size_t begin, size_t end, float* out) {
  const Vector center = kernel.center;
  const Vector side = kernel.side;
  const Vector corner = kernel.corner;
  // The last vector may reach past `end`, so the rows need room up to a whole vector.
  for (size_t x = begin; x < end; x += Vector::kSize) {
    const Vector sides = LeftPlusRight<Vector>(row + x) +
                         (LoadVector<Vector>(above + x) + LoadVector<Vector>(below + x));
    const Vector corners = LeftPlusRight<Vector>(above + x) + LeftPlusRight<Vector>(below + x);
    Store(corners * corner + (sides * side + LoadVector<Vector>(row + x) * center), out + x);
  }
}

#if VORN_HAS_FLOAT8
VORN_AVX2_LOOP void SmoothRowOf8(Kernel kernel, const float* above, const float* row,
                                 const float* below, size_t xsize, float* out) {
  // With 21 columns, the wide loop covers 0 to 16 and the narrow one starts at 16 and 20. Writing
  // thus ends at 24, just as with Float4 alone.
  const size_t wide_end = xsize / Float8::kSize * Float8::kSize;
  SmoothColumns<Float8>(kernel, above, row, below, 0, wide_end, out);
  SmoothColumns<Float4>(kernel, above, row, below, wide_end, xsize, out);
}
#endif

void SmoothRow(Kernel kernel, const float* above, const float* row, const float* below,
               size_t xsize, float* out) {
#if VORN_HAS_FLOAT8
  if (HasAvx2()) return SmoothRowOf8(kernel, above, row, below, xsize, out);
#endif
  SmoothColumns<Float4>(kernel, above, row, below, 0, xsize, out);
}

class StageGaborLike final : public RenderStage {
 public:
  explicit StageGaborLike(const RestorationFilter& filter) : RenderStage({1, 1}) {
    for (size_t c = 0; c < kNumColorChannels; ++c) kernels_[c] = Normalize(filter.gabor_weights[c]);
  }

  const char* Name() const override { return "Gab"; }

  StageChannelUse ChannelUse(size_t channel) const override {
    // The output must be a new row, because the unsmoothed one is still needed as a neighbour of
    // the rows above and below.
    return channel < kNumColorChannels ? StageChannelUse::kNewRow : StageChannelUse::kNotUsed;
  }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    for (size_t c = 0; c < kNumColorChannels; ++c) {
      SmoothRow(kernels_[c], rows[c].In(-1), rows[c].In(), rows[c].In(1), segment.xsize,
                rows[c].out[0]);
    }
    return Status::Ok();
  }

 private:
  std::array<Kernel, kNumColorChannels> kernels_;
};

}  // namespace

std::unique_ptr<RenderStage> MakeStageGaborLike(const RestorationFilter& filter) {
  if (!filter.gabor) return nullptr;
  return std::make_unique<StageGaborLike>(filter);
}

}  // namespace vorn
