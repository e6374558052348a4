// All that lasts longer than one section while the frames of an image are decoded.

#pragma once

#include <vorn/memory_manager.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/entropy/decode/entropy_code.h"
#include "vorn/frame/pipeline_options.h"
#include "vorn/frame/shared_frame_state.h"
#include "vorn/frame/vardct/coefficient_image.h"
#include "vorn/headers/frame_header.h"
#include "vorn/headers/image_with_metadata.h"
#include "vorn/render/image_output.h"
#include "vorn/render/output_color_info.h"
#include "vorn/render/stage_pipeline.h"

namespace vorn {

// How the HF coefficients of one pass are coded.
struct PassCode {
  EntropyCode code;
  ContextMap context_map;
};

struct FrameDecodingState {
  // `manager` must outlive the state.
  explicit FrameDecodingState(const VornMemoryManager* manager);
  // For an encoder that decodes its own choices; `encoder_state` must outlive this state.
  explicit FrameDecodingState(SharedFrameState& encoder_state);
  FrameDecodingState(const FrameDecodingState&) = delete;
  FrameDecodingState& operator=(const FrameDecodingState&) = delete;

  // Forgets the previous frame's pipeline and outputs. `shared` already describes the new frame.
  Status InitForFrame(const FrameHeader& header);

  // Makes room in `shared` for the orders of `buckets` in every pass. The first drops the orders
  // that are there; the second keeps them, and never shrinks the room.
  Status ResetCoeffOrderStorage(size_t num_passes, uint32_t buckets);
  Status EnsureCoeffOrderStorage(size_t num_passes, uint32_t buckets);

  // Makes `coefficients` wide enough for every sum that `pass_codes` can give.
  Status CreateCoefficientStore(const PassesInfo& passes, bool force_32_bits);

  // Computes `inverse_sigma` for whole varblocks of a VarDCT frame, if the frame has EPF on.
  Status ComputeInverseSigma(const FrameHeader& header, const Rect& blocks);

  // Fills the group's noise channels, if the pipeline has them.
  void GenerateNoise(const FrameHeader& header, size_t group,
                     const PipelineGroupInput& input) const;

  // Replaces `pipeline`. The frame goes to `image_output`, or to `output` when that has no target.
  Status BuildRenderPipeline(const FrameHeader& header, ImageWithMetadata* output,
                             const PipelineOptions& options);

 private:
  std::optional<SharedFrameState> own_shared_;

 public:
  SharedFrameState& shared;

  // The KindBit of every kind in the frame. LF groups add theirs in parallel.
  std::atomic<uint32_t> used_kinds{0};
  // Extra factors on the quantisation steps of X and B.
  float x_multiplier = 1.0f;
  float b_multiplier = 1.0f;
  std::array<PassCode, kMaxNumPasses> pass_codes;
  // The sum of the passes so far, in the narrowest type that holds it. Single passes need none.
  std::variant<std::monostate, CoefficientImage16, CoefficientImage32> coefficients;
  // One value per block when EPF is on.
  FloatPlane inverse_sigma;

  NoiseFrameCounters frame_counters;
  // The level of an LF frame that has been begun but not rendered in full, else 0.
  uint32_t unfinished_lf_level = 0;

  OutputColorInfo output_color;
  ImageOutput image_output;
  // The frame on its way to a reference slot.
  ImageWithMetadata decoded_frame;

  // Last, because its stages refer to the members above.
  std::unique_ptr<StagePipeline> pipeline;
};

}  // namespace vorn
