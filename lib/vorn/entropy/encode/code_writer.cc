/*
 * Writes an entropy code section by section: LZ77 settings, copy length parameters, context map,
 * alphabets, then histograms, and each section relies on values from those before it. The sections
 * that go through `WriteMeasured` are plain functions over a `BitSink`, run first to count and
 * then to write. `EntropyCodeHeaderBits` runs two of the same functions on a counter alone, so its
 * estimate follows any change to what they write.
 */
#include "vorn/entropy/encode/code_writer.h"

#include "vorn/entropy/ans_alias_table.h"
#include "vorn/entropy/encode/bit_sink.h"
#include "vorn/entropy/encode/context_map_writer.h"

namespace vorn {
namespace {

// Each field is only as wide as the values before it allow. With a log alphabet size of 8 and the
// parameters 4, 2, 0, the widths are 4, 3 and 2 bits.
void WriteHybridUintParams(const HybridUintParams& params, uint32_t log_alphabet_size,
                           BitSink& sink) {
  sink.Write(BitWidth(log_alphabet_size), params.split_exponent);
  // The equality itself tells a reader that the other two fields are absent.
  if (params.split_exponent == log_alphabet_size) return;
  sink.Write(BitWidth(params.split_exponent), params.msb_in_token);
  sink.Write(BitWidth(params.split_exponent - params.msb_in_token), params.lsb_in_token);
}

void WriteLengthParams(const BuiltEntropyCode& code, BitSink& sink) {
  if (!code.lz77.enabled) return;
  WriteHybridUintParams(code.lz77.length_params, Lz77Settings::kLengthLogAlphabetSize, sink);
}

void WriteAlphabets(const BuiltEntropyCode& code, BitSink& sink) {
  sink.Write(1, code.use_prefix_codes);
  // Two bits reach from `kAnsMinLogAlphabetSize` to 3 above it. Prefix codes need no field because
  // their log size is a constant.
  if (!code.use_prefix_codes) sink.Write(2, code.log_alphabet_size - kAnsMinLogAlphabetSize);
  for (const HistogramCode& histogram : code.histograms) {
    WriteHybridUintParams(histogram.uint_params, code.log_alphabet_size, sink);
  }
  if (!code.use_prefix_codes) return;
  for (const HistogramCode& histogram : code.histograms) {
    // Every prefix code needs at least one entry here, or the subtraction wraps. A size of 256 is
    // stored as 255 in 1 + 4 + 7 = 12 bits, a size of 1 in one bit.
    sink.WriteVarLenU16(static_cast<uint32_t>(histogram.prefix.size() - 1));
  }
}

void WriteHistograms(const BuiltEntropyCode& code, BitSink& sink) {
  for (const HistogramCode& histogram : code.histograms) {
    if (code.use_prefix_codes) {
      WritePrefixCode(histogram.prefix, sink);
    } else {
      WriteAnsCounts(histogram.ans.distribution, sink);
    }
  }
}

// Runs `write` once to learn how much to reserve, and once more to write.
Status WriteMeasured(void (*write)(const BuiltEntropyCode&, BitSink&), const BuiltEntropyCode& code,
                     BitWriter& writer, StatsLayer layer, EncoderStatsRecord* stats) {
  // The count becomes the budget of the second run, so `write` must depend on `code` alone.
  BitSink counter;
  write(code, counter);
  const auto write_for_real = [&] {
    BitSink sink(writer);
    write(code, sink);
    return Status::Ok();
  };
  return writer.WriteWithBudget(counter.count(), layer, stats, write_for_real,
                                /*count_as_histogram=*/true);
}

}  // namespace

Status WriteStoredEntropyCode(const BuiltEntropyCode& code, Span<const uint8_t> context_map,
                              BitWriter& writer, StatsLayer layer, EncoderStatsRecord* stats) {
  Lz77Settings lz77 = code.lz77;
  VORN_TRY(WriteFieldBundle(lz77, writer, layer, stats));
  VORN_TRY(WriteMeasured(WriteLengthParams, code, writer, layer, stats));
  // A map with one entry could only name histogram 0, so nothing is written for it.
  if (context_map.size() > 1) {
    VORN_TRY(WriteContextMapSection(context_map, code.histograms.size(), writer, layer, stats));
  }
  VORN_TRY(WriteMeasured(WriteAlphabets, code, writer, layer, stats));
  return WriteMeasured(WriteHistograms, code, writer, layer, stats);
}

ValueOrStatus<uint64_t> EntropyCodeHeaderBits(const BuiltEntropyCode& code) {
  Lz77Settings lz77 = code.lz77;
  VORN_TRY_ASSIGN(const FieldBits lz77_bits, CountFieldBits(lz77));
  BitSink counter;
  WriteLengthParams(code, counter);
  WriteAlphabets(code, counter);
  return lz77_bits.total_bits + counter.count();
}

}  // namespace vorn
