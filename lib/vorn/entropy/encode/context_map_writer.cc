/*
 * Estimates the cost of a context map as fixed-width entries, as an entropy-coded stream and as
 * the same stream after move-to-front, then writes the cheapest. The entropy-coded form carries a
 * nested code, whose own map may come back through `WriteContextMapSection`. That map has at most
 * two entries, for the values and the LZ77 distances, and its 2 bits cost less than any
 * entropy-coded form, so the recursion ends there.
 */
#include "vorn/entropy/encode/context_map_writer.h"

#include <algorithm>

#include "vorn/entropy/context_map.h"
#include "vorn/entropy/encode/entropy_encoder.h"

namespace vorn {
namespace {

// The entries, plain or moved to front, as a stream with its own code.
struct EntropyCodedMap {
  bool move_to_front = false;
  TokenStream tokens;
  BuiltEntropyCode code;
  ContextMap nested_map;
  // Estimated bits, without the extra bits of the tokens and without the nested map.
  uint64_t cost = 0;
};

ValueOrStatus<EntropyCodedMap> EntropyCodeMap(const VornMemoryManager* memory,
                                              Span<const uint8_t> context_map, bool move_to_front) {
  EntropyCodedMap coded;
  coded.move_to_front = move_to_front;
  coded.tokens = TokenStream(memory);
  VORN_TRY(coded.tokens.Reserve(context_map.size()));
  MoveToFrontList recent;
  // With move-to-front, a repeat of the previous entry becomes 0, which makes long runs cheap.
  for (uint8_t entry : context_map) {
    if (move_to_front) {
      entry = recent.PositionOf(entry);
      recent.MoveByteToFront(entry);
    }
    coded.tokens.PushBackReserved({0, entry});
  }

  EntropyCoderOptions options;
  options.hybrid_uint_mode = HybridUintMode::kFixed201;
  // Passing no writer only builds the code. LZ77 may replace `coded.tokens` on the way, so the
  // tokens have to be kept with the code and cannot be made again from the map.
  VORN_TRY_ASSIGN(coded.cost,
                  EncodeTokenHistograms(memory, options, 1, {&coded.tokens, 1}, &coded.code,
                                        &coded.nested_map, nullptr, StatsLayer::kHeaders, nullptr));
  return coded;
}

Status WriteEntropyCodedForm(const EntropyCodedMap& coded, BitWriter& writer, StatsLayer layer,
                             EncoderStatsRecord* stats) {
  VORN_TRY(writer.WriteWithBudget(2, layer, stats, [&] {
    writer.Write(1, 0);
    writer.Write(1, coded.move_to_front);
    return Status::Ok();
  }));
  VORN_TRY(WriteStoredEntropyCode(coded.code, coded.nested_map, writer, layer, stats));
  return WriteTokensWithBudget(coded.tokens, coded.code, coded.nested_map, 0, writer, layer, stats);
}

Status WriteSimpleForm(Span<const uint8_t> context_map, uint32_t entry_bits, BitWriter& writer,
                       StatsLayer layer, EncoderStatsRecord* stats) {
  // The 3 bits are the form flag and the 2-bit width, which is why entries stop at 3 bits. Ten
  // entries over five histograms take 3 + 3 * 10 = 33 bits.
  return writer.WriteWithBudget(3 + uint64_t{entry_bits} * context_map.size(), layer, stats, [&] {
    writer.Write(1, 1);
    writer.Write(2, entry_bits);
    for (const uint8_t entry : context_map) writer.Write(entry_bits, entry);
    return Status::Ok();
  });
}

}  // namespace

Status WriteContextMapSection(Span<const uint8_t> context_map, size_t num_histograms,
                              BitWriter& writer, StatsLayer layer, EncoderStatsRecord* stats) {
  constexpr uint32_t kMaxSimpleEntryBits = 3;
  const uint32_t entry_bits = CeilLog2(num_histograms);
  // With a single histogram every entry is 0 and takes no bits, so the trial builds are skipped.
  if (entry_bits == 0) return WriteSimpleForm(context_map, 0, writer, layer, stats);

  VORN_TRY_ASSIGN(const EntropyCodedMap plain, EntropyCodeMap(writer.memory(), context_map, false));
  VORN_TRY_ASSIGN(const EntropyCodedMap moved, EntropyCodeMap(writer.memory(), context_map, true));
  const EntropyCodedMap& best = moved.cost < plain.cost ? moved : plain;
  // The flags are left out on both sides, 3 bits against 2. The strict comparison makes up for the
  // difference.
  if (entry_bits <= kMaxSimpleEntryBits && uint64_t{entry_bits} * context_map.size() < best.cost) {
    return WriteSimpleForm(context_map, entry_bits, writer, layer, stats);
  }
  return WriteEntropyCodedForm(best, writer, layer, stats);
}

}  // namespace vorn
