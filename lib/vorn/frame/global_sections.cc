/*
 * Parses the fields of the LF global and HF global sections into the frame state.
 * ReadLfGlobalFields comes first, because the block contexts it reads set the number of contexts
 * in the pass codes of HF global. ReadHfGlobalFields then makes room for the coefficient orders,
 * fills in the coded ones and resets a KindPreparation. Its Prepare later supplies the
 * quantisation tables and the uncoded orders of the kinds it is asked for.
 */
#include "vorn/frame/global_sections.h"

#include <algorithm>
#include <vector>

#include "vorn/base/integer_math.h"
#include "vorn/frame/vardct/coeff_contexts.h"
#include "vorn/frame/vardct/coeff_order.h"

namespace vorn {
namespace {

// Patches are drawn on all their channels at once, so those must have one resolution by then.
bool CanPatchExtraChannels(const FrameHeader& header) {
  // A frame factor of 2 with channel factors of 2 and 4 gives false. Without extra channels the
  // answer is true.
  const std::vector<uint32_t>& factors = header.extra_channel_upsampling;
  return header.upsampling == 1 ||
         std::all_of(factors.begin(), factors.end(),
                     [&](uint32_t factor) { return factor == header.upsampling; });
}

Status ReadImageFeatures(const FrameHeader& header, BitReader& reader, SharedFrameState& shared) {
  const FrameSizes& sizes = shared.sizes;
  // A repeated read, or a frame without these flags, must not keep the former patches and splines.
  shared.patches.Clear();
  shared.splines.Clear();
  if (header.HasFlag(FrameFlag::kPatches)) {
    VORN_TRY(shared.patches.Decode(reader, sizes.xsize_padded, sizes.ysize_padded,
                                   header.NumExtraChannels()));
    // Can only be checked once the patches are decoded and show whether they use extra channels.
    VORN_REQUIRE(!shared.patches.UsesExtraChannels() || CanPatchExtraChannels(header));
  }
  if (header.HasFlag(FrameFlag::kSplines)) {
    VORN_TRY(shared.splines.Decode(reader, uint64_t{sizes.xsize} * sizes.ysize));
  }
  if (header.HasFlag(FrameFlag::kNoise)) shared.noise = ReadNoiseIntensityTable(reader);
  return Status::Ok();
}

ValueOrStatus<uint32_t> ReadPassCode(size_t pass, size_t num_passes, BitReader& reader,
                                     FrameDecodingState& state) {
  SharedFrameState& shared = state.shared;
  const uint32_t coded_buckets = ReadU32Field(kCodedBucketsCoding, reader);
  // A pass can code buckets outside the room_kinds of ReadHfGlobalFields, so more room may be
  // needed. The orders are fetched after this, once their storage is in place.
  VORN_TRY(state.EnsureCoeffOrderStorage(num_passes, coded_buckets));
  VORN_TRY(ReadCoefficientOrders(shared.memory, coded_buckets, coded_buckets,
                                 shared.CoeffOrders(pass), reader));

  PassCode& pass_code = state.pass_codes[pass];
  const size_t num_contexts =
      shared.num_histogram_sets * NumAcContexts(shared.block_contexts.num_contexts);
  VORN_TRY(ReadEntropyCode(shared.memory, reader, num_contexts, &pass_code.code,
                           &pass_code.context_map));
  // The padding entries are added after reading, since the stream codes only num_contexts of them.
  VORN_TRY(pass_code.context_map.Resize(num_contexts + kZeroDensityOverrun));
  return coded_buckets;
}

uint32_t QuantTablesOf(uint32_t kinds) {
  uint32_t tables = 0;
  ForEachKind(kinds, [&](TransformKind kind) { tables |= 1u << QuantTableIndex(kind); });
  return tables;
}

}  // namespace

Status ReadLfGlobalFields(const FrameHeader& header, BitReader& reader, SharedFrameState& shared) {
  VORN_TRY(ReadImageFeatures(header, reader, shared));
  VORN_TRY(shared.dequant_tables.ReadLf(reader));
  ChromaFromLumaMap& chroma_from_luma = shared.chroma_from_luma;
  if (!header.IsModular()) {
    VORN_TRY(shared.quantizer.Read(reader));
    VORN_TRY(shared.block_contexts.Decode(shared.memory, reader));
    VORN_TRY(chroma_from_luma.DecodeHeader(reader));
  }
  if (!header.HasFlag(FrameFlag::kSplines)) return Status::Ok();
  // The colours of splines depend on chroma from luma, which comes after them.
  return shared.splines.PrepareSegments(shared.sizes.xsize_upsampled, shared.sizes.ysize_upsampled,
                                        chroma_from_luma.base_x, chroma_from_luma.base_b);
}

// Must not overlap with Prepare, which reads these fields without a lock.
void KindPreparation::Reset(const std::array<uint32_t, kMaxNumPasses>& coded_buckets,
                            size_t num_passes) {
  coded_buckets_ = coded_buckets;
  num_passes_ = num_passes;
  for (SharedStep& step : tables_) step.Reset();
  for (SharedStep& step : buckets_) step.Reset();
}

ValueOrStatus<bool> KindPreparation::Prepare(uint32_t kinds, FrameDecodingState& state) {
  SharedFrameState& shared = state.shared;
  const uint32_t buckets = CoeffOrderBuckets(kinds);
  // Checked before any step runs, so that a refusal leaves nothing half prepared.
  if (CoeffOrderSizeOfBuckets(buckets) > shared.coeff_order_size) return false;

  const uint32_t tables = QuantTablesOf(kinds);
  for (size_t table = 0; table < kNumQuantTables; ++table) {
    if ((tables >> table & 1) == 0) continue;
    // Kinds can share a table, so its first kind stands for all of them. The step keeps other
    // tasks from repeating the work.
    VORN_TRY(tables_[table].Run([&] {
      return shared.dequant_tables.ComputeOnce(shared.memory,
                                               KindBit(FirstKindOfQuantTable(table)));
    }));
  }
  for (size_t bucket = 0; bucket < kNumOrderBuckets; ++bucket) {
    if ((buckets >> bucket & 1) == 0) continue;
    VORN_TRY(buckets_[bucket].Run([&] {
      for (size_t pass = 0; pass < num_passes_; ++pass) {
        // A coded order is already in place and must stay. With masks 0b01 and 0b11 for two
        // passes, bucket 1 gets natural orders in the first pass only.
        if ((coded_buckets_[pass] >> bucket & 1) == 0)
          FillNaturalCoeffOrders(bucket, shared.CoeffOrders(pass));
      }
      return Status::Ok();
    }));
  }
  return true;
}

Status ReadHfGlobalFields(const FrameHeader& header, const ModularCode& global_code,
                          uint32_t room_kinds, BitReader& reader, FrameDecodingState& state,
                          KindPreparation& preparation) {
  SharedFrameState& shared = state.shared;
  VORN_TRY(shared.dequant_tables.Read(shared.memory, reader, {&global_code, &shared.sizes}));
  // ReadPassCode needs this to count its contexts. With 5 groups 3 bits are read, for 1 to 8 sets;
  // a single group reads none and has 1.
  shared.num_histogram_sets = reader.ReadBits32(CeilLog2(shared.sizes.num_groups)) + 1;

  const size_t num_passes = header.passes.num_passes;
  VORN_TRY(state.ResetCoeffOrderStorage(num_passes, CoeffOrderBuckets(room_kinds)));
  std::array<uint32_t, kMaxNumPasses> coded_buckets{};
  for (size_t pass = 0; pass < num_passes; ++pass) {
    VORN_TRY_ASSIGN(coded_buckets[pass], ReadPassCode(pass, num_passes, reader, state));
  }
  preparation.Reset(coded_buckets, num_passes);
  return Status::Ok();
}

}  // namespace vorn
