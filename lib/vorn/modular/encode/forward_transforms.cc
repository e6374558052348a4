/*
 * Applies an RCT, a palette or a squeeze at three levels, each built on the one before: change the
 * channels, record the transform in the image's list, and keep it only if it pays. A bool carries
 * the answer that a transform does not apply up through the levels, apart from the error status.
 * The trial can take a transform back because the one it has just added is the last in the list.
 */
#include "vorn/modular/encode/forward_transforms.h"

#include <utility>
#include <vector>

#include "vorn/modular/decode/inverse_transforms.h"
#include "vorn/modular/encode/cost_estimate.h"
#include "vorn/modular/encode/forward_palette.h"
#include "vorn/modular/encode/forward_squeeze.h"
#include "vorn/modular/rct.h"
#include "vorn/modular/squeeze.h"

namespace vorn {
namespace {

ValueOrStatus<bool> ApplyRct(const ModularTransform& transform, ModularImage& image,
                             RunnerHandle runner) {
  // An RCT works on three neighbouring channels, so begin to begin + 2 must all be in range.
  const size_t begin = transform.begin_channel;
  if (transform.rct_type == 0 || !image.CheckChannelRange(begin, begin + 2).ok()) return false;
  VORN_TRY(ForwardRct(image, begin, transform.rct_type, runner));
  return true;
}

// The record keeps its empty list: the decoder derives the same steps, and a step that is spelled
// out cannot span more than 19 channels.
ValueOrStatus<bool> ApplySqueeze(const ModularTransform& transform, ModularImage& image) {
  const std::vector<SqueezeStep> steps =
      transform.squeeze_steps.empty() ? ChooseDefaultSqueezeSteps(image) : transform.squeeze_steps;
  // Plays the steps through on the channel count alone, so that a bad step or too many channels is
  // found before any sample changes. With 3 channels, a step over 3 gives 6, and the next step is
  // checked against those 6.
  size_t num_channels = image.channels.size();
  for (const SqueezeStep& step : steps) {
    if (!step.CheckRange(num_channels).ok()) return false;
    num_channels += step.num_channels;
  }
  if (steps.empty() || num_channels > kMaxModularChannels) return false;
  VORN_TRY(ForwardSqueeze(image, steps));
  return true;
}

}  // namespace

ValueOrStatus<bool> ApplyForwardTransform(ModularTransform& transform, ModularImage& image,
                                          const WeightedPredictorParams& weighted_params,
                                          RunnerHandle runner) {
  switch (transform.kind) {
    case ModularTransformKind::kRct:
      return ApplyRct(transform, image, runner);
    case ModularTransformKind::kPalette:
      return ForwardPalette(transform, image, weighted_params);
    case ModularTransformKind::kSqueeze:
      return ApplySqueeze(transform, image);
  }
  return false;
}

ValueOrStatus<bool> ApplyTransform(ModularImage& image, ModularTransform transform,
                                   const WeightedPredictorParams& weighted_params,
                                   RunnerHandle runner) {
  VORN_TRY_ASSIGN(const bool applied,
                  ApplyForwardTransform(transform, image, weighted_params, runner));
  if (applied) image.transforms.push_back(std::move(transform));
  return applied;
}

ValueOrStatus<bool> TryTransform(ModularImage& image, const ModularTransform& transform,
                                 SpeedTier speed_tier,
                                 const WeightedPredictorParams& weighted_params, float cost_before,
                                 RunnerHandle runner) {
  VORN_TRY_ASSIGN(const bool applied, ApplyTransform(image, transform, weighted_params, runner));
  // Above that tier the transform is kept untested, and `cost_before` is not read.
  if (!applied || speed_tier > kFastestTransformTrialTier) return applied;
  // A tie keeps the transform.
  if (EstimateModularCost(image) <= cost_before) return true;
  VORN_TRY(RevertLastTransform(image, weighted_params, runner));
  return false;
}

}  // namespace vorn
