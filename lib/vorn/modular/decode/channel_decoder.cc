/*
 * Decodes the samples of one channel with the simplest loop that its decision tree allows.
 * DecodeModularChannel flattens the tree for the channel and stream, turns the contexts of the
 * leaves into histograms and goes by the shape of the tree. Single leaves and lookups on one
 * property need no walk; other trees take the usual loop, or TreePredictor if they use rare
 * properties or references. The loops read a value for each sample and add it to a prediction made
 * from decoded samples, so the order of rows and reads is part of the format.
 */
#include "vorn/modular/decode/channel_decoder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "vorn/base/integer_math.h"
#include "vorn/base/plane_ops.h"
#include "vorn/modular/flat_tree.h"
#include "vorn/modular/row_prediction.h"
#include "vorn/modular/tree_shortcut.h"
#include "vorn/modular/weighted_predictor.h"

namespace vorn {
namespace {

// In this file the `context` of a leaf is already its histogram.

VORN_INLINE int32_t AddResidual(int64_t prediction, uint32_t value, uint32_t multiplier = 1) {
  // Unsigned arithmetic wraps where a signed overflow would be undefined. With a prediction of 10
  // and a multiplier of 2, the value 3 stands for -2 and gives 6.
  return static_cast<int32_t>(static_cast<uint32_t>(prediction) +
                              static_cast<uint32_t>(ZigZagDecode(value)) * multiplier);
}

// Serves a leaf that predicts zero, so the leaf's offset takes the place of the prediction.
template <typename Coding>
VORN_NOINLINE void DecodeUnpredicted(const ChannelSource& source, const FlatTreeNode leaf,
                                     ModularChannel& channel) {
  SymbolCursor<Coding> cursor(source.symbols, source.bits);
  const size_t width = channel.width;
  for (size_t y = 0; y < channel.height; ++y) {
    int32_t* row = channel.Row(y);
    for (size_t x = 0; x < width; ++x) {
      row[x] = AddResidual(leaf.offset, cursor.ReadValue(leaf.context), leaf.multiplier);
    }
  }
}

// `histogram_of` is given the gradient property, and returns what the cursor reads a value with.
template <typename Coding, typename HistogramOf>
VORN_NOINLINE void DecodeGradient(const ChannelSource& source, const HistogramOf histogram_of,
                                  ModularChannel& channel) {
  SymbolCursor<Coding> cursor(source.symbols, source.bits);
  for (size_t y = 0; y < channel.height; ++y) {
    int32_t* VORN_RESTRICT row = channel.Row(y);
    PredictGradientRow(
        channel, y, [&](size_t x, int32_t prediction, int64_t gradient) VORN_INLINE_LAMBDA {
          // No offset or multiplier is applied, so this loop fits only trees whose leaves have an
          // offset of 0 and a multiplier of 1.
          return row[x] = AddResidual(prediction, cursor.ReadValue(histogram_of(gradient)));
        });
  }
}

// The histogram depends on the weighted predictor's max_error, so it can be chosen only once that
// is known for the sample. One state serves all the rows, which must therefore be decoded from the
// top.
template <typename Coding>
VORN_NOINLINE void DecodeWeighted(const ChannelSource& source,
                                  const SinglePropertyLookup::View lookup,
                                  WeightedPredictorState& state, ModularChannel& channel) {
  SymbolCursor<Coding> cursor(source.symbols, source.bits);
  for (size_t y = 0; y < channel.height; ++y) {
    int32_t* row = channel.Row(y);
    PredictRow<true>(
        channel, y, &state,
        [&](size_t x, const Neighbours&, const WeightedPrediction& weighted) VORN_INLINE_LAMBDA {
          return row[x] = AddResidual(weighted.value,
                                      cursor.ReadValue(lookup.Context(weighted.max_error)));
        });
  }
}

template <typename Coding>
VORN_NOINLINE void DecodeWithTree(const ChannelSource& source, TreePredictor& predictor,
                                  ModularChannel& channel) {
  SymbolCursor<Coding> cursor(source.symbols, source.bits);
  for (size_t y = 0; y < channel.height; ++y) {
    int32_t* row = channel.Row(y);
    predictor.PredictTreeRow(
        y, [&](size_t x, const FlatTreeNode& leaf, int64_t guess) VORN_INLINE_LAMBDA {
          // The guess is used as PredictTreeRow gives it; only the multiplier is applied here.
          return row[x] = AddResidual(guess, cursor.ReadValue(leaf.context), leaf.multiplier);
        });
  }
}

// What the loop over the rows of a channel needs when its tree splits on none of the rare
// properties.
struct UsualTreeRows {
  // The tree outlives this object.
  Status Init(const FlatTree& tree, const ModularImage& image, size_t channel, size_t stream_index,
              const WeightedPredictorParams& weighted_params) {
    nodes = tree.nodes.data();
    VORN_TRY(shortcut.Init(tree, image.channels[channel].NumSamples()));
    // These two hold for the whole channel. BeginRow sets the row, and DecodeUsualTreeRow the
    // properties that change with each sample.
    properties[property::kChannel] = static_cast<int32_t>(channel);
    properties[property::kStream] = static_cast<int32_t>(stream_index);
    const size_t width = image.channels[channel].width;
    // The two extra samples are the margins that BeginRow fills, at indices 0 and width + 1.
    VORN_TRY_ASSIGN(padded_above, ManagedArray<int32_t>::Create(image.memory, width + 2));
    if (tree.uses_weighted) {
      VORN_TRY_ASSIGN(weighted,
                      WeightedPredictorState::Create(image.memory, weighted_params, width));
    }
    return Status::Ok();
  }

  // Returns row y - 1 with a margin of one sample on either side, where NW and NE repeat N.
  const int32_t* BeginRow(const ModularChannel& channel, size_t y) {
    properties[property::kY] = static_cast<int32_t>(y);
    // The null pointer is not read: with kFirstRow set, DecodeUsualTreeRow replaces each use of
    // the row above.
    if (y == 0) return nullptr;
    const size_t width = channel.width;
    int32_t* above = padded_above.data() + 1;
    std::copy_n(channel.Row(y - 1), width, above);
    // A row of 5 7 9 becomes 5 5 7 9 9, so the loop needs no test at either edge.
    above[-1] = above[0];
    above[width] = above[width - 1];
    return above;
  }

  const FlatTreeNode* nodes = nullptr;
  TreeShortcut shortcut;
  // There is no room for references, and properties that nothing here sets stay 0, so a tree that
  // splits on either must not come this way.
  std::array<int32_t, property::kFirstReference> properties{};
  ManagedArray<int32_t> padded_above;
  std::optional<WeightedPredictorState> weighted;
};

// Stands in for a WeightedRowPredictor where the tree needs none.
struct NoWeightedPredictor {};

// Most trees mix just these two predictors, in an order that no branch predictor learns.
template <typename NeighboursOf>
VORN_INLINE int64_t LeafPrediction(Predictor predictor, int64_t gradient, int64_t weighted,
                                   const NeighboursOf& neighbours) {
  const int64_t usual[2] = {gradient, weighted};
  // A predictor numbered below kGradient wraps to a huge index, so one comparison rules out both
  // sides. The weighted predictor has to come directly after kGradient in the enumeration.
  const size_t index = static_cast<size_t>(predictor) - static_cast<size_t>(Predictor::kGradient);
  return VORN_LIKELY(index < 2) ? usual[index] : Predict(predictor, neighbours());
}

// The weighted prediction does not wait for the walk, and comes before it so that it is worked out
// while the walk waits for its loads. The other neighbours than W, N, NW and NE serve only the
// rare predictors. In the first row every neighbour is W.
template <bool kFirstRow, bool kWeighted, bool kPlain, typename Cursor, typename RowPredictor>
VORN_INLINE void DecodeUsualTreeRow(UsualTreeRows& tree, size_t y, const int32_t* above,
                                    Cursor& cursor, RowPredictor& weighted,
                                    ModularChannel& channel) {
  using namespace property;
  const size_t width = channel.width;
  const NeighbourRows rows(channel.plane, width, y);
  int32_t* properties = tree.properties.data();
  int32_t* row = channel.Row(y);
  // The first sample of a row has no west neighbour and takes the one above instead, or 0 in the
  // first row.
  int32_t w = kFirstRow ? 0 : above[0];
  for (size_t x = 0; x < width; ++x) {
    const int32_t n = kFirstRow ? w : above[x];
    const int32_t nw = kFirstRow ? w : (above + x)[-1];
    const int32_t ne = kFirstRow ? w : above[x + 1];
    int32_t max_error = 0;
    // Needed before the walk, because the tree may split on it.
    if constexpr (kWeighted) max_error = weighted.MaxError(x);
    // Samples can take any 32-bit value, so these sums and differences may wrap. For W = 10, N =
    // 12 and NW = 5 the property is 17; it is not clamped, unlike the gradient used as a
    // prediction.
    properties[kGradient] = WrappingSub(WrappingAdd(w, n), nw);
    properties[kWestMinusNorthWest] = WrappingSub(w, nw);
    properties[kNorthWestMinusNorth] = WrappingSub(nw, n);
    properties[kNorthMinusNorthEast] = WrappingSub(n, ne);
    properties[kWeightedError] = max_error;
    // Passed on as a callable, so that LeafPrediction gathers these neighbours only for a rare
    // predictor.
    const auto neighbours = [&rows, x]() VORN_INLINE_LAMBDA { return rows.At(x); };
    int64_t weighted_prediction = 0;
    if constexpr (kWeighted) weighted_prediction = weighted.Prediction(x, w, neighbours);
    // The shortcut picks the node to start from by the same properties, so all of them must be set
    // by now.
    const FlatTreeNode& leaf =
        FindLeaf(tree.nodes, tree.shortcut.StartNode(properties), properties);
    const uint32_t value = cursor.ReadValue(leaf.context);
    const int64_t guess =
        LeafPrediction(leaf.predictor, ClampedGradient(w, n, nw), weighted_prediction, neighbours);
    // A plain tree skips the offset and the multiplier. The result stays in w, as the west
    // neighbour of the next sample.
    w = kPlain ? AddResidual(guess, value)
               : AddResidual(guess + leaf.offset, value, leaf.multiplier);
    row[x] = w;
    // The predictor has to learn the finished sample before the next one asks for its error.
    if constexpr (kWeighted) weighted.Update(x, w);
  }
}

template <typename Coding, bool kWeighted, bool kPlain>
VORN_NOINLINE void DecodeUsualTree(const ChannelSource& source, UsualTreeRows& tree,
                                   ModularChannel& channel) {
  SymbolCursor<Coding> cursor(source.symbols, source.bits);
  for (size_t y = 0; y < channel.height; ++y) {
    // Comes before any sample of the row, as it copies the row above and sets the row property.
    const int32_t* above = tree.BeginRow(channel, y);
    // The row predictor is made anew for each row, over a state that lasts for the whole channel.
    // The optional is filled whenever kWeighted is true, since both follow tree.uses_weighted.
    auto weighted = [&]() VORN_INLINE_LAMBDA {
      if constexpr (kWeighted) {
        return WeightedRowPredictor(*tree.weighted, channel.plane, y);
      } else {
        return NoWeightedPredictor();
      }
    }();
    // Decided once per row, which keeps the test out of the loop over the samples.
    if (y == 0) {
      DecodeUsualTreeRow<true, kWeighted, kPlain>(tree, y, above, cursor, weighted, channel);
    } else {
      DecodeUsualTreeRow<false, kWeighted, kPlain>(tree, y, above, cursor, weighted, channel);
    }
  }
}

Status DecodeUsualTreeChannel(const ChannelSource& source, const FlatTree& tree,
                              ModularImage& image, size_t channel) {
  UsualTreeRows rows;
  VORN_TRY(rows.Init(tree, image, channel, source.stream_index, source.weighted_params));
  // A single node that is not plain sends the whole channel to the loop with offsets and
  // multipliers.
  const bool plain = std::all_of(tree.nodes.begin(), tree.nodes.end(),
                                 [](const FlatTreeNode& node) { return node.IsPlain(); });
  ModularChannel& target = image.channels[channel];
  // The argument matters only for its type. Choosing here among the four versions of the loop
  // turns the two flags into constants inside it.
  source.symbols.WithCoding([&](auto coding) {
    using Coding = decltype(coding);
    if (tree.uses_weighted) {
      if (plain) return DecodeUsualTree<Coding, true, true>(source, rows, target);
      return DecodeUsualTree<Coding, true, false>(source, rows, target);
    }
    if (plain) return DecodeUsualTree<Coding, false, true>(source, rows, target);
    return DecodeUsualTree<Coding, false, false>(source, rows, target);
  });
  return Status::Ok();
}

void DecodeZeroLeafChannel(const ChannelSource& source, const FlatTreeNode& leaf,
                           ModularChannel& channel) {
  uint32_t value = 0;
  // When one value covers the whole channel, every sample is the same and no loop is needed:
  // offset 3, value 2 and multiplier 4 fill the plane with 3 + 1 * 4 = 7.
  if (source.symbols.SingleValue(leaf.context, channel.width * channel.height, &value)) {
    return FillPlane(AddResidual(leaf.offset, value, leaf.multiplier), &channel.plane);
  }
  source.symbols.WithCoding(
      [&](auto coding) { DecodeUnpredicted<decltype(coding)>(source, leaf, channel); });
}

void DecodeGradientLeafChannel(const ChannelSource& source, const FlatTreeNode& leaf,
                               ModularChannel& channel) {
  // The files of the fastest encoders consist of such channels.
  if (source.symbols.IsRunOnly() && channel.NumSamples() >= ShortValueTable::kSize) {
    const ShortValueTable table(source.code.code, leaf.context);
    // The return type is spelled out because a deduced one would drop the reference and copy the
    // table for each sample.
    const auto by_table = [&table](int64_t) -> const ShortValueTable& { return table; };
    return DecodeGradient<RunOnlyCoding>(source, by_table, channel);
  }
  // With a single leaf the gradient property decides nothing, and every sample uses the same
  // histogram.
  const auto fixed = [histogram = leaf.context](int64_t) { return histogram; };
  source.symbols.WithCoding(
      [&](auto coding) { DecodeGradient<decltype(coding)>(source, fixed, channel); });
}

Status DecodeGradientLookupChannel(const ChannelSource& source, const FlatTree& tree,
                                   ModularChannel& channel) {
  VORN_TRY_ASSIGN(const SinglePropertyLookup lookup, SinglePropertyLookup::Build(tree));
  // The view is copied into the lambda, while the lookup itself has to live until decoding ends.
  const auto look_up = [view = lookup.view()](int64_t gradient) { return view.Context(gradient); };
  source.symbols.WithCoding(
      [&](auto coding) { DecodeGradient<decltype(coding)>(source, look_up, channel); });
  return Status::Ok();
}

Status DecodeWeightedLookupChannel(const ChannelSource& source, const FlatTree& tree,
                                   const VornMemoryManager* memory, ModularChannel& channel) {
  VORN_TRY_ASSIGN(const SinglePropertyLookup lookup, SinglePropertyLookup::Build(tree));
  // Made for this channel alone and sized to its width, so no errors carry over from another
  // channel.
  VORN_TRY_ASSIGN(WeightedPredictorState state,
                  WeightedPredictorState::Create(memory, source.weighted_params, channel.width));
  source.symbols.WithCoding([&](auto coding) {
    DecodeWeighted<decltype(coding)>(source, lookup.view(), state, channel);
  });
  return Status::Ok();
}

Status DecodeGeneralChannel(const ChannelSource& source, const FlatTree& tree, ModularImage& image,
                            size_t channel) {
  TreePredictor predictor;
  VORN_TRY(predictor.Init(tree, image, channel, source.stream_index, source.weighted_params));
  source.symbols.WithCoding([&](auto coding) {
    DecodeWithTree<decltype(coding)>(source, predictor, image.channels[channel]);
  });
  return Status::Ok();
}

}  // namespace

Status DecodeModularChannel(const ChannelSource& source, ModularImage& image, size_t channel) {
  VORN_TRY_ASSIGN(FlatTree tree,
                  FlattenTreeForChannel(source.code.tree, channel, source.stream_index));
  for (FlatTreeNode& node : tree.nodes) {
    // Must happen exactly once and before any decoder runs, as they hand leaf.context straight to
    // the cursor. It changes the flattened tree, not the shared one in source.code.
    if (node.IsLeaf()) node.context = source.code.context_map[node.context];
  }

  ModularChannel& target = image.channels[channel];
  switch (ClassifyTree(tree)) {
    case TreeShape::kZeroLeaf:
      // In a tree of one leaf the root is that leaf, hence node 0.
      DecodeZeroLeafChannel(source, tree.nodes[0], target);
      return Status::Ok();
    case TreeShape::kGradientLeaf:
      DecodeGradientLeafChannel(source, tree.nodes[0], target);
      return Status::Ok();
    case TreeShape::kGradientLookup:
      return DecodeGradientLookupChannel(source, tree, target);
    case TreeShape::kWeightedLookup:
      return DecodeWeightedLookupChannel(source, tree, image.memory, target);
    case TreeShape::kGeneral:
      break;
  }
  // Only now are the two general loops told apart; the one for usual trees keeps no properties for
  // references.
  if (!tree.uses_rare_properties && tree.num_references == 0) {
    return DecodeUsualTreeChannel(source, tree, image, channel);
  }
  return DecodeGeneralChannel(source, tree, image, channel);
}

}  // namespace vorn
