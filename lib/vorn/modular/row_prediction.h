// The loops that predict one row of a channel. Each calls `visit` for every column in turn, and
// gets the sample back from it: the decoder reads a residual and stores the sample there, and the
// encoder looks the sample up and emits its residual.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vorn/base/integer_math.h"
#include "vorn/modular/flat_tree.h"
#include "vorn/modular/modular_image.h"
#include "vorn/modular/predictor.h"
#include "vorn/modular/sample_properties.h"
#include "vorn/modular/tree_shortcut.h"
#include "vorn/modular/weighted_predictor.h"

namespace vorn {

// visit(x, prediction, W + N - NW). The sum wraps to 32 bits, as the property of a tree walk does.
template <typename Visit>
VORN_INLINE void PredictGradientRow(const ModularChannel& channel, size_t y, const Visit& visit) {
  const size_t width = channel.width;
  if (y == 0) {
    int32_t w = 0;
    for (size_t x = 0; x < width; ++x) w = visit(x, w, w);
    return;
  }
  const int32_t* above = channel.Row(y - 1);
  int32_t w = above[0];
  int32_t nw = w;
  for (size_t x = 0; x < width; ++x) {
    const int32_t n = above[x];
    w = visit(x, ClampedGradient(w, n, nw), WrappingSub(WrappingAdd(w, n), nw));
    nw = n;
  }
}

// visit(x, neighbours, weighted prediction). Without kWeighted `state` may be null, and that
// prediction is all zeros.
template <bool kWeighted, typename Visit>
VORN_INLINE void PredictRow(const ModularChannel& channel, size_t y, WeightedPredictorState* state,
                            const Visit& visit) {
  const size_t width = channel.width;
  const NeighbourRows rows(channel.plane, width, y);
  if constexpr (kWeighted) {
    WeightedRowPredictor weighted(*state, channel.plane, y);
    for (size_t x = 0; x < width; ++x) {
      const Neighbours at = rows.At(x);
      weighted.Update(x, visit(x, at, weighted.Predict(x, at)));
    }
  } else {
    for (size_t x = 0; x < width; ++x) visit(x, rows.At(x), WeightedPrediction());
  }
}

// Predicts the rows of one channel, from the top down, under any tree.
class TreePredictor {
 public:
  // The tree and the image outlive this object.
  Status Init(const FlatTree& tree, const ModularImage& image, size_t channel, size_t stream_index,
              const WeightedPredictorParams& weighted_params) {
    nodes_ = tree.nodes.data();
    channel_ = &image.channels[channel];
    VORN_TRY(shortcut_.Init(tree, channel_->NumSamples()));
    if (tree.uses_weighted) {
      VORN_TRY_ASSIGN(weighted_, WeightedPredictorState::Create(image.memory, weighted_params,
                                                                channel_->width));
    }
    return properties_.Init(image, channel, stream_index, tree.num_references,
                            tree.uses_rare_properties);
  }

  // visit(x, leaf, prediction + offset)
  template <typename Visit>
  VORN_INLINE void PredictTreeRow(size_t y, const Visit& visit) {
    properties_.BeginRow(y);
    const auto walk = [&](size_t x, const Neighbours& at,
                          const WeightedPrediction& weighted) VORN_INLINE_LAMBDA {
      const int32_t* values = properties_.Compute(x, at, weighted.max_error);
      const FlatTreeNode& leaf = FindLeaf(nodes_, shortcut_.StartNode(values), values);
      return visit(x, leaf, LeafPrediction(leaf.predictor, at, weighted.value) + leaf.offset);
    };
    if (weighted_) {
      PredictRow<true>(*channel_, y, &*weighted_, walk);
    } else {
      PredictRow<false>(*channel_, y, nullptr, walk);
    }
  }

 private:
  // Most trees mix just these two predictors, in an order that no branch predictor learns.
  static VORN_INLINE int64_t LeafPrediction(Predictor predictor, const Neighbours& at,
                                            int64_t weighted) {
    const int64_t usual[2] = {ClampedGradient(at.w, at.n, at.nw), weighted};
    const size_t index = static_cast<size_t>(predictor) - static_cast<size_t>(Predictor::kGradient);
    return VORN_LIKELY(index < 2) ? usual[index] : Predict(predictor, at);
  }

  const FlatTreeNode* nodes_ = nullptr;
  TreeShortcut shortcut_;
  const ModularChannel* channel_ = nullptr;
  std::optional<WeightedPredictorState> weighted_;
  SampleProperties properties_;
};

}  // namespace vorn
