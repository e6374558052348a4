/*
 * Sets up a stream's reader and does the work that lies outside hot loops: single reads, runs of
 * values that take no bits, and rewinding. What changes during a stream is SymbolReaderState and
 * the window, a ring that decoded_count indexes, so every path that yields values has to keep the
 * two in step.
 */
#include "vorn/entropy/decode/symbol_reader.h"

namespace vorn {
namespace {

// Without a multiplier, symbol 1 would mean distance 2, which does not repeat the last value.
bool HasOnlyFreeRuns(const EntropyCode& code, uint32_t distance_multiplier) {
  constexpr uint32_t kPreviousValueSymbol = 1;
  if (!code.lz77.enabled || !code.use_prefix_codes || distance_multiplier == 0) return false;
  // Only a code of one symbol has an entry of length 0. Token 1 is value 1 under any split.
  const PrefixTableEntry entry =
      code.prefix_tables[code.histograms[code.distance_histogram].table_start];
  return entry.length == 0 && entry.value == kPreviousValueSymbol;
}

}  // namespace

ValueOrStatus<SymbolReader> MakeSymbolReader(const EntropyCode& code, BitReader& reader,
                                             uint32_t distance_multiplier, uint64_t max_values) {
  SymbolReader symbols;
  symbols.code_ = &code;
  if (code.lz77.enabled) {
    symbols.distance_multiplier_ = distance_multiplier;
    symbols.is_run_only_ = HasOnlyFreeRuns(code, distance_multiplier);
    const uint64_t reach = std::clamp<uint64_t>(max_values, 1, kLz77WindowSize);
    // A power of two lets a mask wrap the index: 1000 values get 1024 slots.
    const uint32_t window_size = symbols.is_run_only_ ? 1 : 1u << CeilLog2(reach);
    VORN_TRY_ASSIGN(symbols.window_, AllocateAligned(code.memory, window_size * sizeof(uint32_t)));
    symbols.window_mask_ = window_size - 1;
    // The slot before the first value.
    symbols.window()[symbols.window_mask_] = 0;
  }
  if (!code.use_prefix_codes) symbols.state_.ans_state = reader.ReadBits32(32);
  return symbols;
}

uint32_t SymbolReader::ReadValue(size_t histogram, BitReader& reader) {
  return WithCoding([&](auto coding) {
    return SymbolCursor<decltype(coding)>(*this, reader).ReadValue(histogram);
  });
}

bool SymbolReader::SingleValue(size_t histogram, size_t count, uint32_t* value) {
  const EntropyCode::Histogram& source = code_->histograms[histogram];
  // Pending copies come first, and they take their values from the window, not from the histogram.
  if (source.sole_symbol == EntropyCode::kNoSoleSymbol || state_.pending_copies > 0) return false;
  const auto symbol = static_cast<uint32_t>(source.sole_symbol);
  // From the split token on, a value has extra bits to read.
  if (symbol >= source.hybrid_params.split_token) return false;
  // Only a corrupt stream starts below this, and its first read would refill the state.
  if (state_.ans_state < 1u << kAnsWordBits) return false;

  if (uses_lz77()) {
    if (symbol >= code_->lz77.min_symbol) return false;
    // Later copies may reach back to these values. All checks come before this, so returning false
    // leaves the state untouched.
    for (size_t i = 0; i < count; ++i) window()[state_.decoded_count++ & window_mask_] = symbol;
  }
  *value = symbol;
  return true;
}

// Saves the slots from decoded_count onward. In a full ring they hold the oldest values, which
// copies can still reach after a rewind.
void SymbolReader::SaveState(SymbolReaderCheckpoint* checkpoint) const {
  checkpoint->state = state_;
  if (!uses_lz77()) return;
  for (uint32_t i = 0; i < checkpoint->window.size(); ++i) {
    checkpoint->window[i] = window()[(state_.decoded_count + i) & window_mask_];
  }
}

void SymbolReader::RestoreState(const SymbolReaderCheckpoint& checkpoint) {
  // The state goes first, because its decoded_count picks the slots to restore. A window smaller
  // than the checkpoint gets some slots written repeatedly, with the same value.
  state_ = checkpoint.state;
  if (!uses_lz77()) return;
  for (uint32_t i = 0; i < checkpoint.window.size(); ++i) {
    window()[(state_.decoded_count + i) & window_mask_] = checkpoint.window[i];
  }
}

}  // namespace vorn
