/*
 * Turns the coefficients of one group into pixels or JPEG blocks, reading them from bitstream
 * sections or from stored images. For sections, one reader per pass is started, the varblocks are
 * walked in coding order, and the readers' final states are checked. A frame with a single pass is
 * drawn from sparse lists, gathered in batches; otherwise the passes are summed into dense arrays.
 * When a group arrives in several runs, its sums stay in the frame's store between them, so the
 * run with pass 0 must come first.
 */
#include "vorn/frame/vardct_group_decoder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>
#include <variant>

#include "vorn/base/integer_math.h"
#include "vorn/frame/jpeg_frame_output.h"
#include "vorn/frame/lf_preview.h"
#include "vorn/frame/pass_reader.h"
#include "vorn/frame/varblock_renderer.h"
#include "vorn/frame/vardct/channel_order.h"
#include "vorn/frame/vardct_group.h"

namespace vorn {
namespace {

// Sums of passes wrap around.
template <typename Sample>
VORN_INLINE void AddShifted(int32_t value, uint32_t shift, Sample& sum) {
  // Unsigned arithmetic keeps both the overflow and the shift of a negative value well defined. A
  // sum of -3 plus the value 2 shifted by 1 gives 1, also when Sample has 16 bits.
  sum = static_cast<Sample>(static_cast<uint32_t>(sum) + (static_cast<uint32_t>(value) << shift));
}

template <typename Sample>
using VarblockSums = std::array<Sample*, 3>;

// The channels lie back to back: for a DCT16X8, with 128 coefficients, they start at 0, 128 and
// 256. The next varblock reuses the same memory, so the sums must be consumed before then.
VarblockSums<int32_t> ScratchSums(GroupDecodeCache& cache, const Varblock& varblock) {
  int32_t* const x = cache.quantized.data();
  const size_t size = CoefficientCount(varblock.kind);
  return {x, x + size, x + 2 * size};
}

// Varblocks whose non-zero coefficients have been read, waiting to be drawn. Reading a run of them
// before drawing any keeps the histograms' tables in the cache, which the transforms would
// otherwise share.
class SparseVarblocks {
 public:
  static constexpr size_t kMaxVarblocks = 64;

  explicit SparseVarblocks(Span<CodedCoefficient> storage) : storage_(storage) {}

  // Whether every channel of a varblock of `kind` is sure to find room.
  bool HasRoomFor(TransformKind kind) const {
    // This reckons with the worst case, in which every coefficient is coded: a DCT8X8 needs 3 x 64
    // = 192 free slots, though Read then uses up only as many as were coded.
    return count_ < kMaxVarblocks && used_ + 3 * CoefficientCount(kind) <= storage_.size();
  }

  // Needs HasRoomFor to have held for this kind. The entry is counted before it is decoded, so
  // after a failure the batch must be dropped, not drawn.
  Status Read(const VarDctGroup& group, const Varblock& varblock, PassReader& reader) {
    Entry& entry = entries_[count_++];
    entry.varblock = varblock;
    for (const size_t c : kChannelCodingOrder) {
      // Entries are reused from batch to batch, so the list of an earlier varblock has to go, even
      // where the channel has no block here.
      entry.channels[c] = {};
      if (!group.HasChannel(varblock, c)) continue;
      VORN_TRY(reader.DecodeAcVarblock(varblock, c, storage_.data() + used_, &entry.channels[c]));
      used_ += entry.channels[c].coded.size();
    }
    return Status::Ok();
  }

  void DrawAll(const VarDctGroup& group, VarblockRenderer& renderer) {
    for (const Entry& entry : Span<const Entry>(entries_).first(count_)) {
      renderer.BeginSparse(entry.varblock);
      for (const size_t c : kChannelCodingOrder) {
        if (group.HasChannel(entry.varblock, c)) {
          renderer.AddSparse(entry.varblock, c, entry.channels[c]);
        }
      }
      renderer.FinishSparse(entry.varblock);
    }
    // From here on Read starts at the first slot again and overwrites the lists, so this has to
    // follow the drawing.
    count_ = 0;
    used_ = 0;
  }

 private:
  struct Entry {
    Varblock varblock;
    std::array<SparseCoefficients, 3> channels;
  };

  Span<CodedCoefficient> storage_;
  size_t used_ = 0;
  size_t count_ = 0;
  std::array<Entry, kMaxVarblocks> entries_;
};

// One run of passes of one group, on its way from the sections to its destination.
class BitstreamCoefficientSource {
 public:
  BitstreamCoefficientSource(const FrameHeader& header, const VarDctGroup& group,
                             const PassRun& run, FrameDecodingState& state, GroupDecodeCache& cache)
      : passes_(header.passes), group_(group), run_(run), state_(state), cache_(cache) {}

  Status Decode(const GroupDestination& destination) {
    for (size_t i = 0; i < run_.readers.size(); ++i) {
      // Reader i belongs to pass first_pass + i. All must begin before the first varblock, because
      // LoadBlock takes turns between the passes within each channel.
      VORN_TRY(readers_[i].Begin(state_, group_, run_.first_pass + i, *run_.readers[i]));
    }
    VORN_TRY(DecodeVarblocks(destination));
    // This check comes after the varblocks have been drawn, written or added to the store, so the
    // output counts as good only once Decode has returned Ok.
    for (size_t i = 0; i < run_.readers.size(); ++i) VORN_TRY(readers_[i].CheckFinalState());
    return Status::Ok();
  }

 private:
  Status DecodeVarblocks(const GroupDestination& destination) {
    // A single pass without a pixel destination takes the summing path below, which can also write
    // JPEG blocks.
    if (passes_.num_passes == 1 && destination.pixels != nullptr) {
      return DrawOnlyPass(*destination.pixels);
    }
    // A group that arrives all at once is never come back to, so it need not be kept.
    if (run_.readers.size() == passes_.num_passes) {
      // A run of all passes starts at pass 0, so LoadBlock clears what the previous varblock left
      // in the scratch sums.
      return SumPasses<int32_t>(
          destination, [&](const Varblock& varblock) { return ScratchSums(cache_, varblock); });
    }
    if (auto* store = std::get_if<CoefficientImage16>(&state_.coefficients)) {
      return SumPassesInto(*store, destination);
    }
    auto* store = std::get_if<CoefficientImage32>(&state_.coefficients);
    VORN_REQUIRE(store != nullptr);
    return SumPassesInto(*store, destination);
  }

  // The common case: with nothing to add up, only the non-zero coefficients are ever touched.
  Status DrawOnlyPass(const PipelineGroupInput& input) {
    VarblockRenderer renderer(state_, group_, input, cache_);
    SparseVarblocks batch(cache_.coded);
    VORN_TRY(group_.ForEachVarblock([&](const Varblock& varblock) {
      // A full batch is drawn first, which keeps the drawing in coding order. If the varblock does
      // not fit even then, it is too large for the empty storage: a DCT256X256 asks for 3 x 65536
      // slots. DrawChannelByChannel writes to the start of that same storage, so it may run only
      // while the batch is empty.
      if (!batch.HasRoomFor(varblock.kind)) batch.DrawAll(group_, renderer);
      if (batch.HasRoomFor(varblock.kind)) return batch.Read(group_, varblock, readers_[0]);
      return DrawChannelByChannel(varblock, renderer);
    }));
    // Draws the varblocks left over since the batch was last emptied.
    batch.DrawAll(group_, renderer);
    return Status::Ok();
  }

  // For a varblock too large for a batch.
  Status DrawChannelByChannel(const Varblock& varblock, VarblockRenderer& renderer) {
    renderer.BeginSparse(varblock);
    for (const size_t c : kChannelCodingOrder) {
      if (!group_.HasChannel(varblock, c)) continue;
      SparseCoefficients coefficients;
      // Each channel is decoded to the start of the storage, so one channel's worth of slots is
      // enough, but AddSparse must get the list before the next channel overwrites it.
      VORN_TRY(readers_[0].DecodeAcVarblock(varblock, c, cache_.coded.data(), &coefficients));
      renderer.AddSparse(varblock, c, coefficients);
    }
    renderer.FinishSparse(varblock);
    return Status::Ok();
  }

  template <typename Sample>
  Status SumPassesInto(CoefficientImage<Sample>& store, const GroupDestination& destination) {
    return SumPasses<Sample>(destination, [&](const Varblock& varblock) {
      VarblockSums<Sample> sums;
      // The place depends only on the group and the varblock, so a later run finds the sums of the
      // earlier ones here.
      for (size_t c = 0; c < 3; ++c) sums[c] = store.Row(c, group_.index()) + varblock.offset;
      return sums;
    });
  }

  template <typename Sample, typename FindSums>
  Status SumPasses(const GroupDestination& destination, const FindSums& find_sums) {
    // Without pixels there is no renderer, but the varblocks are still read and summed.
    std::optional<VarblockRenderer> renderer;
    if (destination.pixels != nullptr)
      renderer.emplace(state_, group_, *destination.pixels, cache_);
    return group_.ForEachVarblock([&](const Varblock& varblock) {
      const VarblockSums<Sample> sums = find_sums(varblock);
      VORN_TRY(LoadBlock(varblock, sums));
      const QuantizedVarblock<Sample> quantized = {sums[0], sums[1], sums[2]};
      if (renderer) renderer->Draw(varblock, quantized);
      // JPEG frames always get the wider store.
      if constexpr (std::is_same_v<Sample, int32_t>) {
        if (destination.jpeg != nullptr)
          return destination.jpeg->WriteBlock(group_, varblock, quantized);
      }
      return Status::Ok();
    });
  }

  template <typename Sample>
  Status LoadBlock(const Varblock& varblock, const VarblockSums<Sample>& sums) {
    for (const size_t c : kChannelCodingOrder) {
      Sample* const sum = sums[c];
      // Only the run with pass 0 clears; a later one would wipe out the passes before it. Clearing
      // comes before the channel test, so that a channel without a block here reads as zeros.
      if (run_.first_pass == 0) std::fill_n(sum, CoefficientCount(varblock.kind), Sample{0});
      if (!group_.HasChannel(varblock, c)) continue;
      for (size_t i = 0; i < run_.readers.size(); ++i) {
        SparseCoefficients coefficients;
        VORN_TRY(readers_[i].DecodeAcVarblock(varblock, c, cache_.coded.data(), &coefficients));
        // The shift goes by the pass's number in the frame: in a run that starts at pass 1, reader
        // 0 uses shift[1].
        const uint32_t shift = passes_.shift[run_.first_pass + i];
        for (const CodedCoefficient coded : coefficients.coded) {
          // The scan order turns the index into a position in the coefficient layout. A coded
          // value of 3 stands for -2, so with a shift of 2 it lowers the sum there by 8.
          AddShifted(ZigZagDecode(coded.value), shift, sum[coefficients.order[coded.scan_index]]);
        }
      }
    }
    return Status::Ok();
  }

  const PassesInfo& passes_;
  const VarDctGroup& group_;
  const PassRun& run_;
  FrameDecodingState& state_;
  GroupDecodeCache& cache_;
  std::array<PassReader, kMaxNumPasses> readers_;
};

QuantizedVarblock<int32_t> SumStoredPasses(const PassesInfo& info,
                                           Span<const CoefficientImage32> passes, size_t group,
                                           const Varblock& varblock, GroupDecodeCache& cache) {
  const auto stored = [&](size_t pass, size_t c) {
    return passes[pass].Row(c, group) + varblock.offset;
  };
  // With one pass there is nothing to add up, so the result points straight into the stored image.
  // Otherwise it points into the scratch sums, and lasts only until the next varblock.
  if (passes.size() == 1) return {stored(0, 0), stored(0, 1), stored(0, 2)};

  const size_t size = CoefficientCount(varblock.kind);
  const VarblockSums<int32_t> sums = ScratchSums(cache, varblock);
  for (size_t c = 0; c < 3; ++c) {
    std::fill_n(sums[c], size, 0);
    for (size_t pass = 0; pass < passes.size(); ++pass) {
      const int32_t* values = stored(pass, c);
      const uint32_t shift = info.shift[pass];
      // These images hold values before their shift, unlike the store of SumPassesInto. A 3 with
      // shift 1 and a 1 with shift 0 add up to 7.
      for (size_t k = 0; k < size; ++k) AddShifted(values[k], shift, sums[c][k]);
    }
  }
  return {sums[0], sums[1], sums[2]};
}

}  // namespace

Status DecodeVarDctGroup(const FrameHeader& header, size_t group, const PassRun& run,
                         const GroupDestination& destination, FrameDecodingState& state,
                         GroupDecodeCache& cache) {
  const VarDctGroup geometry(header, state.shared, group);
  // Must come before both ways of drawing, as each reads the group's part of the LF image.
  VORN_REQUIRE(geometry.LiesInsideLfImage());
  // True only for an empty run at pass 0. In a frame of three passes, an empty run with first_pass
  // 2 goes on and draws the sums already in the store.
  if (run.end_pass() == 0) {
    VORN_ASSERT(destination.pixels != nullptr);
    DrawGroupFromLf(header, *state.shared.lf, geometry, *destination.pixels);
    return Status::Ok();
  }
  VORN_TRY(cache.Prepare(state.shared.memory, state.used_kinds));
  return BitstreamCoefficientSource(header, geometry, run, state, cache).Decode(destination);
}

Status DecodeGroupFromStoredCoefficients(const FrameHeader& header, size_t group,
                                         Span<const CoefficientImage32> passes,
                                         const PipelineGroupInput& input,
                                         const FrameDecodingState& state, GroupDecodeCache& cache) {
  const VarDctGroup geometry(header, state.shared, group);
  // Each image is paired with the shift of the same index, so there must be exactly one per pass
  // of the frame.
  VORN_REQUIRE(geometry.LiesInsideLfImage() && passes.size() == header.passes.num_passes);
  VORN_TRY(cache.Prepare(state.shared.memory, state.used_kinds));
  VarblockRenderer renderer(state, geometry, input, cache);
  return geometry.ForEachVarblock([&](const Varblock& varblock) {
    renderer.Draw(varblock, SumStoredPasses(header.passes, passes, group, varblock, cache));
    return Status::Ok();
  });
}

}  // namespace vorn
