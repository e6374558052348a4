// What encoder and decoder both know about the current frame, and the earlier frames that it may
// draw on.

#pragma once

#include <vorn/memory_manager.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_vector.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"
#include "vorn/frame/features/noise.h"
#include "vorn/frame/features/patches.h"
#include "vorn/frame/features/reference_slots.h"
#include "vorn/frame/features/splines.h"
#include "vorn/frame/vardct/block_context_map.h"
#include "vorn/frame/vardct/chroma_from_luma_map.h"
#include "vorn/frame/vardct/coeff_order.h"
#include "vorn/frame/vardct/dequant_tables.h"
#include "vorn/frame/vardct/quantizer.h"
#include "vorn/frame/vardct/transform_kind_map.h"
#include "vorn/headers/codestream_headers.h"
#include "vorn/headers/frame_header.h"
#include "vorn/headers/frame_sizes.h"

namespace vorn {

// Its members point at each other, so it stays where it was made.
struct SharedFrameState {
  // `manager` must outlive the state.
  explicit SharedFrameState(const VornMemoryManager* manager) : memory(manager) {}
  SharedFrameState(const SharedFrameState&) = delete;
  SharedFrameState& operator=(const SharedFrameState&) = delete;

  // Takes the frame's sizes, resets chroma from luma, and for a VarDCT frame makes the per-block
  // planes anew. Fails when the frame names an LF frame that is not stored.
  Status InitForFrame(const FrameHeader& header);

  // Makes the per-block planes, all but the LF image, and chroma from luma anew for `sizes`.
  Status CreateBlockPlanes();

  const uint32_t* CoeffOrders(size_t pass) const {
    return coeff_orders.data() + pass * coeff_order_size;
  }
  uint32_t* CoeffOrders(size_t pass) { return coeff_orders.data() + pass * coeff_order_size; }

  const VornMemoryManager* const memory;
  const CodestreamHeaders* headers = nullptr;
  FrameSizes sizes;

  DequantTables dequant_tables;
  Quantizer quantizer{dequant_tables};
  ChromaFromLumaMap chroma_from_luma;
  BlockContextMap block_contexts;

  // One entry per 8x8 block. A varblock's quantisation value is that of its first block.
  TransformKindMap transform_kinds;
  Int32Plane raw_quant_field;
  BytePlane epf_sharpness;
  // See BlockContextMap::LfContext.
  BytePlane lf_contexts;

  // The LF image, one sample per block: `lf_storage`, or the LF frame that the frame names.
  FloatImage lf_storage;
  const FloatImage* lf = &lf_storage;

  // `coeff_order_size` entries per pass.
  ManagedVector<uint32_t> coeff_orders{memory};
  size_t coeff_order_size = kMaxCoeffOrderSize;
  // The groups choose among this many copies of the HF contexts.
  size_t num_histogram_sets = 0;

  // Only these two outlast a frame. An LF frame is stored at its level minus 1.
  std::array<FloatImage, kNumLfLevels> lf_frames;
  ReferenceSlots reference_slots;

  NoiseIntensityTable noise{};
  PatchTable patches{memory, &reference_slots};
  SplineSet splines{memory};

 private:
  Status ChooseLfSource(const FrameHeader& header);
};

}  // namespace vorn
