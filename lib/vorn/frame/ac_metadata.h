// The AC metadata of one LF group of a VarDCT frame, which travels as a Modular image of four
// channels: the chroma-from-luma factors of X and of B per tile, a list of varblocks, and the
// sharpness of the edge-preserving filter per block.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/frame/shared_frame_state.h"
#include "vorn/headers/chroma_subsampling.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// The shapes of the channels, without planes.
std::vector<ModularChannel> DescribeAcMetadataChannels(const Rect& blocks, size_t num_varblocks);

// Checks the decoded channels and fills `blocks` of the frame's per-block planes from them. Returns
// the KindBit of every transform kind that occurs.
ValueOrStatus<uint32_t> UnpackAcMetadata(const ModularImage& metadata, const Rect& blocks,
                                         const ChromaSubsampling& subsampling,
                                         SharedFrameState& shared);

}  // namespace vorn
