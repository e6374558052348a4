/*
 * Dispatches each transform to the code for its kind, once to reshape the channel list before
 * decoding and once to restore the samples after it. UpdateChannels must run over the list from
 * first to last, and RevertTransforms goes back from the end, since each transform refers to the
 * channels that the ones before it left.
 */
#include "vorn/modular/decode/inverse_transforms.h"

#include "vorn/modular/decode/inverse_palette.h"
#include "vorn/modular/decode/inverse_squeeze.h"
#include "vorn/modular/rct.h"
#include "vorn/modular/squeeze.h"

namespace vorn {
namespace {

Status UpdateChannelsForSqueeze(std::vector<SqueezeStep>& steps, ModularImage& image) {
  // The defaults depend on the channels as they are now, so they are stored in the transform for
  // InverseSqueeze to find later.
  if (steps.empty()) steps = ChooseDefaultSqueezeSteps(image);
  // SqueezeChannelList edits the list, and this callback leaves out the work on samples.
  const auto no_samples = [](const SqueezeStep&, const ModularChannel&, ModularChannel&,
                             ModularChannel&) { return Status::Ok(); };
  return SqueezeChannelList(steps, image, no_samples);
}

}  // namespace

Status UpdateChannels(ModularTransform& transform, ModularImage& image) {
  switch (transform.kind) {
    case ModularTransformKind::kRct:
      // This transform keeps the shapes, so checking its three channels is enough: a start of 2
      // needs channels 2 to 4.
      return image.CheckChannelRange(transform.begin_channel, size_t{transform.begin_channel} + 2);
    case ModularTransformKind::kPalette:
      return UpdateChannelsForPalette(transform, image);
    case ModularTransformKind::kSqueeze:
      return UpdateChannelsForSqueeze(transform.squeeze_steps, image);
  }
  // Reached only by a kind outside the enumeration.
  return Status::Error();
}

Status UndoTransform(const ModularTransform& transform, ModularImage& image,
                     const WeightedPredictorParams& weighted_params, RunnerHandle runner) {
  switch (transform.kind) {
    case ModularTransformKind::kRct:
      return InverseRct(image, transform.begin_channel, transform.rct_type, runner);
    case ModularTransformKind::kPalette:
      return InversePalette(transform, image, weighted_params, runner);
    case ModularTransformKind::kSqueeze:
      return InverseSqueeze(image, transform.squeeze_steps, runner);
  }
  return Status::Error();
}

Status RevertLastTransform(ModularImage& image, const WeightedPredictorParams& weighted_params,
                           RunnerHandle runner) {
  // The list must not be empty. A transform that fails to undo stays in it.
  VORN_TRY(UndoTransform(image.transforms.back(), image, weighted_params, runner));
  image.transforms.pop_back();
  return Status::Ok();
}

Status RevertTransforms(ModularImage& image, const WeightedPredictorParams& weighted_params,
                        RunnerHandle runner) {
  while (!image.transforms.empty()) VORN_TRY(RevertLastTransform(image, weighted_params, runner));
  return Status::Ok();
}

}  // namespace vorn
