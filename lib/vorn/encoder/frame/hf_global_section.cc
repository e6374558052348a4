/*
 * Builds the entropy code of the AC tokens and later stores it, with the quantisation tables and
 * coefficient orders, in the HF global section. Between the two steps the codes live in the
 * state's pass tokens, where the pass groups use them. In a chunked frame BuildAcCodes runs once
 * per region and extends the same codes, within a limit shared by the whole frame.
 */
#include "vorn/encoder/frame/hf_global_section.h"

#include <algorithm>

#include "vorn/base/integer_math.h"
#include "vorn/entropy/encode/entropy_encoder.h"
#include "vorn/frame/vardct/coeff_contexts.h"
#include "vorn/vardct_enc/coeff_order_search.h"
#include "vorn/vardct_enc/quant_matrices.h"

namespace vorn {
namespace {

EntropyCoderOptions AcEntropyOptions(const EncodingParams& params) {
  constexpr uint32_t kHistogramsForFastDecoding = 6;

  EntropyCoderOptions options;
  // A higher tier means less effort. Effort 8 and below get the cheaper settings, effort 7 and
  // below also the narrower shift search, and effort 2 and below the quick clustering. Above
  // effort 8 the defaults stay.
  if (params.speed_tier >= SpeedTierOfEffort(8)) {
    options.clustering_mode = params.speed_tier >= SpeedTierOfEffort(2)
                                  ? ClusteringMode::kQuick
                                  : ClusteringMode::kFarthestFirst;
    options.hybrid_uint_mode = HybridUintMode::kFixed420;
    options.lz77_method = Lz77Method::kNone;
  }
  if (params.speed_tier >= SpeedTierOfEffort(7))
    options.ans_shift_search = AnsShiftSearch::kEvenShifts;
  if (params.decoding_speed_tier != 0) options.max_histograms = kHistogramsForFastDecoding;
  return options;
}

// Each region may take a quarter of the histograms that are left.
void AdaptToRegion(const BuiltEntropyCode& code, bool is_first, EntropyCoderOptions& options) {
  constexpr size_t kHistogramsPerFrame = 128;

  options.streaming = true;
  options.fresh_code = options.add_flat_histogram = is_first;
  // The context of copy distances would shift the contexts of all later regions.
  options.lz77_method = Lz77Method::kNone;
  // The first region also pays for the flat histogram: 1 taken leaves 127, and its share is 31.
  // With 32 taken, the next share is 96 / 4 = 24. When few are left the share is at least 4, or
  // all that remain, and it reaches 0 at the limit. A lower limit set for fast decoding still
  // holds.
  const size_t taken = code.histograms.size() + (is_first ? 1 : 0);
  const size_t left = kHistogramsPerFrame - std::min(taken, kHistogramsPerFrame);
  const size_t share = std::max(left / 4, std::min<size_t>(left, 4));
  options.max_histograms = std::min(options.max_histograms, static_cast<uint32_t>(share));
}

Status WriteOrders(const FrameJob& job, size_t pass, BitWriter& writer) {
  const uint32_t buckets = job.state.used_orders[pass];
  VORN_TRY(
      writer.WriteWithBudget(U32MaxBits(kCodedBucketsCoding), StatsLayer::kCoeffOrders, job.stats,
                             [&] { return WriteU32Field(kCodedBucketsCoding, buckets, writer); }));
  return WriteCoeffOrders(buckets, job.state.CoeffOrders(pass), writer, StatsLayer::kCoeffOrders,
                          job.stats);
}

}  // namespace

Status BuildAcCodes(const FrameJob& job) {
  FrameEncoderState& state = job.state;
  const size_t num_contexts = NumAcContexts(state.block_contexts.num_contexts);
  for (PassTokenSet& pass : state.pass_tokens) {
    EntropyCoderOptions options = AcEntropyOptions(job.params());
    if (state.streaming_region) AdaptToRegion(pass.code, state.writes_global_sections, options);
    // No writer and no statistics are passed, because the histograms are stored, and their bits
    // counted, in WriteHfGlobalSection.
    VORN_TRY(EncodeTokenHistograms(state.memory, options, num_contexts, pass.tokens, &pass.code,
                                   &pass.context_map, nullptr, StatsLayer::kAcHistograms, nullptr)
                 .status());
  }
  return Status::Ok();
}

Status WriteHfGlobalSection(const FrameJob& job, BitWriter& writer) {
  FrameEncoderState& state = job.state;
  VORN_TRY(WriteQuantMatrices(state.dequant_tables, writer, StatsLayer::kQuantization, job.stats,
                              &job.modular));
  // The state's sizes may describe just a region, but the width of this field depends on the
  // groups of the whole frame. With 40 groups it has 6 bits, and 3 sets are written as 2.
  const size_t num_groups = ComputeFrameSizes(job.header).num_groups;
  VORN_TRY(writer.WriteField(CeilLog2(num_groups), state.num_histogram_sets - 1,
                             StatsLayer::kAcHistograms, job.stats));

  for (size_t i = 0; i < job.num_passes(); ++i) {
    VORN_TRY(WriteOrders(job, i, writer));
    PassTokenSet& pass = state.pass_tokens[i];
    // Only after the last region does the map hold the contexts of the whole frame, and only then
    // is it known which histograms none of them uses.
    if (state.streaming_region) DropUnusedHistograms(&pass.code, pass.context_map);
    VORN_TRY(WriteStoredEntropyCode(pass.code, pass.context_map, writer, StatsLayer::kAcHistograms,
                                    job.stats));
  }
  return Status::Ok();
}

}  // namespace vorn
