#include "vorn/analysis/gaussian_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "vorn/analysis/separable_convolution.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

// The weights by distance from the centre; over both sides they sum to 1.
template <int kRadius>
using HalfKernel = std::array<float, kRadius + 1>;

template <int kRadius>
HalfKernel<kRadius> MakeGaussianKernel(float sigma) {
  const double scale = -1 / (2.0 * sigma * sigma);
  HalfKernel<kRadius> kernel;
  for (int i = 0; i <= kRadius; ++i) kernel[i] = static_cast<float>(std::exp(scale * i * i));
  float sum = 0;
  for (int i = -kRadius; i <= kRadius; ++i) sum += kernel[std::abs(i)];
  for (float& weight : kernel) weight *= 1 / sum;
  return kernel;
}

// Blurs rows as they arrive, into a ring just high enough for blurring its columns. So a plane is
// read and written once, and can be its own output. Samples outside it are taken as 0, and the
// results near the edges are then scaled up by the weight that was lost.
template <int kRadius>
class RowRingBlur {
 public:
  RowRingBlur(const FloatPlane& in, float sigma)
      : in_(in), kernel_(MakeGaussianKernel<kRadius>(sigma)) {
    std::copy(kernel_.begin(), kernel_.end(), weights_.begin());
  }

  Status Run(FloatPlane* out) {
    VORN_TRY_ASSIGN(scratch_,
                    FloatPlane::Create(in_.memory(), in_.xsize() + 2 * kRadius, kNumScratchRows));
    std::fill_n(scratch_.Row(kZeroRow), scratch_.xsize(), 0.0f);
    std::fill_n(scratch_.Row(kPaddedRow), scratch_.xsize(), 0.0f);
    for (size_t y = 0; y < in_.ysize() + kRadius; ++y) {
      if (y < in_.ysize()) BlurHorizontally(y);
      if (y >= kRadius) BlurVertically(y - kRadius, out->Row(y - kRadius));
    }
    return Status::Ok();
  }

 private:
  static constexpr size_t kNumTaps = 2 * kRadius + 1;
  // The scratch rows after the ring.
  static constexpr size_t kZeroRow = kNumTaps;
  static constexpr size_t kPaddedRow = kNumTaps + 1;
  static constexpr size_t kNumScratchRows = kNumTaps + 2;

  // `tap(i)` gives the samples at offset i.
  template <typename Tap>
  VORN_INLINE Float4 WeightedSum(Tap tap) const {
    Float4 sum = weights_[kRadius] * (tap(-kRadius) + tap(kRadius));
    VORN_UNROLL
    for (int i = kRadius - 1; i > 0; --i) sum += weights_[i] * (tap(-i) + tap(i));
    return sum + weights_[0] * tap(0);
  }

  // Wraps for offsets that lead before 0, so that one comparison finds all that are outside.
  static size_t Offset(size_t position, int offset) {
    return position + static_cast<size_t>(offset);
  }

  float EdgeGain(size_t position, size_t size) const {
    if (position >= kRadius && position + kRadius < size) return 1;
    float inside = 0;
    for (int i = -kRadius; i <= kRadius; ++i) {
      if (Offset(position, i) < size) inside += kernel_[std::abs(i)];
    }
    return 1 / inside;
  }

  void BlurHorizontally(size_t y) {
    const size_t xsize = in_.xsize();
    float* const padded = scratch_.Row(kPaddedRow) + kRadius;
    float* const out = scratch_.Row(y % kNumTaps);
    std::copy_n(in_.Row(y), xsize, padded);
    for (size_t x = 0; x < xsize; x += kLanes) {
      Store(WeightedSum([&](int i) { return Load(padded + x + i); }), out + x);
    }
    const size_t left_end = std::min<size_t>(kRadius, xsize);
    for (size_t x = 0; x < left_end; ++x) out[x] *= EdgeGain(x, xsize);
    for (size_t x = std::max(left_end, xsize - left_end); x < xsize; ++x) {
      out[x] *= EdgeGain(x, xsize);
    }
  }

  void BlurVertically(size_t y, float* out) const {
    std::array<const float*, kNumTaps> rows;
    for (int i = -kRadius; i <= kRadius; ++i) {
      const size_t source = Offset(y, i);
      rows[i + kRadius] = scratch_.Row(source < in_.ysize() ? source % kNumTaps : kZeroRow);
    }
    const size_t xsize = in_.xsize();
    const float gain = EdgeGain(y, in_.ysize());
    for (size_t x = 0; x < xsize; x += kLanes) {
      Store(WeightedSum([&](int i) { return Load(rows[i + kRadius] + x); }) * gain, out + x);
    }
  }

  const FloatPlane& in_;
  const HalfKernel<kRadius> kernel_;
  std::array<Float4, kRadius + 1> weights_;
  FloatPlane scratch_;
};

}  // namespace

Status BlurPlane(const FloatPlane& in, float sigma, FloatPlane* out) {
  VORN_REQUIRE(SameSize(in, *out) && !in.empty());
  switch (static_cast<int>(2.25f * sigma)) {
    case 2: {
      VORN_REQUIRE(&in != out);
      const HalfKernel<2> kernel = MakeGaussianKernel<2>(sigma);
      return Convolve5x5Separable(in, {kernel, kernel}, RunnerHandle(), out);
    }
    case 3:
      return RowRingBlur<3>(in, sigma).Run(out);
    case 6:
      return RowRingBlur<6>(in, sigma).Run(out);
    case 7:
      return RowRingBlur<7>(in, sigma).Run(out);
    case 16:
      return RowRingBlur<16>(in, sigma).Run(out);
    default:
      return Status::Error();
  }
}

}  // namespace vorn
