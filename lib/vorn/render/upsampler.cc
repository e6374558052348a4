#include "vorn/render/upsampler.h"

#include <algorithm>

#include "vorn/base/simd.h"

namespace vorn {
namespace {

constexpr size_t kDim = Upsampler::kKernelDim;

// The weights are the upper triangle of a symmetric matrix of `size` rows.
float SymmetricEntry(const float* triangle, size_t size, size_t i, size_t j) {
  const size_t row = std::min(i, j);
  const size_t column = std::max(i, j);
  return triangle[row * size - row * (row + 1) / 2 + column];
}

// Along one axis, the matrix index of a tap. Only the first half of the positions in an enlarged
// sample have weights of their own; the others are their mirror images.
size_t MatrixIndex(size_t factor, size_t position, size_t tap) {
  const size_t index = position * kDim + tap;
  return position < factor / 2 ? index : factor * kDim - 1 - index;
}

// Stores the results for four input samples so that those of each sample are together.
template <size_t kFactor>
VORN_INLINE void StoreInterleaved(std::array<Float4, kFactor>& v, float* out) {
  if constexpr (kFactor == 2) {
    Store(InterleaveLow(v[0], v[1]), out);
    Store(InterleaveHigh(v[0], v[1]), out + kLanes);
  } else {
    for (size_t i = 0; i < kFactor; i += kLanes) {
      Transpose4x4(v[i], v[i + 1], v[i + 2], v[i + 3]);
      for (size_t lane = 0; lane < kLanes; ++lane) Store(v[i + lane], out + lane * kFactor + i);
    }
  }
}

template <size_t kFactor>
void UpsampleRowBy(const Upsampler::Kernel* kernels, const float* const* in, size_t xsize,
                   float* const* out) {
  for (size_t x = 0; x < xsize; x += kLanes) {
    std::array<Float4, Upsampler::kNumTaps> taps;
    for (size_t i = 0; i < taps.size(); ++i) {
      taps[i] = Load(in[i / kDim] + x + i % kDim - Upsampler::kBorder);
    }
    Float4 low = taps[0];
    Float4 high = taps[0];
    for (const Float4 tap : taps) {
      low = Min(tap, low);
      high = Max(tap, high);
    }
    for (size_t row = 0; row < kFactor; ++row) {
      std::array<Float4, kFactor> sums;
      sums.fill(0.0f);
      for (size_t i = 0; i < taps.size(); ++i) {
        for (size_t k = 0; k < kFactor; ++k) sums[k] += taps[i] * kernels[row * kFactor + k][i];
      }
      for (Float4& sum : sums) sum = Min(Max(sum, low), high);
      StoreInterleaved(sums, out[row] + x * kFactor);
    }
  }
}

}  // namespace

Upsampler::Upsampler(const TransformDataHeader& weights, int shift) : shift_(shift) {
  VORN_ASSERT(shift >= 1 && shift <= 3);
  const float* triangle = shift == 1   ? weights.upsampling2_weights.data()
                          : shift == 2 ? weights.upsampling4_weights.data()
                                       : weights.upsampling8_weights.data();
  const size_t factor = size_t{1} << shift;
  for (size_t position = 0; position < factor * factor; ++position) {
    for (size_t tap = 0; tap < kNumTaps; ++tap) {
      kernels_[position][tap] = SymmetricEntry(triangle, kDim * factor / 2,
                                               MatrixIndex(factor, position / factor, tap / kDim),
                                               MatrixIndex(factor, position % factor, tap % kDim));
    }
  }
}

void Upsampler::UpsampleRow(const float* const* in, size_t xsize, float* const* out) const {
  if (shift_ == 1) return UpsampleRowBy<2>(kernels_.data(), in, xsize, out);
  if (shift_ == 2) return UpsampleRowBy<4>(kernels_.data(), in, xsize, out);
  UpsampleRowBy<8>(kernels_.data(), in, xsize, out);
}

}  // namespace vorn
