// Decodes the values of one entropy-coded stream: ANS or prefix symbols, hybrid integers and LZ77.
//
// Values are read by histogram index; callers look their contexts up in the context map. Side data
// goes through SymbolReader::ReadValue. A hot loop borrows the state into a SymbolCursor:
//
//   symbols.WithCoding([&](auto coding) {
//     SymbolCursor<decltype(coding)> cursor(symbols, bits);
//     for (size_t x = 0; x < xsize; ++x) row[x] = cursor.ReadValue(context_map[Context(x)]);
//   });
//
// No read fails, and no input leads outside the tables or the window. Callers learn of corruption
// from CheckFinalState and of truncation from the BitReader.

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vorn/base/bit_reader.h"
#include "vorn/base/integer_math.h"
#include "vorn/base/memory.h"
#include "vorn/base/status.h"
#include "vorn/entropy/decode/entropy_code.h"
#include "vorn/entropy/decode/short_value_table.h"
#include "vorn/entropy/special_distances.h"

namespace vorn {

// Names the variant of SymbolCursor that a stream needs.
template <bool kPrefix, bool kLz77, bool kRuns = false>
struct SymbolCoding {
  static constexpr bool kUsesPrefixCodes = kPrefix;
  static constexpr bool kUsesLz77 = kLz77;
  static constexpr bool kIsRunOnly = kRuns;
};

// A faster choice where SymbolReader::IsRunOnly. It may take turns with the general cursor.
using RunOnlyCoding = SymbolCoding<true, true, true>;

// Everything that changes while a stream is read, except the window's contents.
struct SymbolReaderState {
  uint32_t ans_state = kAnsFinalState;
  uint32_t pending_copies = 0;
  // Both count values from the start of the stream; the window is indexed by their low bits.
  uint32_t copy_position = 0;
  uint32_t decoded_count = 0;
};

struct SymbolReaderCheckpoint {
  // No more values than this may be read between saving and restoring.
  static constexpr uint32_t kMaxValues = 512;

  SymbolReaderState state;
  std::array<uint32_t, kMaxValues> window;  // The slots that those values would overwrite.
};

class SymbolReader {
 public:
  // Only good for assigning to, and for CheckFinalState.
  SymbolReader() = default;

  bool uses_prefix_codes() const { return code_->use_prefix_codes; }
  bool uses_lz77() const { return code_->lz77.enabled; }

  // Whether the stream has prefix codes and every copy, at no cost in bits, repeats the last value.
  bool IsRunOnly() const { return is_run_only_; }

  // Calls `body` with the SymbolCoding of this stream, and returns its result.
  template <typename Body>
  VORN_INLINE auto WithCoding(Body&& body) const {
    if (uses_prefix_codes()) {
      return uses_lz77() ? body(SymbolCoding<true, true>()) : body(SymbolCoding<true, false>());
    }
    return uses_lz77() ? body(SymbolCoding<false, true>()) : body(SymbolCoding<false, false>());
  }

  uint32_t ReadValue(size_t histogram, BitReader& reader);

  // Reads `count` values at once if `histogram` can only give one value and spends no bits on it.
  // Otherwise returns false and reads nothing.
  bool SingleValue(size_t histogram, size_t count, uint32_t* value);

  // After the last value. Catches nearly all corruption of an ANS stream; prefix codes always pass.
  Status CheckFinalState() const {
    VORN_REQUIRE(state_.ans_state == kAnsFinalState);
    return Status::Ok();
  }

  // The position of the BitReader is the caller's to keep.
  void SaveState(SymbolReaderCheckpoint* checkpoint) const;
  void RestoreState(const SymbolReaderCheckpoint& checkpoint);

 private:
  template <typename Coding>
  friend class SymbolCursor;
  friend ValueOrStatus<SymbolReader> MakeSymbolReader(const EntropyCode&, BitReader&, uint32_t,
                                                      uint64_t);

  // The ring of recent values; null without LZ77. Only slots that were written are ever copied.
  uint32_t* window() const { return window_.data<uint32_t>(); }

  uint64_t DistanceOfSymbol(uint32_t symbol) const {
    if (distance_multiplier_ == 0) return uint64_t{symbol} + 1;
    return symbol < kNumSpecialDistances ? SpecialDistance(symbol, distance_multiplier_)
                                         : symbol - kNumSpecialDistances + 1;
  }

  const EntropyCode* code_ = nullptr;
  SymbolReaderState state_;
  AlignedBuffer window_;
  uint32_t window_mask_ = 0;
  uint32_t distance_multiplier_ = 0;
  bool is_run_only_ = false;
};

// Starts a stream at the position of `reader`. `code` must outlive the result.
// `distance_multiplier` is the row width of the special LZ77 distances, or 0 for none. A caller
// that will read no more than `max_values` saves most of the 4 MiB window by saying so.
ValueOrStatus<SymbolReader> MakeSymbolReader(const EntropyCode& code, BitReader& reader,
                                             uint32_t distance_multiplier = 0,
                                             uint64_t max_values = kLz77WindowSize);

// Holds the state of a SymbolReader and its BitReader, neither of which may be used until it is
// destroyed. That state stays in registers as long as the cursor is a local variable that is passed
// only to inlined functions.
template <typename Coding>
class SymbolCursor {
 public:
  // What a read needs of one histogram. A loop that picks the next histogram by the value just
  // read can look up both candidates while that value is being decoded, and then only choose; so
  // a view takes as few registers as it can.
  struct PrefixHistogram {
    const PrefixTableEntry* table;
    const HybridUintParams* params;
  };
  struct AnsHistogram {
    // The histogram's index times kAnsTotal. All ANS tables have the same size, so this beside a
    // slot of the state is the slot's place in all of them.
    uint32_t first_slot;
  };
  using HistogramView = std::conditional_t<Coding::kUsesPrefixCodes, PrefixHistogram, AnsHistogram>;

  // `first` is true about as often as not, so a branch would be mispredicted.
  VORN_INLINE static HistogramView Choose(bool first, HistogramView a, HistogramView b) {
    if constexpr (Coding::kUsesPrefixCodes) {
      return {SelectWithoutBranch(first, a.table, b.table),
              SelectWithoutBranch(first, a.params, b.params)};
    } else {
      return {SelectWithoutBranch(first, a.first_slot, b.first_slot)};
    }
  }

  VORN_INLINE SymbolCursor(SymbolReader& symbols, BitReader& reader)
      : symbols_(symbols),
        reader_(reader),
        bits_(reader),
        state_(symbols.state_),
        histograms_(symbols.code_->histograms.data()),
        alias_tables_(symbols.code_->alias_tables.data()),
        prefix_tables_(symbols.code_->prefix_tables.data()),
        log_bucket_size_(kAnsLogTotal - symbols.code_->log_alphabet_size),
        copy_threshold_(symbols.code_->lz77.min_symbol),
        window_(symbols.window()),
        window_mask_(symbols.window_mask_) {
    VORN_ASSERT(Coding::kUsesPrefixCodes == symbols.uses_prefix_codes());
    VORN_ASSERT(Coding::kUsesLz77 == symbols.uses_lz77());
    VORN_ASSERT(!Coding::kIsRunOnly || symbols.IsRunOnly());
    if constexpr (Coding::kIsRunOnly) last_value_ = window_[0];
  }

  VORN_INLINE ~SymbolCursor() {
    reader_ = bits_;
    symbols_.state_ = state_;
    if constexpr (Coding::kIsRunOnly) window_[0] = last_value_;
  }

  SymbolCursor(const SymbolCursor&) = delete;
  SymbolCursor& operator=(const SymbolCursor&) = delete;

  VORN_INLINE HistogramView View(size_t histogram_index) const {
    if constexpr (Coding::kUsesPrefixCodes) {
      const EntropyCode::Histogram& histogram = histograms_[histogram_index];
      return {prefix_tables_ + histogram.table_start, &histogram.hybrid_params};
    } else {
      VORN_ASSERT(histograms_[histogram_index].table_start ==
                  (histogram_index << kAnsLogTotal) >> log_bucket_size_);
      return {static_cast<uint32_t>(histogram_index) << kAnsLogTotal};
    }
  }

  VORN_INLINE uint32_t ReadValue(size_t histogram_index) {
    return ReadValue(View(histogram_index));
  }

  VORN_INLINE uint32_t ReadValue(HistogramView histogram) {
    if constexpr (Coding::kUsesLz77) {
      if (state_.pending_copies > 0) return CopyValue();
    }
    const uint32_t symbol = ReadSymbol(histogram);
    if constexpr (Coding::kUsesLz77) {
      if (VORN_UNLIKELY(symbol >= copy_threshold_)) return StartCopy(symbol - copy_threshold_);
      return Remember(ReadHybridUint(ParamsOf(histogram), symbol));
    } else {
      return ReadHybridUint(ParamsOf(histogram), symbol);
    }
  }

  // The same for the histogram of `table`.
  VORN_INLINE uint32_t ReadValue(const ShortValueTable& table) {
    static_assert(Coding::kUsesPrefixCodes);
    if constexpr (Coding::kUsesLz77) {
      if (state_.pending_copies > 0) return CopyValue();
    }
    // Refilling for the next value while this one is looked up keeps it out of the chain of
    // dependent steps.
    if (VORN_UNLIKELY(bits_.bits_held() < ShortValueTable::kBits)) bits_.Refill();
    const auto entry = table[static_cast<size_t>(bits_.PeekHeldBits(ShortValueTable::kBits))];
    bits_.Refill();
    if (VORN_UNLIKELY(!entry.IsValue())) return ReadValue(table.histogram());
    bits_.SkipHeldBits(entry.length);
    if constexpr (Coding::kUsesLz77) Remember(entry.value);
    return entry.value;
  }

  bool HasOverrun() const { return bits_.HasOverrun(); }

 private:
  VORN_INLINE const HybridUintParams& ParamsOf(HistogramView histogram) const {
    if constexpr (Coding::kUsesPrefixCodes) {
      return *histogram.params;
    } else {
      return histograms_[histogram.first_slot >> kAnsLogTotal].hybrid_params;
    }
  }

  // Leaves enough bits held for the extra bits of any token.
  VORN_INLINE uint32_t ReadSymbol(HistogramView histogram) {
    bits_.Refill();
    if constexpr (Coding::kUsesPrefixCodes) {
      return ReadPrefixSymbol(histogram.table, bits_);
    } else {
      return ReadAnsSymbol(histogram.first_slot);
    }
  }

  VORN_INLINE uint32_t ReadAnsSymbol(uint32_t first_slot) {
    const uint32_t slot = state_.ans_state & (kAnsTotal - 1);
    const AnsSlotOwner owner = FindAnsSlotOwner(alias_tables_, first_slot | slot, log_bucket_size_);
    const uint32_t state = owner.frequency * (state_.ans_state >> kAnsLogTotal) + owner.offset;

    // A branch here would be mispredicted every few symbols.
    constexpr uint32_t kLowState = 1u << kAnsWordBits;
    const auto word = static_cast<uint32_t>(bits_.PeekHeldBits(kAnsWordBits));
    state_.ans_state = SelectIfBelow(state, kLowState, (state << kAnsWordBits) | word, state);
    bits_.SkipHeldBits(SelectIfBelow(state, kLowState, kAnsWordBits, 0));
    return owner.symbol;
  }

  VORN_INLINE uint32_t ReadHybridUint(const HybridUintParams& params, uint32_t token) {
    if (token < params.split_token) return token;
    const uint64_t extra_bits = bits_.ReadHeldBits(params.ExtraBitCount(token));
    return params.Join(token, static_cast<uint32_t>(extra_bits));
  }

  VORN_INLINE uint32_t Remember(uint32_t value) {
    if constexpr (Coding::kIsRunOnly) {
      last_value_ = value;
    } else {
      window_[state_.decoded_count++ & window_mask_] = value;
    }
    return value;
  }

  VORN_INLINE uint32_t CopyValue() {
    --state_.pending_copies;
    if constexpr (Coding::kIsRunOnly) {
      return last_value_;
    } else {
      return Remember(window_[state_.copy_position++ & window_mask_]);
    }
  }

  VORN_INLINE uint32_t StartCopy(uint32_t length_token) {
    const EntropyCode& code = *symbols_.code_;
    state_.pending_copies =
        ReadHybridUint(code.lz77.length_params, length_token) + code.lz77.min_length;
    if constexpr (!Coding::kIsRunOnly) {
      const HistogramView histogram = View(code.distance_histogram);
      const uint32_t symbol = ReadHybridUint(ParamsOf(histogram), ReadSymbol(histogram));
      // A copy at the very start repeats the zero that lies before the first value.
      const uint32_t reach = std::clamp(state_.decoded_count, 1u, kLz77WindowSize);
      const uint64_t distance = std::min<uint64_t>(symbols_.DistanceOfSymbol(symbol), reach);
      state_.copy_position = state_.decoded_count - static_cast<uint32_t>(distance);
    }
    const bool length_wrapped = state_.pending_copies < code.lz77.min_length;
    return length_wrapped ? 0 : CopyValue();
  }

  SymbolReader& symbols_;
  BitReader& reader_;
  BitReader bits_;
  SymbolReaderState state_;
  const EntropyCode::Histogram* histograms_;
  const AnsAliasEntry* alias_tables_;
  const PrefixTableEntry* prefix_tables_;
  uint32_t log_bucket_size_;
  uint32_t copy_threshold_;
  uint32_t* window_;
  uint32_t window_mask_;
  // The window of a run-only stream has one slot. This is it, in a register.
  uint32_t last_value_ = 0;
};

}  // namespace vorn
