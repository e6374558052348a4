// Everything that one frame codes as Modular streams: the channels of a Modular frame; the extra
// channels, LF image, AC metadata and raw quantisation tables of a VarDCT frame.
//
// The streams are first filled. Then either LearnTrees and TokenizeStreams give them one tree and
// entropy code to share, or both are left out and each stream is written with its own. A chunked
// frame goes the second way, and uses one state for all of its regions.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/bit_writer.h"
#include "vorn/base/encoder_stats.h"
#include "vorn/base/managed_vector.h"
#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/encoding_params.h"
#include "vorn/encoder/state/frame_planes.h"
#include "vorn/entropy/context_map.h"
#include "vorn/entropy/encode/built_entropy_code.h"
#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/frame/vardct/quant_table_encoding.h"
#include "vorn/headers/frame_header.h"
#include "vorn/headers/frame_sizes.h"
#include "vorn/modular/encode/encode_options.h"
#include "vorn/modular/encode/multiplier_region.h"
#include "vorn/modular/encode/palette_search.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/ma_tree.h"
#include "vorn/modular/modular_image.h"
#include "vorn/modular/stream_key.h"

namespace vorn {

struct SharedFrameState;

class ModularEncoderState {
 public:
  // The header's sizes, encoding and passes are final. `streaming` is set for a chunked frame.
  static ValueOrStatus<ModularEncoderState> Create(const VornMemoryManager* memory,
                                                   const FrameHeader& header,
                                                   const EncodingParams& params, bool streaming);

  // What a Modular XYB frame's X, Y and B should be multiplied by. They are to be installed as the
  // inverse LF factors of the frame's tables before PrepareFrameStreams.
  std::array<float, 3> XybFactors(const FrameHeader& header) const;

  // Turns the planes into integer channels, transforms and quantises those, and cuts them into
  // groups. `frame` has the sizes of the region, which is LF group `lf_group` of a chunked frame.
  Status PrepareFrameStreams(const FrameHeader& header, FramePlanes planes,
                             const SharedFrameState& frame, size_t lf_group, RunnerHandle runner);

  // The next two may run at the same time for different LF groups. `blocks` is the group's place in
  // the planes of `frame`, and `lf_group` its index in the whole frame.

  // Quantises that part of `lf`, and leaves in `frame` the LF values and contexts that a decoder
  // will get. With `extra_precision` the steps are halved, and small residuals are dropped.
  Status StoreVarDctDcGroup(const FrameHeader& header, const FloatImage& lf, const Rect& blocks,
                            size_t lf_group, bool extra_precision, SharedFrameState& frame);
  Status StoreAcMetadataGroup(const Rect& blocks, size_t lf_group, bool is_jpeg,
                              const SharedFrameState& frame);

  Status StoreRawQuantTable(size_t columns, size_t rows, const QuantTableEncoding& encoding,
                            size_t table);

  Status LearnTrees(RunnerHandle runner);
  Status TokenizeStreams(RunnerHandle runner);

  // Precedes every WriteStream. `stats` may be null in both.
  Status WriteGlobalTree(BitWriter& writer, EncoderStatsRecord* stats);
  // Different streams may be written at the same time. One without channels takes no bits.
  Status WriteStream(const ModularStreamKey& key, BitWriter& writer, StatsLayer layer,
                     EncoderStatsRecord* stats) const;

  // Frees the streams of a chunked frame's region, once it is written.
  void ReleasePendingStreams();

  // The index in the frame of group `group` of a region with the sizes `region`.
  size_t GlobalGroupIndex(size_t lf_group, size_t group, const FrameSizes& region) const;

  uint32_t dc_extra_precision(size_t lf_group) const { return lf_groups_[lf_group].extra_bits; }
  size_t varblock_count(size_t lf_group) const { return lf_groups_[lf_group].num_varblocks; }

 private:
  struct LfGroupInfo {
    uint32_t extra_bits = 0;
    size_t num_varblocks = 0;
  };

  // A request to cut a stream out of the global image.
  struct GroupExtractionJob {
    // In pixels of the region, and not clipped to it.
    Rect rect;
    // A channel takes part if the smaller of its two shifts lies in this range.
    PassShiftRange shifts;
    ModularStreamKey key;
  };

  ModularEncoderState(const VornMemoryManager* memory, const FrameHeader& header,
                      const EncodingParams& params, bool streaming);

  size_t IndexOf(const ModularStreamKey& key) const { return key.Index(frame_sizes_); }

  // Returns the Squeeze steps taken, which the record of the transform does not list.
  ValueOrStatus<std::vector<SqueezeStep>> ApplyGlobalTransforms(const FrameHeader& header,
                                                                SampleBounds& bounds,
                                                                RunnerHandle runner);

  std::vector<GroupExtractionJob> ListGroupJobs(const PassesInfo& passes, const FrameSizes& region,
                                                size_t lf_group) const;
  Status ExtractGroups(const PassesInfo& passes, const FrameSizes& region, size_t lf_group,
                       RunnerHandle runner);
  Status ExtractGroupStream(const GroupExtractionJob& job, size_t first_channel);

  uint64_t CountCodedSamples(size_t begin, size_t end) const;
  ValueOrStatus<ManagedVector<MultiplierRegion>> ListMultiplierRegions() const;
  ValueOrStatus<MaTree> ChooseTree(RunnerHandle runner) const;
  std::vector<size_t> ListTreeRangeStarts() const;
  ValueOrStatus<MaTree> LearnRangeTrees(RunnerHandle runner) const;
  ValueOrStatus<MaTree> LearnRangeTree(size_t begin, size_t end,
                                       Span<const MultiplierRegion> regions) const;

  const VornMemoryManager* memory_;
  FrameSizes frame_sizes_;
  // Private: automatic choices are settled in it as the streams are prepared.
  EncodingParams params_;
  bool streaming_;

  // Per stream. Stream 0 is the global image, from which the groups are cut.
  ManagedVector<ModularImage> streams_;
  ManagedVector<ModularEncodeOptions> stream_options_;
  ManagedVector<LfGroupInfo> lf_groups_;

  // Lossy frames only: per stream and channel, the step that the samples are multiples of.
  ManagedVector<std::vector<uint32_t>> channel_quantizers_;

  // All empty while the streams are to be coded on their own.
  MaTree tree_;
  TokenStream tree_tokens_;
  ManagedVector<ModularGroupHeader> group_headers_;
  ManagedVector<TokenStream> stream_tokens_;
  std::vector<uint32_t> stream_widths_;
  BuiltEntropyCode code_;
  ContextMap context_map_;
};

// Writes the denominator and the values of a raw table: through its stream in `modular`, where
// StoreRawQuantTable has put it, or on its own if `modular` is null.
Status WriteRawQuantTable(const VornMemoryManager* memory, size_t columns, size_t rows,
                          BitWriter& writer, const QuantTableEncoding& encoding, size_t table,
                          const ModularEncoderState* modular);

}  // namespace vorn
