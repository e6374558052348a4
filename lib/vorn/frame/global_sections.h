// The syntax of the two sections that describe a frame as a whole.

#pragma once

#include "vorn/base/bit_reader.h"
#include "vorn/base/status.h"
#include "vorn/frame/frame_decoding_state.h"
#include "vorn/frame/shared_frame_state.h"
#include "vorn/frame/vardct/quant_table_encoding.h"
#include "vorn/headers/frame_header.h"

namespace vorn {

// LF global up to its Modular data: patches, splines, noise, and the scales and contexts of VarDCT.
// May be repeated after NeedsInput.
Status ReadLfGlobalFields(const FrameHeader& header, BitReader& reader, SharedFrameState& shared);

// HF global of a VarDCT frame: the quantisation tables, and the orders and the code of each pass.
// Only what the frame's transform kinds need is kept, so every LF group must have been decoded.
Status ReadHfGlobalFields(const FrameHeader& header, const ModularCode& global_code,
                          BitReader& reader, FrameDecodingState& state);

}  // namespace vorn
