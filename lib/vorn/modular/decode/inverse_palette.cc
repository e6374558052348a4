/*
 * Restores channels from palette indices after decoding, and shapes the channel list for them
 * before. UpdateChannelsForPalette leaves the palette at the front and one index channel in the
 * run's place. InversePalette relies on that layout: it makes room beside the index channel for
 * the other components, turns indices into colours, then drops the palette. Without prediction the
 * lookup runs in place, row by row; with it, the indices move to a plane of their own and each
 * component is one task.
 */
#include "vorn/modular/decode/inverse_palette.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "vorn/modular/palette_entries.h"
#include "vorn/modular/row_prediction.h"

namespace vorn {
namespace {

// A palette of one component never uses implicit entries, unless it has no others.
void LookUpClampedRow(const ModularChannel& palette, int32_t* row, size_t width) {
  const int32_t* entries = palette.Row(0);
  // The caller has ruled out an empty palette, so `last` is at least 0 and the clamp is valid.
  // With 4 entries, index -1 reads entry 0 and index 9 reads entry 3.
  const auto last = static_cast<int32_t>(palette.width) - 1;
  for (size_t x = 0; x < width; ++x) row[x] = entries[std::clamp(row[x], 0, last)];
}

// The indices are in outputs[0], which is therefore written last.
Status LookUpColors(const ModularChannel& palette, int bit_depth, Span<ModularChannel> outputs,
                    RunnerHandle runner) {
  const size_t width = outputs[0].width;
  return RunParallel(runner, outputs[0].height, NoopThreadInit, [&](uint32_t y, size_t) {
    int32_t* indices = outputs[0].Row(y);
    if (outputs.size() == 1 && !palette.empty()) return LookUpClampedRow(palette, indices, width);
    // Counting down reaches outputs[0] at the end. There `out` and `indices` are the same row,
    // which works because each index is read before its own position is overwritten.
    for (size_t k = outputs.size(); k-- > 0;) {
      const PaletteComponent component(palette, k, bit_depth);
      int32_t* out = outputs[k].Row(y);
      for (size_t x = 0; x < width; ++x) out[x] = component.GetPaletteValue(indices[x]);
    }
  });
}

template <bool kWeighted>
void LookUpWithDeltas(const ModularTransform& transform, const PaletteComponent& component,
                      const Int32Plane& indices, WeightedPredictorState* state,
                      ModularChannel& out) {
  // Negative indices are below `num_deltas` too, so they also get a prediction. With 3 deltas,
  // indices 2 and -1 are added to the prediction, while index 3 is taken as a plain colour.
  const auto num_deltas = static_cast<int32_t>(transform.num_deltas);
  for (size_t y = 0; y < out.height; ++y) {
    const int32_t* index_row = indices.Row(y);
    int32_t* row = out.Row(y);
    PredictRow<kWeighted>(out, y, state,
                          [&](size_t x, const Neighbours& at, const WeightedPrediction& weighted) {
                            // The sum of entry and prediction is formed in 64 bits and cut to 32
                            // only when it is stored.
                            int64_t value = component.GetPaletteValue(index_row[x]);
                            if (index_row[x] < num_deltas)
                              value += Predict(transform.predictor, at, weighted.value);
                            return row[x] = static_cast<int32_t>(value);
                          });
  }
}

Status LookUpColorsAndDeltas(const ModularTransform& transform, const ModularImage& image,
                             const WeightedPredictorParams& weighted_params,
                             Span<ModularChannel> outputs, RunnerHandle runner) {
  // The indices leave outputs[0] because its task writes colours while other tasks still read
  // indices, and because prediction must see finished samples of the output. Shrink then gives
  // outputs[0] a fresh plane.
  const Int32Plane indices = std::move(outputs[0].plane);
  VORN_TRY(outputs[0].Shrink(image.memory));
  // A row is predicted from samples above it, so rows can't be split among tasks as in
  // LookUpColors. Components don't depend on each other and share the indices read-only.
  return RunParallel(runner, outputs.size(), NoopThreadInit, [&](uint32_t k, size_t) -> Status {
    const PaletteComponent component(image.channels[0], k, image.bit_depth);
    if (transform.predictor == Predictor::kWeighted) {
      // The state belongs to one component's pass over its rows, hence one for each task.
      VORN_TRY_ASSIGN(
          WeightedPredictorState state,
          WeightedPredictorState::Create(image.memory, weighted_params, outputs[k].width));
      LookUpWithDeltas<true>(transform, component, indices, &state, outputs[k]);
    } else {
      LookUpWithDeltas<false>(transform, component, indices, nullptr, outputs[k]);
    }
    return Status::Ok();
  });
}

// Inserts `count` uninitialised channels after the one at `position`, in its shape.
Status InsertChannelsLike(size_t position, size_t count, ModularImage& image) {
  // `model` refers into the vector that grows below, so it must not be used after the insert.
  const ModularChannel& model = image.channels[position];
  // The new channels are built apart, so a failed allocation leaves the image's list as it was.
  std::vector<ModularChannel> added(count);
  for (ModularChannel& channel : added) {
    VORN_TRY_ASSIGN(channel, CreateModularChannel(image.memory, model.width, model.height,
                                                  model.hshift, model.vshift));
  }
  image.channels.insert(image.channels.begin() + position + 1,
                        std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
  return Status::Ok();
}

}  // namespace

Status UpdateChannelsForPalette(const ModularTransform& transform, ModularImage& image) {
  const size_t first = transform.begin_channel;
  const size_t count = transform.num_channels;
  VORN_TRY(image.CheckChannelRange(first, first + count - 1));
  // A run among the meta channels shrinks to its index channel, and the palette then adds one.
  // With 2 meta channels and a run of both, the count goes 2, 1, 2.
  if (first < image.num_meta_channels) image.num_meta_channels -= count - 1;
  ++image.num_meta_channels;

  std::vector<ModularChannel>& channels = image.channels;
  channels.erase(channels.begin() + first + 1, channels.begin() + first + count);
  // Tested before the palette is added, so the list ends with at most kMaxModularChannels.
  VORN_REQUIRE(channels.size() < kMaxModularChannels);
  // The palette has a column for each entry, deltas included, and a row for each component.
  // InversePalette reads the number of components back from its height.
  channels.emplace(channels.begin(), transform.num_colors + transform.num_deltas, count,
                   ModularChannel::kNoGeometry, ModularChannel::kNoGeometry);
  return Status::Ok();
}

Status InversePalette(const ModularTransform& transform, ModularImage& image,
                      const WeightedPredictorParams& weighted_params, RunnerHandle runner) {
  // The palette in front has moved the index channel one place on from `begin_channel`.
  const size_t index_channel = size_t{transform.begin_channel} + 1;
  VORN_REQUIRE(image.num_meta_channels > 0 && index_channel < image.channels.size());
  const size_t count = image.channels[0].height;
  // A count of zero would make `count - 1` wrap below.
  VORN_REQUIRE(count == transform.num_channels && count > 0);
  VORN_TRY(InsertChannelsLike(index_channel, count - 1, image));

  // Taken only after the insertion, which may move the channels in memory.
  const Span<ModularChannel> outputs(&image.channels[index_channel], count);
  if (!outputs[0].empty()) {
    // A predictor other than kZero matters even without deltas, since negative indices are
    // predicted as well.
    const bool has_deltas = transform.num_deltas != 0 || transform.predictor != Predictor::kZero;
    VORN_TRY(has_deltas ? LookUpColorsAndDeltas(transform, image, weighted_params, outputs, runner)
                        : LookUpColors(image.channels[0], image.bit_depth, outputs, runner));
  }

  // Reverses the count in UpdateChannelsForPalette while the palette is still in the list, so both
  // sides of the comparison include it. With 2 meta channels and 2 components, the count goes 2,
  // 3, 2.
  if (index_channel < image.num_meta_channels) image.num_meta_channels += count - 1;
  --image.num_meta_channels;
  // The palette goes last, because the lookups read it as channel 0.
  image.channels.erase(image.channels.begin());
  return Status::Ok();
}

}  // namespace vorn
