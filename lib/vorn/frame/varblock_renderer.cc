/*
 * Turns the quantised coefficients of a varblock into pixels. Both ways of doing so begin with
 * ChooseScales and fill one buffer that holds the three channels one after the other, luma in the
 * middle. Draw takes every coefficient and transforms at once. The sparse way is BeginSparse, then
 * AddSparse for each channel with luma before chroma, then TransformToPixels. The buffer comes
 * from the group's cache and is overwritten by the next varblock, so one must be finished before
 * another begins.
 */
#include "vorn/frame/varblock_renderer.h"

#include <algorithm>

#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"
#include "vorn/frame/vardct/block_transform.h"
#include "vorn/frame/vardct/quant_bias.h"

namespace vorn {
namespace {

VORN_INLINE Int4 LoadQuantized(const int32_t* from) { return Load(from); }
VORN_INLINE Int4 LoadQuantized(const int16_t* from) { return LoadWidened<int32_t>(from); }

// The chroma channels' shares of all of luma, before their own coefficients are added. Adding the
// share to zero, as adding it coefficient by coefficient would, gives zero products a positive
// sign.
void StoreSharesOfLuma(const float* luma, size_t size, float x_from_y, float b_from_y, float* x,
                       float* b) {
  // A factor of -2 times 0.0 is -0.0, and adding 0.0 makes that 0.0.
  const Float4 zero = 0.0f;
  for (size_t k = 0; k < size; k += kLanes) {
    const Float4 y = Load(luma + k);
    Store(x_from_y * y + zero, x + k);
    Store(b_from_y * y + zero, b + k);
  }
}

}  // namespace

VarblockRenderer::VarblockRenderer(const FrameDecodingState& state, const VarDctGroup& group,
                                   const PipelineGroupInput& input, GroupDecodeCache& cache)
    : state_(state),
      group_(group),
      biases_(state.output_color.opsin.quant_biases),
      dequantized_(cache.dequantized.data()),
      scratch_(cache.transform_scratch.data()) {
  for (size_t c = 0; c < 3; ++c) {
    const PlaneRegion region = input.Region(c);
    pixels_[c] = region.Row(0);
    pixel_stride_[c] = region.plane->stride();
    for (uint32_t value = 0; value < kNumTabulatedValues; ++value) {
      // Tabulates the bias adjustment for small values, indexed by their zig-zag form, so that
      // AdjustedValue can look them up.
      adjusted_values_[c][value] = AdjustQuantBias(ZigZagDecode(value), biases_[c], biases_[3]);
    }
  }
}

void VarblockRenderer::ChooseScales(const Varblock& varblock) {
  const SharedFrameState& shared = state_.shared;
  const int32_t quant = group_.blocks().Row(shared.raw_quant_field, varblock.by)[varblock.bx];
  // A larger quantisation value means finer steps: an inverse global scale of 0.5 and a value of 4
  // give 0.125. The first and last channels then take the frame's own multipliers.
  const float scale = shared.quantizer.inverse_global_scale() / static_cast<float>(quant);
  scale_ = {scale * state_.x_multiplier, scale, scale * state_.b_multiplier};

  const ChromaFromLumaMap& map = shared.chroma_from_luma;
  x_from_y_ = map.XFactor(group_.TileFactor(varblock, map.x_factors));
  b_from_y_ = map.BFactor(group_.TileFactor(varblock, map.b_factors));
}

template <typename Sample>
void VarblockRenderer::Draw(const Varblock& varblock, const QuantizedVarblock<Sample>& quantized) {
  ChooseScales(varblock);
  const size_t size = CoefficientCount(varblock.kind);
  const float* matrices = state_.shared.dequant_tables.Matrix(varblock.kind, 0);
  const QuantizedVarblock<Sample> in = quantized;
  // Locals from here on, because a store through a float pointer might otherwise change the float
  // members and force the loop to read them again.
  float* const out = dequantized_;
  const Float4 scale[3] = {scale_[0], scale_[1], scale_[2]};
  const Float4 biases[4] = {biases_[0], biases_[1], biases_[2], biases_[3]};
  const Float4 x_from_y = x_from_y_;
  const Float4 b_from_y = b_from_y_;
  // Each step handles `kLanes` coefficients, so `size` must be a multiple of that; otherwise the
  // last store would run past the channel's part.
  for (size_t k = 0; k < size; k += kLanes) {
    const auto dequantize = [&](size_t c) VORN_INLINE_LAMBDA {
      const Float4 step = Load(matrices + c * size + k) * scale[c];
      return AdjustQuantBias(LoadQuantized(in[c] + k), biases[c], biases[3]) * step;
    };
    // Luma first, since both chroma channels add a share of it. With y = 2, a factor of 0.25 and
    // an own value of 1, the result is 1.5.
    const Float4 y = dequantize(1);
    Store(x_from_y * y + dequantize(0), out + k);
    Store(y, out + size + k);
    Store(b_from_y * y + dequantize(2), out + 2 * size + k);
  }
  TransformToPixels(varblock);
}

// The template is defined in this source file, so the two sample types in use are instantiated
// here for callers elsewhere.
template void VarblockRenderer::Draw(const Varblock&, const QuantizedVarblock<int16_t>&);
template void VarblockRenderer::Draw(const Varblock&, const QuantizedVarblock<int32_t>&);

void VarblockRenderer::BeginSparse(const Varblock& varblock) {
  ChooseScales(varblock);
  // Where there is luma, the chroma channels are written whole once it is in.
  const size_t size = CoefficientCount(varblock.kind);
  const bool has_luma = group_.HasChannel(varblock, 1);
  // With 64 coefficients, luma clears only entries 64 to 127, as StoreSharesOfLuma overwrites the
  // rest. Without luma nothing does, so all 192 are cleared.
  std::fill_n(dequantized_ + (has_luma ? size : 0), has_luma ? size : 3 * size, 0.0f);
}

VORN_INLINE float VarblockRenderer::AdjustedValue(size_t channel, uint32_t zig_zag_value) const {
  // Larger values are computed by the same formula that filled the table, so the result does not
  // depend on the branch.
  if (VORN_LIKELY(zig_zag_value < kNumTabulatedValues))
    return adjusted_values_[channel][zig_zag_value];
  return AdjustQuantBias(ZigZagDecode(zig_zag_value), biases_[channel], biases_[3]);
}

void VarblockRenderer::AddSparse(const Varblock& varblock, size_t channel,
                                 const SparseCoefficients& coefficients) {
  const size_t size = CoefficientCount(varblock.kind);
  const float* matrix = state_.shared.dequant_tables.Matrix(varblock.kind, channel);
  const float scale = scale_[channel];
  const auto for_each = [&](auto add) VORN_INLINE_LAMBDA {
    for (const CodedCoefficient coded : coefficients.coded) {
      const size_t position = coefficients.order[coded.scan_index];
      add(position, AdjustedValue(channel, coded.value) * (matrix[position] * scale));
    }
  };

  float* const out = dequantized_ + channel * size;
  // Chroma adds to what is there: the share of luma, or zero when the varblock has no luma. Luma
  // that came later would wipe these values out.
  if (channel != 1)
    return for_each([out](size_t position, float value) { out[position] += value; });
  for_each([out](size_t position, float y) { out[position] = y; });
  // `out` is the middle channel here, so one `size` back and one ahead are the two chroma
  // channels. Positions without coded luma are zero and give zero shares.
  StoreSharesOfLuma(out, size, x_from_y_, b_from_y_, out - size, out + size);
}

void VarblockRenderer::TransformToPixels(const Varblock& varblock) {
  const size_t lf_stride = state_.shared.lf->stride();
  for (size_t c = 0; c < 3; ++c) {
    if (!group_.HasChannel(varblock, c)) continue;
    float* coefficients = dequantized_ + c * CoefficientCount(varblock.kind);
    // The lowest frequencies come from the LF image, not from the coded coefficients. They go in
    // after dequantisation, which would otherwise overwrite them.
    ComputeLowestFrequenciesFromLf(varblock.kind, group_.LfValues(varblock, c), lf_stride,
                                   coefficients);
    // Counts in blocks; multiplying by `kBlockDim` below gives the pixel offset. Block row 2,
    // column 3 with a stride of 256 is 515, and 515 * 8 = 4120 is pixel row 16, column 24.
    const size_t first_block =
        group_.ChannelY(varblock, c) * pixel_stride_[c] + group_.ChannelX(varblock, c);
    InverseTransformBlock(varblock.kind, coefficients, pixels_[c] + kBlockDim * first_block,
                          pixel_stride_[c], scratch_);
  }
}

}  // namespace vorn
