// What a described frame must decode to, worked out in double precision, and random content for
// such frames.

#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "support/decode_file.h"
#include "support/double_plane.h"
#include "support/stream_builder.h"
#include "vorn/base/plane.h"

namespace vorn::test {

// A number from `low` to `high` that depends only on `keys`.
int32_t Scramble(int32_t low, int32_t high, std::initializer_list<size_t> keys);

// Has random LF values, coefficients, quantisation values and chroma-from-luma factors.
FrameRecipe RandomVarDctFrame(const StreamBuilder& stream);

// A random choice among the kinds of up to 32x32 pixels.
TransformKind RandomSmallKind(size_t bx, size_t by);

// The LF image that the frame codes, smoothed unless the frame says not to.
DoublePlanes ReferenceLfImage(const FrameRecipe& frame);

// The channels of a VarDCT frame without filters after that many passes, before the colour
// transform.
DoublePlanes ReferenceVarDctChannels(const FrameRecipe& frame, const DoublePlanes& lf,
                                     size_t num_passes);

// The pixels of a whole frame, which for XYB are linear.
DoublePlanes ReferenceVarDctPixels(const FrameRecipe& frame);

// Doubles the subsampled channels, and undoes the colour transform.
DoublePlanes ReferenceColors(const FrameHeader& header, DoublePlanes channels);

DoublePlanes ToDoublePlanes(const Pixels& pixels);
DoublePlanes ToDoublePlanes(const FloatImage& image);

// The colour channels and extra channels of the last frame; nothing if decoding fails.
DoublePlanes DecodeLastFrame(const StreamBuilder& stream, DecodeOptions options = {});

}  // namespace vorn::test
