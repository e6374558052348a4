#include "vorn/modular/decode/channel_decoder.h"

#include "vorn/base/integer_math.h"
#include "vorn/base/plane_ops.h"
#include "vorn/modular/flat_tree.h"
#include "vorn/modular/row_prediction.h"

namespace vorn {
namespace {

// In this file the `context` of a leaf is already its histogram.

VORN_INLINE int32_t AddResidual(int64_t prediction, uint32_t value, uint32_t multiplier = 1) {
  return static_cast<int32_t>(static_cast<uint32_t>(prediction) +
                              static_cast<uint32_t>(ZigZagDecode(value)) * multiplier);
}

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
          return row[x] = AddResidual(prediction, cursor.ReadValue(histogram_of(gradient)));
        });
  }
}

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
          return row[x] = AddResidual(guess, cursor.ReadValue(leaf.context), leaf.multiplier);
        });
  }
}

void DecodeZeroLeafChannel(const ChannelSource& source, const FlatTreeNode& leaf,
                           ModularChannel& channel) {
  uint32_t value = 0;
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
    const auto by_table = [&table](int64_t) -> const ShortValueTable& { return table; };
    return DecodeGradient<RunOnlyCoding>(source, by_table, channel);
  }
  const auto fixed = [histogram = leaf.context](int64_t) { return histogram; };
  source.symbols.WithCoding(
      [&](auto coding) { DecodeGradient<decltype(coding)>(source, fixed, channel); });
}

Status DecodeGradientLookupChannel(const ChannelSource& source, const FlatTree& tree,
                                   ModularChannel& channel) {
  VORN_TRY_ASSIGN(const SinglePropertyLookup lookup, SinglePropertyLookup::Build(tree));
  const auto look_up = [view = lookup.view()](int64_t gradient) { return view.Context(gradient); };
  source.symbols.WithCoding(
      [&](auto coding) { DecodeGradient<decltype(coding)>(source, look_up, channel); });
  return Status::Ok();
}

Status DecodeWeightedLookupChannel(const ChannelSource& source, const FlatTree& tree,
                                   const VornMemoryManager* memory, ModularChannel& channel) {
  VORN_TRY_ASSIGN(const SinglePropertyLookup lookup, SinglePropertyLookup::Build(tree));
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
    if (node.IsLeaf()) node.context = source.code.context_map[node.context];
  }

  ModularChannel& target = image.channels[channel];
  switch (ClassifyTree(tree)) {
    case TreeShape::kZeroLeaf:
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
  return DecodeGeneralChannel(source, tree, image, channel);
}

}  // namespace vorn
