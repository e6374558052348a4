/*
 * Flattens the coded tree for one channel, classifies its shape and sends the samples through the
 * narrowest loop that fits: a gradient or weighted lookup, a single leaf, or else a full walk by
 * TreePredictor. Each loop visits the rows from top to bottom, subtracts a prediction from every
 * sample and stores the zig-zag residual with its context. The token pointer advances by the
 * channel's width per row, so tokens lie in raster order without gaps. The fast loops skip leaf
 * fields that they take to be neutral, so the shape tests must stay as strict as the loops need.
 */
#include "vorn/modular/encode/channel_tokens.h"

#include "vorn/base/integer_math.h"
#include "vorn/modular/flat_tree.h"
#include "vorn/modular/row_prediction.h"

namespace vorn {
namespace {

// The narrowing keeps the low 32 bits, so a residual of 2^31 is coded as -2^31.
VORN_INLINE EntropyToken ResidualToken(uint32_t context, int64_t residual) {
  return {context, ZigZagEncode(static_cast<int32_t>(residual))};
}

// For one leaf without an offset, whose multiplier is a power of two and divides the residuals.
void TokenizeWithLeaf(const ModularChannel& channel, const FlatTreeNode leaf,
                      EntropyToken* tokens) {
  // The shift replaces a division and is exact for negative multiples too: with a multiplier of 4,
  // -12 >> 2 is -3.
  const uint32_t shift = FloorLog2(leaf.multiplier);
  for (size_t y = 0; y < channel.height; ++y, tokens += channel.width) {
    const int32_t* row = channel.Row(y);
    // This predictor needs no neighbours, so the row is read directly.
    if (leaf.predictor == Predictor::kZero) {
      for (size_t x = 0; x < channel.width; ++x)
        tokens[x] = ResidualToken(leaf.context, row[x] >> shift);
      continue;
    }
    PredictRow<false>(
        channel, y, nullptr, [&](size_t x, const Neighbours& at, const WeightedPrediction&) {
          tokens[x] = ResidualToken(leaf.context, (row[x] - Predict(leaf.predictor, at)) >> shift);
        });
  }
}

// The leaf loop passes no weighted state, adds no offset and divides by shifting, so each of these
// must be ruled out here. The last test clears the lowest set bit: 8 & 7 is 0 and passes, while 6
// & 5 is 4 and fails.
bool SuitsLeafLoop(const FlatTreeNode& root) {
  return root.IsLeaf() && root.predictor != Predictor::kWeighted && root.offset == 0 &&
         (root.multiplier & (root.multiplier - 1)) == 0;
}

// `context_of` is given the gradient property.
template <typename ContextOf>
void TokenizeGradient(const ModularChannel& channel, const ContextOf context_of,
                      EntropyToken* tokens) {
  // Neither the offset nor the multiplier of a leaf is looked at here, so callers may pass only
  // trees where neither changes the residual.
  for (size_t y = 0; y < channel.height; ++y, tokens += channel.width) {
    const int32_t* row = channel.Row(y);
    PredictGradientRow(
        channel, y, [&](size_t x, int32_t prediction, int32_t gradient) VORN_INLINE_LAMBDA {
          const int32_t sample = row[x];
          // The difference is taken modulo 2^32, so extreme samples are well defined: INT32_MAX
          // minus -1 gives INT32_MIN.
          tokens[x] = ResidualToken(context_of(gradient), WrappingSub(sample, prediction));
          return sample;
        });
  }
}

Status TokenizeGradientLookup(const ModularChannel& channel, const FlatTree& tree,
                              EntropyToken* tokens) {
  VORN_TRY_ASSIGN(const SinglePropertyLookup lookup, SinglePropertyLookup::Build(tree));
  TokenizeGradient(
      channel, [view = lookup.view()](int32_t gradient) { return view.Context(gradient); }, tokens);
  return Status::Ok();
}

Status TokenizeWeightedLookup(const VornMemoryManager* memory, const ModularChannel& channel,
                              const FlatTree& tree, const WeightedPredictorParams& params,
                              EntropyToken* tokens) {
  VORN_TRY_ASSIGN(const SinglePropertyLookup lookup, SinglePropertyLookup::Build(tree));
  // The state is as wide as the channel and carries over from row to row, so one instance serves
  // the whole channel and the rows must be visited in order.
  VORN_TRY_ASSIGN(WeightedPredictorState state,
                  WeightedPredictorState::Create(memory, params, channel.width));
  const SinglePropertyLookup::View view = lookup.view();
  for (size_t y = 0; y < channel.height; ++y, tokens += channel.width) {
    const int32_t* row = channel.Row(y);
    PredictRow<true>(
        channel, y, &state,
        [&](size_t x, const Neighbours&, const WeightedPrediction& weighted) VORN_INLINE_LAMBDA {
          const int32_t sample = row[x];
          tokens[x] = ResidualToken(view.Context(weighted.max_error), sample - weighted.value);
          return sample;
        });
  }
  return Status::Ok();
}

void TokenizeWithTree(const ModularChannel& channel, TreePredictor& predictor,
                      EntropyToken* tokens) {
  for (size_t y = 0; y < channel.height; ++y, tokens += channel.width) {
    const int32_t* row = channel.Row(y);
    predictor.PredictTreeRow(
        y, [&](size_t x, const FlatTreeNode& leaf, int64_t guess) VORN_INLINE_LAMBDA {
          const int32_t sample = row[x];
          int64_t residual = sample - guess;
          // Exact by the caller's promise: sample 17 with guess 5 and multiplier 4 gives 3. The
          // test spares the usual multiplier of 1 a slow 64-bit division.
          if (VORN_UNLIKELY(leaf.multiplier > 1)) residual /= leaf.multiplier;
          tokens[x] = ResidualToken(leaf.context, residual);
          return sample;
        });
  }
}

}  // namespace

Status TokenizeModularChannel(const ModularImage& image, size_t channel, size_t stream_index,
                              const MaTree& coded_tree,
                              const WeightedPredictorParams& weighted_params, bool skip_fast_paths,
                              EntropyToken* tokens) {
  const ModularChannel& samples = image.channels[channel];
  VORN_REQUIRE(!samples.empty());
  VORN_TRY_ASSIGN(const FlatTree tree, FlattenTreeForChannel(coded_tree, channel, stream_index));
  const FlatTreeNode& root = tree.nodes[0];
  const TreeShape shape = ClassifyTree(tree);

  // A lone gradient leaf can also pass SuitsLeafLoop, so its narrower loop is tried first.
  if (!skip_fast_paths) {
    if (shape == TreeShape::kGradientLookup) return TokenizeGradientLookup(samples, tree, tokens);
    if (shape == TreeShape::kWeightedLookup) {
      return TokenizeWeightedLookup(image.memory, samples, tree, weighted_params, tokens);
    }
    if (shape == TreeShape::kGradientLeaf) {
      TokenizeGradient(
          samples, [context = root.context](int32_t) { return context; }, tokens);
      return Status::Ok();
    }
    if (SuitsLeafLoop(root)) {
      TokenizeWithLeaf(samples, root, tokens);
      return Status::Ok();
    }
  }
  TreePredictor predictor;
  VORN_TRY(predictor.Init(tree, image, channel, stream_index, weighted_params));
  TokenizeWithTree(samples, predictor, tokens);
  return Status::Ok();
}

}  // namespace vorn
