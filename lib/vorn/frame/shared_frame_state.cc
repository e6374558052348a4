/*
 * Readies the shared state for the next frame. The sizes are computed first because the block
 * planes and the LF image are made to them, and the choice of LF source comes last.
 */
#include "vorn/frame/shared_frame_state.h"

#include "vorn/base/plane_ops.h"

namespace vorn {

Status SharedFrameState::InitForFrame(const FrameHeader& header) {
  VORN_REQUIRE(header.headers != nullptr);
  headers = header.headers;
  sizes = ComputeFrameSizes(header);
  coeff_order_size = kMaxCoeffOrderSize;
  chroma_from_luma = ChromaFromLumaMap();
  if (!header.IsModular()) VORN_TRY(CreateBlockPlanes());
  return ChooseLfSource(header);
}

Status SharedFrameState::CreateBlockPlanes() {
  const size_t xsize = sizes.xsize_blocks;
  const size_t ysize = sizes.ysize_blocks;
  VORN_TRY_ASSIGN(raw_quant_field, Int32Plane::Create(memory, xsize, ysize));
  VORN_TRY_ASSIGN(epf_sharpness, BytePlane::Create(memory, xsize, ysize));
  VORN_TRY_ASSIGN(lf_contexts, BytePlane::Create(memory, xsize, ysize));
  VORN_TRY_ASSIGN(transform_kinds, TransformKindMap::Create(memory, xsize, ysize));
  VORN_TRY_ASSIGN(chroma_from_luma, ChromaFromLumaMap::Create(memory, sizes.xsize, sizes.ysize));
  return Status::Ok();
}

Status SharedFrameState::ChooseLfSource(const FrameHeader& header) {
  // Drops the previous frame's LF image and points `lf` back at the state's own storage, which
  // stays empty for a modular frame that names no LF frame.
  lf_storage = FloatImage();
  lf = &lf_storage;
  if (header.HasFlag(FrameFlag::kUseLfFrame)) {
    // Index `lf_level` holds the frame one level up: a frame of level 0 reads entry 0, which a
    // frame of level 1 wrote.
    VORN_REQUIRE(header.lf_level < kNumLfLevels && !lf_frames[header.lf_level].empty());
    lf = &lf_frames[header.lf_level];
    ZeroFillPlane(&lf_contexts);
  } else if (!header.IsModular()) {
    VORN_TRY_ASSIGN(lf_storage, FloatImage::Create(memory, sizes.xsize_blocks, sizes.ysize_blocks));
  }
  return Status::Ok();
}

}  // namespace vorn
