#include "vorn/entropy/encode/token_writer.h"

#include <algorithm>

#include "vorn/base/byte_order.h"
#include "vorn/base/managed_array.h"
#include "vorn/entropy/ans_alias_table.h"

namespace vorn {
namespace {

// A 16-bit ANS word or a 15-bit prefix code, and 31 extra bits.
constexpr size_t kMaxBitsPerToken = 47;

Status WritePrefixTokens(Span<const EntropyToken> tokens, const BuiltEntropyCode& code,
                         Span<const uint8_t> context_map, BitWriter& writer, StatsLayer layer,
                         EncoderStatsRecord* stats) {
  // Reserving the worst case for a whole stream would hold many times the memory that it needs.
  constexpr size_t kTokensPerReservation = 1024;
  while (!tokens.empty()) {
    const Span<const EntropyToken> batch =
        tokens.first(std::min(tokens.size(), kTokensPerReservation));
    VORN_TRY(writer.WriteWithBudget(kMaxBitsPerToken * batch.size(), layer, stats, [&] {
      for (const EntropyToken token : batch) {
        const HistogramCode& histogram = code.histograms[context_map[token.context()]];
        const SplitValue split = SplitToken(token, histogram.uint_params, code.lz77);
        const CodeWord word = histogram.prefix[split.token];
        writer.Write(word.length + split.extra_bit_count,
                     word.bits | uint64_t{split.extra_bits} << word.length);
      }
      return Status::Ok();
    }));
    tokens = tokens.subspan(batch.size());
  }
  return Status::Ok();
}

// Builds a bit string from its end towards its start, without a branch.
class BackwardBits {
 public:
  // The storage needs this much more room at the front than the string.
  static constexpr size_t kSlackBytes = sizeof(uint64_t);

  explicit BackwardBits(uint8_t* end) : front_(end), end_(end) {}

  // No more than 56 bits between two calls of Flush.
  VORN_INLINE void Prepend(uint32_t count, uint32_t bits) {
    pending_ = pending_ << count | bits;
    pending_count_ += count;
  }

  // Moves all whole bytes to the storage.
  VORN_INLINE void Flush() {
    StoreLittleEndian<uint64_t>(pending_ << 1 << (63 - pending_count_), front_ - sizeof(uint64_t));
    front_ -= pending_count_ / 8;
    pending_count_ %= 8;
  }

  uint64_t size() const { return static_cast<uint64_t>(end_ - front_) * 8 + pending_count_; }

  // Loads up to 7 bytes beyond the end of the string.
  void WriteTo(BitWriter& writer) const {
    constexpr ptrdiff_t kBytesPerWrite = BitWriter::kMaxBitsPerWrite / 8;
    writer.Write(pending_count_, pending_ & LowBitsMask(pending_count_));
    for (const uint8_t* next = front_; next < end_; next += kBytesPerWrite) {
      const auto count = static_cast<size_t>(std::min(end_ - next, kBytesPerWrite)) * 8;
      writer.Write(count, LoadLittleEndian<uint64_t>(next) & LowBitsMask(count));
    }
  }

 private:
  uint8_t* front_;
  uint8_t* end_;
  uint64_t pending_ = 0;  // Bits above the count are stale.
  uint32_t pending_count_ = 0;
};

// ANS is last in, first out: the tokens are coded in reverse, so that they are read in order.
BackwardBits EncodeAnsTokens(Span<const EntropyToken> tokens, const BuiltEntropyCode& code,
                             Span<const uint8_t> context_map, uint8_t* storage_end) {
  const HistogramCode* const histograms = code.histograms.data();
  BackwardBits bits(storage_end);
  uint32_t state = kAnsFinalState;
  for (size_t i = tokens.size(); i-- > 0;) {
    const HistogramCode& histogram = histograms[context_map[tokens[i].context()]];
    const SplitValue split = SplitToken(tokens[i], histogram.uint_params, code.lz77);
    const AnsSymbolCode& symbol = histogram.ans.symbols[split.token];
    VORN_ASSERT(symbol.frequency != 0);
    bits.Prepend(split.extra_bit_count, split.extra_bits);

    // A word leaves a state that would otherwise outgrow 32 bits.
    const uint32_t is_full = 0u - uint32_t{state >> (32 - kAnsLogTotal) >= symbol.frequency};
    bits.Prepend(kAnsWordBits & is_full, state & ((1u << kAnsWordBits) - 1) & is_full);
    state >>= kAnsWordBits & is_full;

    const auto quotient =
        static_cast<uint32_t>(state * symbol.reciprocal >> AnsSymbolCode::kReciprocalBits);
    const uint32_t offset = state - quotient * symbol.frequency;
    state = (quotient << kAnsLogTotal) + histogram.ans.reverse_map[symbol.first_slot + offset];
    bits.Flush();
  }
  bits.Prepend(32, state);
  bits.Flush();
  return bits;
}

Status WriteAnsTokens(Span<const EntropyToken> tokens, const BuiltEntropyCode& code,
                      Span<const uint8_t> context_map, BitWriter& writer, StatsLayer layer,
                      EncoderStatsRecord* stats) {
  // Only the end of this storage is ever touched.
  const uint64_t max_bits = uint64_t{kMaxBitsPerToken} * tokens.size() + 32;
  VORN_TRY_ASSIGN(auto storage, ManagedArray<uint8_t>::Create(
                                    writer.memory(), max_bits / 8 + BackwardBits::kSlackBytes));
  const BackwardBits bits = EncodeAnsTokens(tokens, code, context_map, storage.end());
  return writer.WriteWithBudget(bits.size(), layer, stats, [&] {
    bits.WriteTo(writer);
    return Status::Ok();
  });
}

}  // namespace

Status WriteTokensWithBudget(Span<const EntropyToken> tokens, const BuiltEntropyCode& code,
                             Span<const uint8_t> context_map, size_t context_offset,
                             BitWriter& writer, StatsLayer layer, EncoderStatsRecord* stats) {
  const auto write = code.use_prefix_codes ? WritePrefixTokens : WriteAnsTokens;
  return write(tokens, code, context_map.subspan(context_offset), writer, layer, stats);
}

}  // namespace vorn
