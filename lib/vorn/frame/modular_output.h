// Turns a frame's decoded Modular channels into the floats that the render pipeline takes.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/frame/vardct/dequant_tables.h"
#include "vorn/headers/frame_header.h"
#include "vorn/modular/modular_image.h"
#include "vorn/render/stage_pipeline.h"

namespace vorn {

// How many channels the colours take when they are coded as Modular: 1 or 3.
size_t NumCodedColorChannels(const FrameHeader& header);

// Samples are signed 32-bit integers, or the bit patterns of floats.
inline bool FitsModularSample(const BitDepth& depth) {
  return depth.bits_per_sample <= (depth.floating_point ? 32u : 31u);
}

// `image` holds the frame's channels, or a group's part of them, with no transform left to undo.
// `rect` is where in it the group of `input` lies, in pixels of the frame.
Status WriteToPipelineInput(const FrameHeader& header, const DequantTables& dequant_tables,
                            const ModularImage& image, const Rect& rect,
                            const PipelineGroupInput& input);

// Widens floats of the format `depth`. The highest exponent of a narrow format is an ordinary one:
// it means neither infinity nor NaN.
void IntBitsToFloatRow(const int32_t* in, const BitDepth& depth, size_t count, float* out);

}  // namespace vorn
