// The MA tree that all streams of a frame share. Streams of different kinds have little in common,
// so each kind gets a tree of its own, and splits on the stream index join those.

#include <algorithm>
#include <tuple>
#include <utility>

#include "vorn/encoder/state/modular_encoder_state.h"
#include "vorn/modular/encode/predefined_trees.h"
#include "vorn/modular/encode/stream_encoder.h"
#include "vorn/modular/encode/tree_tokens.h"

namespace vorn {
namespace {

// Appends to `merged` a balanced tree over `trees`, of which tree i is for the streams from
// `starts[i]` on.
Status MergeRangeTrees(Span<const MaTree> trees, Span<const size_t> starts, MaTree& merged) {
  // The trees count their child indices from their own first node, so a copied tree needs them
  // moved by the place where it lands: child 1 of a tree copied to position 5 becomes 6.
  const size_t root = merged.size();
  if (trees.size() == 1) {
    for (MaTreeNode node : trees[0]) {
      node.greater_child += static_cast<uint32_t>(root);
      node.other_child += static_cast<uint32_t>(root);
      VORN_TRY(merged.PushBack(node));
    }
    return Status::Ok();
  }
  // The upper half goes to the greater child. With three trees and starts of 0, 5 and 9, the root
  // splits at 4, so stream 5 and later ones go on to a second split at 8. An empty list would
  // never stop recursing, so the caller rules it out.
  const size_t middle = trees.size() / 2;
  const int32_t last_lower_stream = static_cast<int32_t>(starts[middle] - 1);
  // The upper half is appended right after this node, hence root + 1. Where the lower half begins
  // is known only once the upper one is complete, so 0 holds its place until then.
  VORN_TRY(merged.PushBack(MaTreeNode::Split(property::kStream, last_lower_stream, root + 1, 0)));
  VORN_TRY(MergeRangeTrees(trees.subspan(middle), starts.subspan(middle), merged));
  merged[root].other_child = static_cast<uint32_t>(merged.size());
  return MergeRangeTrees(trees.first(middle), starts, merged);
}

// Joins regions that cover the same channels of consecutive streams with one multiplier.
void MergeAcrossStreams(ManagedVector<MultiplierRegion>& regions) {
  // The regions arrive stream by stream. Sorting by channels first makes those that could be
  // joined neighbours, in stream order.
  std::sort(regions.begin(), regions.end(), [](const auto& a, const auto& b) {
    return std::tie(a.box.channel_begin, a.box.channel_end, a.box.stream_begin) <
           std::tie(b.box.channel_begin, b.box.channel_end, b.box.stream_begin);
  });
  const auto continues = [](const MultiplierRegion& a, const MultiplierRegion& b) {
    return a.box.channel_begin == b.box.channel_begin && a.box.channel_end == b.box.channel_end &&
           a.box.stream_end == b.box.stream_begin && a.multiplier == b.multiplier;
  };
  size_t count = 0;
  // Compacts in place: the write position never passes the read position, so no unread region is
  // overwritten. Regions for channels 0 to 2 of streams 4, 5 and 6 with equal multipliers end up
  // as one, with streams 4 to 7, end excluded.
  for (const MultiplierRegion region : regions) {
    if (count > 0 && continues(regions[count - 1], region)) {
      regions[count - 1].box.stream_end = region.box.stream_end;
    } else {
      regions[count++] = region;
    }
  }
  regions.Truncate(count);
}

}  // namespace

Status ModularEncoderState::LearnTrees(RunnerHandle runner) {
  VORN_TRY_ASSIGN(const MaTree tree, ChooseTree(runner));
  // What the streams are tokenised with later is the tree returned here, not the chosen one, so
  // that it goes with the tokens that are written.
  VORN_TRY_ASSIGN(tree_, TokenizeMaTree(tree, &tree_tokens_));
  return Status::Ok();
}

ValueOrStatus<MaTree> ModularEncoderState::ChooseTree(RunnerHandle runner) const {
  // A custom tree overrides the speed tier. It is copied, as the parameters keep theirs.
  if (params_.custom_tree != nullptr) {
    MaTree tree(memory_);
    VORN_TRY(tree.Assign(*params_.custom_tree));
    return tree;
  }
  // A lower tier is a slower one, so this learns from effort 4 upwards, and at any effort outside
  // modular mode. What remains is effort 3 with the weighted tree and the faster tiers with the
  // gradient one.
  if (!params_.modular_mode || params_.speed_tier <= SpeedTierOfEffort(4))
    return LearnRangeTrees(runner);

  const ModularTreeKind kind = params_.speed_tier == SpeedTierOfEffort(3)
                                   ? ModularTreeKind::kWeightedFixed
                                   : ModularTreeKind::kGradientFixed;
  return BuildPredefinedTree(memory_, kind, CountCodedSamples(0, streams_.size()),
                             streams_[0].bit_depth, stream_options_[0].previous_channel_properties,
                             CodedSampleRange(streams_, stream_options_));
}

uint64_t ModularEncoderState::CountCodedSamples(size_t begin, size_t end) const {
  uint64_t count = 0;
  for (size_t i = begin; i < end; ++i) {
    const ModularImage& image = streams_[i];
    // Channels from the first oversized one on are not coded in this stream, so they must not
    // count as its samples.
    const size_t num_coded = image.NumLeadingChannelsWithin(stream_options_[i].max_channel_size);
    for (size_t c = 0; c < num_coded; ++c) count += image.channels[c].NumSamples();
  }
  return count;
}

// The first stream of each range that has samples, and then the number of streams.
std::vector<size_t> ModularEncoderState::ListTreeRangeStarts() const {
  if (params_.modular_mode) return {0, streams_.size()};

  using Key = ModularStreamKey;
  // These must ascend in the order of the stream indices, since each range ends where the next
  // begins.
  const size_t bounds[] = {IndexOf(Key::Global()),
                           IndexOf(Key::VarDctLf(0)),
                           IndexOf(Key::ModularLf(0)),
                           IndexOf(Key::AcMetadata(0)),
                           IndexOf(Key::QuantTable(0)),
                           IndexOf(Key::PassGroup(0, 0)),
                           streams_.size()};
  std::vector<size_t> starts;
  for (size_t i = 0; i + 1 < std::size(bounds); ++i) {
    // The streams of a range that is left out fall to a neighbouring tree. This does no harm, as
    // they have no samples to code with it.
    if (CountCodedSamples(bounds[i], bounds[i + 1]) > 0) starts.push_back(bounds[i]);
  }
  starts.push_back(streams_.size());
  return starts;
}

ValueOrStatus<MaTree> ModularEncoderState::LearnRangeTrees(RunnerHandle runner) const {
  VORN_TRY_ASSIGN(const ManagedVector<MultiplierRegion> regions, ListMultiplierRegions());
  const std::vector<size_t> starts = ListTreeRangeStarts();
  std::vector<MaTree> trees(starts.size() - 1);
  // If no range has samples, the list of starts holds only the closing stream count, and learning
  // fails here.
  VORN_REQUIRE(!trees.empty());
  const auto learn = [&](uint32_t i, size_t /*thread*/) -> Status {
    VORN_TRY_ASSIGN(trees[i], LearnRangeTree(starts[i], starts[i + 1], regions));
    return Status::Ok();
  };
  VORN_TRY(RunParallel(runner, trees.size(), NoopThreadInit, learn));

  MaTree merged(memory_);
  VORN_TRY(MergeRangeTrees(trees, starts, merged));
  return merged;
}

// Streams without samples are first trimmed from both ends, down to one stream at least. The
// range's tree kind is read from its first stream, which should therefore be one that codes
// something.
ValueOrStatus<MaTree> ModularEncoderState::LearnRangeTree(
    size_t begin, size_t end, Span<const MultiplierRegion> regions) const {
  while (end - begin > 1 && CountCodedSamples(begin, begin + 1) == 0) ++begin;
  while (end - begin > 1 && CountCodedSamples(end - 1, end) == 0) --end;

  const ModularTreeKind kind = stream_options_[begin].tree_kind;
  if (kind != ModularTreeKind::kLearned) {
    return BuildPredefinedTree(
        memory_, kind, CountCodedSamples(begin, end), /*bit_depth=*/8,
        /*previous_channel_properties=*/0,
        CodedSampleRange({&streams_[begin], end - begin}, {&stream_options_[begin], end - begin}));
  }
  // The spans start at `begin`, while the regions hold stream indices of the whole frame, so the
  // offset is handed over too.
  return LearnTreeOfStreams(memory_, {&streams_[begin], end - begin},
                            {&stream_options_[begin], end - begin}, begin, regions);
}

ValueOrStatus<ManagedVector<MultiplierRegion>> ModularEncoderState::ListMultiplierRegions() const {
  ManagedVector<MultiplierRegion> regions(memory_);
  // In a lossless frame the quantizers were never sized, so the loop does not run and the list
  // stays empty.
  for (uint32_t stream = 0; stream < channel_quantizers_.size(); ++stream) {
    const std::vector<uint32_t>& steps = channel_quantizers_[stream];
    const ModularImage& image = streams_[stream];
    for (uint32_t c = static_cast<uint32_t>(image.num_meta_channels); c < steps.size(); ++c) {
      if (!image.channels[c].FitsIn(stream_options_[stream].max_channel_size)) continue;
      // Neighbouring channels with one step share a region: without meta channels, steps of 2, 2
      // and 3 give channels 0 to 1 with 2, and channel 2 with 3. A region may also stretch over a
      // channel skipped above, which this stream does not code anyway.
      if (!regions.empty() && regions.back().box.stream_begin == stream &&
          regions.back().multiplier == steps[c]) {
        regions.back().box.channel_end = c + 1;
      } else {
        VORN_TRY(regions.PushBack({{c, c + 1, stream, stream + 1}, steps[c]}));
      }
    }
  }
  // Within a stream the channels are joined by now, so whole spans can be compared between
  // streams.
  MergeAcrossStreams(regions);
  return regions;
}

}  // namespace vorn
