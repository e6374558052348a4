/*
 * Scales the quantised LF integers of one group by the step of their channel and writes them to
 * the group's place in the frame. If the channels are equally sampled, luma also predicts both
 * chroma channels, and the stored chroma is the remainder. Otherwise each channel is scaled by
 * itself in its own, possibly smaller, rectangle. A second pass derives a context for each block
 * from the integers, so contexts don't depend on the steps or on float rounding.
 */
#include "vorn/frame/vardct/lf_dequantization.h"

#include "vorn/base/plane_ops.h"
#include "vorn/base/simd.h"
#include "vorn/frame/vardct/channel_order.h"

namespace vorn {
namespace {

// The image stores its channels in coding order, so the channel index can't be used directly. Rows
// count from the top of the group, not of the frame.
const int32_t* QuantizedRow(const ModularImage& quantized, size_t channel, size_t y) {
  return quantized.channels[CodingPosition(channel)].Row(y);
}

// Only the frame's last LF group of a row can end inside a vector, and there rows are padded.
void DequantizeWithChromaFromLuma(const Rect& blocks, const ModularImage& quantized,
                                  const std::array<float, 3>& steps,
                                  const ChromaFromLumaMap& chroma_from_luma, FloatImage& lf) {
  // One pair of factors serves the whole group, so they are fetched outside the loops.
  const Float4 x_factor = chroma_from_luma.LfXFactor();
  const Float4 b_factor = chroma_from_luma.LfBFactor();
  for (size_t y = 0; y < blocks.ysize; ++y) {
    const int32_t* in[3];
    float* out[3];
    for (size_t c = 0; c < 3; ++c) {
      in[c] = QuantizedRow(quantized, c, y);
      out[c] = blocks.Row(lf[c], y);
    }
    for (size_t x = 0; x < blocks.xsize; x += kLanes) {
      // Luma is scaled first, as the prediction works on dequantised values. With luma 10, a luma
      // step of 0.5 and a B factor of 1, the prediction is 5; a stored B of 2 with a step of 0.25
      // makes it 5.5.
      const Float4 luma = ToFloat(Load(in[1] + x)) * steps[1];
      Store(luma * x_factor + ToFloat(Load(in[0] + x)) * steps[0], out[0] + x);
      Store(luma, out[1] + x);
      Store(luma * b_factor + ToFloat(Load(in[2] + x)) * steps[2], out[2] + x);
    }
  }
}

void DequantizeChannel(const Rect& rect, const ModularChannel& quantized, float step,
                       FloatPlane& lf) {
  for (size_t y = 0; y < rect.ysize; ++y) {
    const int32_t* in = quantized.Row(y);
    float* out = rect.Row(lf, y);
    // Handles whole vectors, so a width of 5 reads and writes 8 values; both rows need room for
    // that.
    for (size_t x = 0; x < rect.xsize; x += kLanes) Store(ToFloat(Load(in + x)) * step, out + x);
  }
}

void ComputeLfContexts(const Rect& blocks, const ModularImage& quantized,
                       const ChromaSubsampling& subsampling, const BlockContextMap& block_contexts,
                       BytePlane* lf_contexts) {
  // With a single context there is nothing to tell apart, and the integers need not be read.
  if (block_contexts.num_lf_contexts == 1) return FillPlaneRect(0, blocks, lf_contexts);
  for (size_t y = 0; y < blocks.ysize; ++y) {
    const int32_t* in[3];
    size_t hshift[3];
    for (size_t c = 0; c < 3; ++c) {
      // Contexts are kept for each block at full resolution, so a subsampled value serves several
      // blocks. With a shift of 1, rows 4 and 5 both read row 2 of the channel, and columns work
      // the same way below.
      in[c] = QuantizedRow(quantized, c, y >> subsampling.VShift(c));
      hshift[c] = subsampling.HShift(c);
    }
    uint8_t* out = blocks.Row(*lf_contexts, y);
    for (size_t x = 0; x < blocks.xsize; ++x) {
      out[x] = block_contexts.LfContext(in[0][x >> hshift[0]], in[1][x >> hshift[1]],
                                        in[2][x >> hshift[2]]);
    }
  }
}

}  // namespace

void DequantizeDcRect(const Rect& blocks, const ModularImage& quantized,
                      const std::array<float, 3>& lf_steps, float step_scale,
                      const ChromaFromLumaMap& chroma_from_luma,
                      const ChromaSubsampling& subsampling, const BlockContextMap& block_contexts,
                      FloatImage* lf, BytePlane* lf_contexts) {
  std::array<float, 3> steps;
  for (size_t c = 0; c < 3; ++c) steps[c] = lf_steps[c] * step_scale;
  // The joint path uses one rectangle for all three channels, which is right only if their values
  // line up.
  if (IsChromaSubsamplingUniform(subsampling)) {
    DequantizeWithChromaFromLuma(blocks, quantized, steps, chroma_from_luma, *lf);
  } else {
    for (size_t c = 0; c < 3; ++c) {
      DequantizeChannel(ChannelBlockRect(blocks, subsampling, c),
                        quantized.channels[CodingPosition(c)], steps[c], (*lf)[c]);
    }
  }
  ComputeLfContexts(blocks, quantized, subsampling, block_contexts, lf_contexts);
}

}  // namespace vorn
