/*
 * Writes the block context map and the LF channel correlation into the bit stream. Each begins
 * with one bit that says whether the defaults hold, and if they do, nothing follows it. Fields of
 * varying length are written under a budget that is computed beforehand from their largest
 * possible size.
 */
#include "vorn/encoder/frame/vardct_global_fields.h"

#include <vector>

#include "vorn/base/integer_math.h"
#include "vorn/entropy/encode/context_map_writer.h"
#include "vorn/headers/field_coders.h"

namespace vorn {
namespace {

// `encode` is taken by value: a function's address is odd in Thumb code, and the sanitizer would
// judge a reference to it misaligned.
template <typename Threshold, typename Encode>
Status WriteThresholds(const std::vector<Threshold>& thresholds, const U32Coding& coding,
                       Encode encode, BitWriter& writer, EncoderStatsRecord* stats) {
  constexpr size_t kCountBits = BlockContextMap::kThresholdCountBits;
  // The count must fit its field: four bits, for example, would allow 15 thresholds.
  VORN_REQUIRE(thresholds.size() <= LowBitsMask(kCountBits));
  const size_t max_bits = kCountBits + thresholds.size() * U32MaxBits(coding);
  return writer.WriteWithBudget(max_bits, StatsLayer::kAcHistograms, stats, [&] {
    writer.Write(kCountBits, thresholds.size());
    for (const Threshold value : thresholds) VORN_TRY(WriteU32Field(coding, encode(value), writer));
    return Status::Ok();
  });
}

}  // namespace

Status WriteBlockContextMap(const BlockContextMap& map, BitWriter& writer,
                            EncoderStatsRecord* stats) {
  const bool is_default = map.IsDefault();
  VORN_TRY(writer.WriteField(1, is_default, StatsLayer::kAcHistograms, stats));
  if (is_default) return Status::Ok();

  for (const std::vector<int32_t>& thresholds : map.lf_thresholds) {
    // LF thresholds are signed. Zigzag coding maps 0, -1, 1, -2 to 0, 1, 2, 3, so that small
    // magnitudes stay small in an unsigned field.
    VORN_TRY(WriteThresholds(thresholds, BlockContextMap::kLfThresholdCoding, ZigZagEncode, writer,
                             stats));
  }
  // A threshold of 1 is stored as 0. Thresholds must be at least 1, since 0 would wrap to
  // 4294967295.
  const auto minus_one = [](uint32_t threshold) { return threshold - 1; };
  VORN_TRY(WriteThresholds(map.quant_thresholds, BlockContextMap::kQuantThresholdCoding, minus_one,
                           writer, stats));
  return WriteContextMapSection(map.context_map, map.num_contexts, writer,
                                StatsLayer::kAcHistograms, stats);
}

Status WriteLfChannelCorrelation(const ChromaFromLumaMap& map, BitWriter& writer,
                                 EncoderStatsRecord* stats) {
  constexpr size_t kFactorBits = 8;
  constexpr int32_t kFactorOffset = 128;
  // The default flag, the colour factor at its longest, two half floats and two 8-bit factors.
  constexpr size_t kMaxBits =
      1 + U32MaxBits(ChromaFromLumaMap::kColorFactorCoding) + 2 * kF16Bits + 2 * kFactorBits;

  return writer.WriteWithBudget(kMaxBits, StatsLayer::kLf, stats, [&] {
    writer.Write(1, map.HasDefaultHeader());
    if (map.HasDefaultHeader()) return Status::Ok();
    VORN_TRY(WriteU32Field(ChromaFromLumaMap::kColorFactorCoding, map.color_factor, writer));
    VORN_TRY(WriteF16Field(map.base_x, writer));
    VORN_TRY(WriteF16Field(map.base_b, writer));
    // The offset moves the range -128 to 127 to 0 to 255: a factor of -3 is stored as 125. A
    // factor outside that range would wrap in the cast.
    writer.Write(kFactorBits, static_cast<uint8_t>(map.lf_x + kFactorOffset));
    writer.Write(kFactorBits, static_cast<uint8_t>(map.lf_b + kFactorOffset));
    return Status::Ok();
  });
}

}  // namespace vorn
