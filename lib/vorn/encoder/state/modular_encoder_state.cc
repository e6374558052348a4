// The state's life, and the writing of its streams. What fills them is in modular_frame_streams.cc,
// modular_group_streams.cc and modular_side_streams.cc; their tree comes from
// modular_frame_tree.cc.

#include "vorn/encoder/state/modular_encoder_state.h"

#include "vorn/encoder/state/modular_stream_options.h"
#include "vorn/entropy/encode/entropy_encoder.h"
#include "vorn/modular/encode/stream_encoder.h"

namespace vorn {

// Sets up one table entry per stream of a frame, and later turns the filled streams into bits. On
// the shared way, TokenizeStreams walks each stream with tree_ and drops its samples,
// WriteGlobalTree derives code_ and context_map_ from the tokens of all streams together, and
// WriteStream then only reads those. On the other way the token tables stay empty, and WriteStream
// codes directly from the samples. That makes the order binding: the tree, the tokens, the global
// part, then the streams.
ModularEncoderState::ModularEncoderState(const VornMemoryManager* memory, const FrameHeader& header,
                                         const EncodingParams& params, bool streaming)
    : memory_(memory),
      frame_sizes_(ComputeFrameSizes(header)),
      params_(params),
      streaming_(streaming),
      streams_(memory),
      stream_options_(memory),
      lf_groups_(memory),
      channel_quantizers_(memory),
      tree_(memory),
      tree_tokens_(memory),
      group_headers_(memory),
      stream_tokens_(memory) {}

ValueOrStatus<ModularEncoderState> ModularEncoderState::Create(const VornMemoryManager* memory,
                                                               const FrameHeader& header,
                                                               const EncodingParams& params,
                                                               bool streaming) {
  ModularEncoderState state(memory, header, params, streaming);
  const FrameSizes& sizes = state.frame_sizes_;
  const size_t num_streams = ModularStreamKey::NumStreams(sizes, header.passes.num_passes);
  // This settles the choices in the state's own copy of the parameters, so it has to come before
  // params_.modular is copied to each stream below.
  ChooseModularOptions(state.params_, header.NumExtraChannels(), num_streams);

  VORN_TRY(state.streams_.Resize(num_streams));
  VORN_TRY(state.stream_options_.Resize(num_streams, state.params_.modular));
  state.stream_options_[0] = GlobalStreamOptions(state.params_, sizes.group_dim, streaming);
  VORN_TRY(state.lf_groups_.Resize(sizes.num_lf_groups));
  return state;
}

Status ModularEncoderState::TokenizeStreams(RunnerHandle runner) {
  VORN_TRY(group_headers_.Resize(streams_.size()));
  VORN_TRY(stream_tokens_.Resize(streams_.size()));
  stream_widths_.assign(streams_.size(), 0);
  // Each call writes only the entries of its own stream, and the tables got their full size
  // beforehand, so the calls need no lock.
  const auto tokenize = [&](uint32_t i, size_t /*thread*/) -> Status {
    stream_tokens_[i] = TokenStream(memory_);
    VORN_TRY(TokenizeModularStream(streams_[i], stream_options_[i], i, tree_, &group_headers_[i],
                                   &stream_tokens_[i], &stream_widths_[i]));
    // Only the samples are freed. The channels stay in the list, because WriteStream takes a
    // stream without channels to be absent.
    for (ModularChannel& channel : streams_[i].channels) channel.plane = Int32Plane();
    return Status::Ok();
  };
  return RunParallel(runner, streams_.size(), NoopThreadInit, tokenize);
}

Status ModularEncoderState::WriteGlobalTree(BitWriter& writer, EncoderStatsRecord* stats) {
  const bool has_tree = !tree_.empty();
  VORN_TRY(writer.WriteField(1, has_tree, StatsLayer::kMaTree, stats));
  if (!has_tree) return Status::Ok();

  EntropyCoderOptions options =
      ModularEntropyOptions(params_, dc_extra_precision(0) != 0, streaming_);
  // The tree's tokens are moved out here, so a frame can write its global part only once.
  VORN_TRY(WriteCodeAndTokens(options, kNumMaTreeContexts, std::move(tree_tokens_), writer,
                              StatsLayer::kMaTree, stats));
  // The widths belong to the streams, so they are set only after the tree's own tokens are
  // written.
  options.stream_widths = stream_widths_;
  return EncodeTokenHistograms(memory_, options, NumTreeContexts(tree_), stream_tokens_, &code_,
                               &context_map_, &writer, StatsLayer::kModularGlobal, stats)
      .status();
}

Status ModularEncoderState::WriteStream(const ModularStreamKey& key, BitWriter& writer,
                                        StatsLayer layer, EncoderStatsRecord* stats) const {
  const size_t i = IndexOf(key);
  if (streams_[i].channels.empty()) return Status::Ok();
  // No tokens means that TokenizeStreams was left out, so the samples are still there to be coded.
  if (stream_tokens_.empty()) {
    return EncodeModularStreams(streams_[i], stream_options_[i], i, writer, layer, stats);
  }
  ModularGroupHeader header = group_headers_[i];
  VORN_TRY(WriteFieldBundle(header, writer, layer, stats));
  return WriteTokensWithBudget(stream_tokens_[i], code_, context_map_, 0, writer, layer, stats);
}

void ModularEncoderState::ReleasePendingStreams() {
  // The entries are emptied but not removed, so stream indices stay valid for the next region.
  for (ModularImage& stream : streams_) stream = ModularImage();
}

size_t ModularEncoderState::GlobalGroupIndex(size_t lf_group, size_t group,
                                             const FrameSizes& region) const {
  // Groups along one side of an LF group. With 8 of them, and a frame 12 groups and 2 LF groups
  // wide, group 5 of LF group 3, whose region is 4 groups wide, lies at x = 8 + 1 and y = 8 + 1,
  // which gives index 9 * 12 + 9 = 117.
  const size_t side = frame_sizes_.lf_group_dim / frame_sizes_.group_dim;
  const size_t x = lf_group % frame_sizes_.xsize_lf_groups * side + group % region.xsize_groups;
  const size_t y = lf_group / frame_sizes_.xsize_lf_groups * side + group / region.xsize_groups;
  return y * frame_sizes_.xsize_groups + x;
}

}  // namespace vorn
