// Turns the quantised LF values of one LF group into the frame's LF image and LF contexts.

#pragma once

#include <array>

#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/frame/vardct/block_context_map.h"
#include "vorn/frame/vardct/chroma_from_luma_map.h"
#include "vorn/headers/chroma_subsampling.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// Where a rectangle of the frame's blocks lies in a channel that may be subsampled.
inline Rect ChannelBlockRect(const Rect& blocks, const ChromaSubsampling& subsampling,
                             size_t channel) {
  const size_t hshift = subsampling.HShift(channel);
  const size_t vshift = subsampling.VShift(channel);
  return {blocks.x0 >> hshift, blocks.y0 >> vshift, blocks.xsize >> hshift, blocks.ysize >> vshift};
}

// `quantized` holds just the LF group `blocks`, its channels in coding order, in steps of
// lf_steps x step_scale. Subsampled channels go to the top left part of their LF planes, and their
// frames have no chroma from luma.
void DequantizeDcRect(const Rect& blocks, const ModularImage& quantized,
                      const std::array<float, 3>& lf_steps, float step_scale,
                      const ChromaFromLumaMap& chroma_from_luma,
                      const ChromaSubsampling& subsampling, const BlockContextMap& block_contexts,
                      FloatImage* lf, BytePlane* lf_contexts);

}  // namespace vorn
