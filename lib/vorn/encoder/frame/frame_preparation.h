// Brings a frame's pixels into the form that is coded: in the frame's colour transform, at its
// coded resolution and, for VarDCT, in whole blocks.

#pragma once

#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/encoder/frame/frame_job.h"
#include "vorn/encoder/state/frame_planes.h"

namespace vorn {

struct PreparedFrame {
  FramePlanes planes;
  // The input in linear light, at full resolution. Empty unless the encoder will compare against
  // it.
  FloatImage linear;
};

// `region` is in pixels of the input. On the way this settles the header's matrix scales and noise
// flag, and the state's noise table.
ValueOrStatus<PreparedFrame> PrepareFramePixels(const FrameJob& job, const Rect& region);

}  // namespace vorn
