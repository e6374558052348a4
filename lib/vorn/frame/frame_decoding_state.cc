/*
 * Prepares and holds what the decoding of a frame's sections shares. InitForFrame resets the
 * per-frame members. The storage methods then size the coefficient orders and sums, and the last
 * two methods fill sigma and noise for the areas they are given. Much of this works on `shared`,
 * which is either owned here or borrowed from an encoder.
 */
#include "vorn/frame/frame_decoding_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vorn/base/integer_math.h"
#include "vorn/base/plane_ops.h"
#include "vorn/frame/vardct/coeff_order.h"
#include "vorn/render/epf_sigma.h"

namespace vorn {
namespace {

// Gives 0.8^(scale - 2): scale 2 leaves the step alone, 3 gives 0.8 and 0 gives 1.5625. The cast
// comes before the subtraction, since unsigned arithmetic would wrap below 2.
float StepMultiplier(uint32_t matrix_scale) {
  constexpr float kFactorPerUnit = 0.8f;
  constexpr float kNeutralScale = 2.0f;
  return std::pow(kFactorPerUnit, static_cast<float>(matrix_scale) - kNeutralScale);
}

}  // namespace

FrameDecodingState::FrameDecodingState(const VornMemoryManager* manager)
    : own_shared_(std::in_place, manager), shared(*own_shared_), decoded_frame(manager, nullptr) {}

// `own_shared_` stays empty here, so every write through `shared` changes the encoder's own state.
FrameDecodingState::FrameDecodingState(SharedFrameState& encoder_state)
    : shared(encoder_state), decoded_frame(encoder_state.memory, nullptr) {}

Status FrameDecodingState::InitForFrame(const FrameHeader& header) {
  // The pipeline goes first, as its stages refer to members reset below.
  pipeline = nullptr;
  image_output = {};
  coefficients = {};
  used_kinds = 0;
  x_multiplier = StepMultiplier(header.x_qm_scale);
  b_multiplier = StepMultiplier(header.b_qm_scale);

  inverse_sigma = FloatPlane();
  const RestorationFilter& filter = header.restoration_filter;
  if (filter.epf_iterations == 0) return Status::Ok();
  VORN_TRY_ASSIGN(inverse_sigma, FloatPlane::Create(shared.memory, shared.sizes.xsize_blocks,
                                                    shared.sizes.ysize_blocks));
  // Modular frames get one sigma for all blocks. For others the plane's values come from
  // ComputeInverseSigma.
  if (header.IsModular()) FillPlane(ModularEpfInverseSigma(filter), &inverse_sigma);
  return Status::Ok();
}

Status FrameDecodingState::ResetCoeffOrderStorage(size_t num_passes, uint32_t buckets) {
  // A size of 0 marks the orders as absent, so nothing is moved, while the buffer stays for reuse.
  shared.coeff_order_size = 0;
  return EnsureCoeffOrderStorage(num_passes, buckets);
}

// Each pass moves to its new place, the last first, so that none is overwritten before it moves.
Status FrameDecodingState::EnsureCoeffOrderStorage(size_t num_passes, uint32_t buckets) {
  // This is the distance between passes, so `num_passes` must not change while orders are kept.
  const size_t old_size = shared.coeff_order_size;
  const size_t size = CoeffOrderSizeOfBuckets(buckets);
  if (size <= old_size) return Status::Ok();
  if (shared.coeff_orders.size() < num_passes * size) {
    VORN_TRY(shared.coeff_orders.ResizeUninitialized(num_passes * size));
  }
  uint32_t* orders = shared.coeff_orders.data();
  // Growing from 100 to 150 with 3 passes moves pass 2 from 200 to 300, then pass 1 from 100 to
  // 150. Pass 1 overlaps its new place, hence the backward copy. Pass 0 stays.
  for (size_t pass = num_passes; old_size != 0 && pass-- > 1;) {
    std::copy_backward(orders + pass * old_size, orders + (pass + 1) * old_size,
                       orders + pass * size + old_size);
  }
  shared.coeff_order_size = size;
  return Status::Ok();
}

Status FrameDecodingState::CreateCoefficientStore(const PassesInfo& passes, bool force_32_bits) {
  uint32_t value_bits = 0;
  uint32_t shift = 0;
  for (size_t pass = 0; pass < passes.num_passes; ++pass) {
    value_bits = std::max(value_bits, pass_codes[pass].code.max_value_bits);
    shift = std::max(shift, passes.shift[pass]);
  }
  // Needs `pass_codes` filled in. With 3 passes, 10 value bits and shift 2, the sum takes 10 + 2 +
  // 2 = 14 bits and fits the 15 of int16_t; 12 value bits would need 32-bit storage.
  const uint32_t sum_bits = value_bits + shift + CeilLog2(passes.num_passes);
  if (sum_bits <= std::numeric_limits<int16_t>::digits && !force_32_bits) {
    VORN_TRY_ASSIGN(coefficients, CreateCoefficientImage<int16_t>(shared.memory, shared.sizes));
  } else {
    VORN_TRY_ASSIGN(coefficients, CreateCoefficientImage<int32_t>(shared.memory, shared.sizes));
  }
  return Status::Ok();
}

Status FrameDecodingState::ComputeInverseSigma(const FrameHeader& header, const Rect& blocks) {
  if (header.restoration_filter.epf_iterations == 0) return Status::Ok();
  return ComputeEpfInverseSigma(header.restoration_filter, blocks, shared.quantizer.scale(),
                                shared.transform_kinds, shared.raw_quant_field,
                                shared.epf_sharpness, &inverse_sigma);
}

void FrameDecodingState::GenerateNoise(const FrameHeader& header, size_t group,
                                       const PipelineGroupInput& input) const {
  const size_t first_channel = kNumColorChannels + header.NumExtraChannels();
  // Noise channels come after the colour and extra ones; no more channels means no noise.
  if (input.NumChannels() == first_channel) return;
  NoiseTargets targets;
  for (size_t c = 0; c < targets.size(); ++c) {
    const PlaneRegion region = input.Region(first_channel + c);
    targets[c] = {region.plane, region.rect};
  }
  const FrameSizes& sizes = shared.sizes;
  // Groups are numbered row by row: with 5 per row, group 13 is column 3, row 2.
  GenerateGroupNoise(frame_counters, group % sizes.xsize_groups, group / sizes.xsize_groups,
                     sizes.group_dim, header.upsampling, targets);
}

}  // namespace vorn
