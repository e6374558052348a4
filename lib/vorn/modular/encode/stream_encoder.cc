/*
 * Turns Modular images into entropy-coded streams. EncodeModularStreams writes a self-contained
 * one: a header, the tokens of its own tree, then the tokens of its samples. For a shared tree,
 * LearnTreeOfStreams pools samples from several streams, and TokenizeModularStream later prepares
 * the header and tokens of one stream without writing them. Both ways of learning meet in
 * LearnTree, which picks predictors and properties, gathers samples and hands them to LearnMaTree.
 * Both ways of coding meet in AppendSampleTokens.
 */
#include "vorn/modular/encode/stream_encoder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "vorn/entropy/encode/entropy_encoder.h"
#include "vorn/modular/encode/channel_tokens.h"
#include "vorn/modular/encode/predefined_trees.h"
#include "vorn/modular/encode/property_quantization.h"
#include "vorn/modular/encode/sample_range.h"
#include "vorn/modular/encode/tree_learning.h"
#include "vorn/modular/encode/tree_samples.h"
#include "vorn/modular/encode/tree_tokens.h"
#include "vorn/modular/encode/weighted_parameter_sets.h"

namespace vorn {
namespace {

// The public functions that code a stream test this first, so nothing is written or appended for
// an image without samples.
bool HasStream(const ModularImage& image) {
  return image.width != 0 && image.height != 0 && !image.channels.empty();
}

// Sampling and coding both take the weighted parameters from here, so a tree is learned on the
// same predictions that the tokens later use. Predictor options other than kWeighted, mixed ones
// included, keep the header's default parameters.
ModularGroupHeader MakeHeader(const ModularImage& image, const ModularEncodeOptions& options) {
  ModularGroupHeader header;
  if (options.predictor == Predictor::kWeighted) {
    header.weighted_params = WeightedParameterSet(options.wp_parameter_set);
  }
  header.transforms = image.transforms;
  return header;
}

// Streams that share a learned tree.
struct StreamRange {
  // Entry i of `images` goes with entry i of `options` and has the stream index `first_stream +
  // i`. Both are views, so the arrays must outlive the range.
  Span<const ModularImage> images;
  Span<const ModularEncodeOptions> options;
  size_t first_stream;
};

// Adds the stream's size to `population`. The first stream counts twice, and the split thresholds
// are tuned to that.
Status SampleStream(const ModularImage& image, const ModularEncodeOptions& options,
                    size_t stream_index, TreeLearningSamples& samples, uint64_t& population) {
  const StreamExtent extent = image.MeasureStream(options.max_channel_size);
  // With a first stream of 1000 samples and a second of 500, the population becomes 1000 + 1000 +
  // 500 = 2500. The minimum of 1 keeps it from staying 0, which would make the next stream look
  // like the first.
  if (population == 0) population = std::max<uint64_t>(extent.num_samples, 1);
  // A stream with another kind of tree gives no samples. If it came first, its size has still been
  // counted once.
  if (options.tree_kind != ModularTreeKind::kLearned) return Status::Ok();
  population += extent.num_samples;

  const WeightedPredictorParams weighted_params = MakeHeader(image, options).weighted_params;
  for (size_t c = 0; c < extent.num_channels; ++c) {
    if (image.channels[c].empty()) continue;
    VORN_TRY(samples.GatherTreeSamples(image, c, stream_index, weighted_params, options));
  }
  return Status::Ok();
}

ValueOrStatus<MaTree> LearnTree(const VornMemoryManager* memory, const StreamRange& range,
                                const PropertyStatistics& statistics, const StaticPropertyBox& box,
                                Span<const MultiplierRegion> regions) {
  // The range must not be empty, as the options of its first stream choose the predictors, the
  // properties and how the tree grows.
  const ModularEncodeOptions& options = range.options[0];
  VORN_TRY_ASSIGN(std::vector<Predictor> predictors, ChoosePredictors(options));
  VORN_TRY_ASSIGN(std::vector<int32_t> properties, ChooseProperties(options));
  // Properties that can wrap are left out.
  const SampleRange coded = CodedSampleRange(range.images, range.options);
  properties.erase(std::remove_if(properties.begin(), properties.end(),
                                  [&](int32_t number) { return PropertyCanWrap(number, coded); }),
                   properties.end());
  // With nothing to split on, the tree is a single leaf with the first predictor of the list, and
  // no samples are gathered.
  if (properties.empty()) {
    MaTree leaf(memory);
    VORN_TRY(leaf.PushBack(MaTreeNode::Leaf(predictors[0])));
    return leaf;
  }
  VORN_TRY_ASSIGN(
      TreeLearningSamples samples,
      TreeLearningSamples::Create(
          memory, std::move(predictors),
          statistics.QuantizeProperties(properties, options.max_property_values, box, regions)));
  uint64_t population = 0;
  for (size_t i = 0; i < range.images.size(); ++i) {
    // A skipped image still uses up its index, which keeps the numbers of the streams after it
    // right.
    if (!HasStream(range.images[i])) continue;
    VORN_TRY(SampleStream(range.images[i], range.options[i], range.first_stream + i, samples,
                          population));
  }
  return LearnMaTree(samples, population, options, box, regions);
}

ValueOrStatus<MaTree> MakeOwnTree(const ModularImage& image, const ModularEncodeOptions& options,
                                  size_t stream_index) {
  if (options.tree_kind != ModularTreeKind::kLearned) {
    const uint64_t num_samples = image.MeasureStream(options.max_channel_size).num_samples;
    return BuildPredefinedTree(image.memory, options.tree_kind, std::max<uint64_t>(num_samples, 1),
                               image.bit_depth, options.previous_channel_properties,
                               CodedSampleRange({&image, 1}, {&options, 1}));
  }
  // A lone stream has nothing to be told apart from, so its index is left out of the statistics.
  PropertyStatistics statistics;
  statistics.CollectQuantizationSamples(image, options, 0);
  return LearnTree(image.memory, {{&image, 1}, {&options, 1}, stream_index}, statistics,
                   StaticPropertyBox(), {});
}

Status AppendSampleTokens(const ModularImage& image, const ModularEncodeOptions& options,
                          size_t stream_index, const MaTree& coded_tree,
                          const ModularGroupHeader& header, TokenStream* tokens, uint32_t* width) {
  const StreamExtent extent = image.MeasureStream(options.max_channel_size);
  *width = extent.max_width;
  size_t position = tokens->size();
  // Room for all tokens is made at once and then filled channel by channel, so the extent must
  // count just the samples that the loop writes. Channels of 4x4 and 2x2 start at offsets 0 and 16
  // and need 20 tokens. The resize may move the tokens, so their address is taken only after it.
  VORN_TRY(tokens->ResizeUninitialized(position + extent.num_samples));
  for (size_t c = 0; c < extent.num_channels; ++c) {
    const ModularChannel& channel = image.channels[c];
    if (channel.empty()) continue;
    VORN_TRY(TokenizeModularChannel(image, c, stream_index, coded_tree, header.weighted_params,
                                    options.skip_fast_paths, tokens->data() + position));
    position += channel.width * channel.height;
  }
  return Status::Ok();
}

}  // namespace

Status EncodeModularStreams(const ModularImage& image, const ModularEncodeOptions& options,
                            size_t stream_index, BitWriter& writer, StatsLayer layer,
                            EncoderStatsRecord* stats) {
  if (!HasStream(image)) return Status::Ok();
  ModularGroupHeader header = MakeHeader(image, options);
  VORN_TRY(WriteFieldBundle(header, writer, layer, stats));

  VORN_TRY_ASSIGN(const MaTree tree, MakeOwnTree(image, options, stream_index));
  TokenStream tree_tokens(image.memory);
  // The samples must be coded with the tree in the form returned here, since the number of
  // contexts for their entropy code is taken from it too.
  VORN_TRY_ASSIGN(const MaTree coded_tree, TokenizeMaTree(tree, &tree_tokens));
  EntropyCoderOptions entropy = options.entropy;
  // Tree tokens do not form image rows, so any widths in the caller's options are cleared for
  // them.
  entropy.stream_widths = {};
  VORN_TRY(WriteCodeAndTokens(entropy, kNumMaTreeContexts, std::move(tree_tokens), writer,
                              StatsLayer::kMaTree, stats));

  TokenStream tokens(image.memory);
  uint32_t width = 0;
  VORN_TRY(AppendSampleTokens(image, options, stream_index, coded_tree, header, &tokens, &width));
  // The span points at the local `width`, which AppendSampleTokens must have set by now and which
  // has to live until the tokens are written.
  entropy.stream_widths = {&width, 1};
  return WriteCodeAndTokens(entropy, NumTreeContexts(coded_tree), std::move(tokens), writer, layer,
                            stats);
}

ValueOrStatus<MaTree> LearnTreeOfStreams(const VornMemoryManager* memory,
                                         Span<const ModularImage> images,
                                         Span<const ModularEncodeOptions> options,
                                         size_t first_stream,
                                         Span<const MultiplierRegion> regions) {
  VORN_REQUIRE(!images.empty() && images.size() == options.size());
  // The stream range is half-open: three images from index 5 give 5 to 8. The channel end starts
  // at 0 and grows in the loop to the largest channel count, so the box covers the channels of
  // each image.
  StaticPropertyBox box{0, 0, static_cast<uint32_t>(first_stream),
                        static_cast<uint32_t>(first_stream + images.size())};
  PropertyStatistics statistics;
  for (size_t i = 0; i < images.size(); ++i) {
    box.channel_end = std::max(box.channel_end, static_cast<uint32_t>(images[i].channels.size()));
    statistics.CollectQuantizationSamples(images[i], options[i], first_stream + i);
  }
  return LearnTree(memory, {images, options, first_stream}, statistics, box, regions);
}

Status TokenizeModularStream(const ModularImage& image, const ModularEncodeOptions& options,
                             size_t stream_index, const MaTree& coded_tree,
                             ModularGroupHeader* header, ManagedVector<EntropyToken>* tokens,
                             uint32_t* width) {
  // Without a stream, `header`, `tokens` and `width` keep what the caller put in them.
  if (!HasStream(image)) return Status::Ok();
  *header = MakeHeader(image, options);
  // Has to follow the assignment above, which replaces the whole header.
  header->use_global_tree = true;
  return AppendSampleTokens(image, options, stream_index, coded_tree, *header, tokens, width);
}

}  // namespace vorn
