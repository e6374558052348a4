/*
 * Predicts the profile into a stream of commands and data, makes each byte of that a token, and
 * writes the stream's size, the entropy code and the tokens, in that order. The code is first
 * built into a throwaway writer, which gives its size in bits. If the result would expand too
 * steeply for a reader, a second build without copies replaces it. Tokens, code and context map
 * stay together, since each build yields a matching set.
 */
#include "vorn/entropy/encode/icc_stream_writer.h"

#include "vorn/entropy/encode/entropy_encoder.h"
#include "vorn/entropy/encode/icc_prediction.h"
#include "vorn/entropy/icc_stream_format.h"
#include "vorn/headers/field_coders.h"

namespace vorn {
namespace {

struct CodedStream {
  TokenStream tokens;
  BuiltEntropyCode code;
  ContextMap context_map;
  uint64_t code_bits = 0;
};

ValueOrStatus<CodedStream> BuildCode(const VornMemoryManager* memory, ByteSpan stream,
                                     const EntropyCoderOptions& options) {
  CodedStream coded;
  coded.tokens = TokenStream(memory);
  VORN_TRY(coded.tokens.Reserve(stream.size()));
  for (size_t i = 0; i < stream.size(); ++i) {
    coded.tokens.PushBackReserved({IccByteContext(stream.data(), i), stream[i]});
  }
  BitWriter trial(memory);
  // The tokens may come back with copies in place of bytes, so from here on they belong to this
  // code. Of `trial`, just the length is used.
  VORN_TRY(EncodeTokenHistograms(memory, options, kNumIccContexts, {&coded.tokens, 1}, &coded.code,
                                 &coded.context_map, &trial, StatsLayer::kHeaders, nullptr)
               .status());
  coded.code_bits = trial.BitsWritten();
  return coded;
}

// Whether a reader would take the stream for a decompression bomb. Errs towards saying so.
bool IsTooCompressed(const CodedStream& coded) {
  const Lz77Settings& lz77 = coded.code.lz77;
  uint64_t bits = coded.code_bits;
  uint64_t bytes = 0;
  for (const EntropyToken token : coded.tokens) {
    const HistogramCode& histogram = coded.code.histograms[coded.context_map[token.context()]];
    const SplitValue split = SplitToken(token, histogram.uint_params, lz77);
    // Reads prefix code lengths, so the code must have been built with force_prefix_codes.
    bits += histogram.prefix[split.token].length + split.extra_bit_count;
    // The context after those of the bytes holds the distances of copies, which cost bits but
    // restore nothing by themselves.
    if (token.context() == kNumIccContexts) continue;

    bytes += token.is_copy_length() ? token.value + lz77.min_length : 1;
    // Rounds down to the last multiple of the interval: if that were 1000, then 2500 bytes would
    // count as 2000.
    const uint64_t last_check = bytes - bytes % kIccRatioCheckInterval;
    if (last_check > bits / 8 * kMaxIccCompressionRatio) return true;
  }
  return false;
}

ValueOrStatus<CodedStream> BuildAcceptableCode(const VornMemoryManager* memory, ByteSpan stream) {
  constexpr size_t kOptimalParseLimit = 4096;
  EntropyCoderOptions options;
  options.force_prefix_codes = true;
  options.lz77_method =
      stream.size() < kOptimalParseLimit ? Lz77Method::kOptimal : Lz77Method::kGreedy;
  VORN_TRY_ASSIGN(CodedStream coded, BuildCode(memory, stream, options));
  if (!IsTooCompressed(coded)) return coded;

  // With no copies, and no symbol alone in its histogram, every byte takes at least a bit.
  options.lz77_method = Lz77Method::kNone;
  options.hybrid_uint_mode = HybridUintMode::kFixed420;
  options.add_byte_symbols = true;
  // Starts again from the bytes, because the first build may have put copies among its tokens. At
  // a bit or more for each byte, a written byte restores at most 8.
  return BuildCode(memory, stream, options);
}

}  // namespace

Status WriteIccStream(ByteSpan profile, BitWriter& writer, StatsLayer layer,
                      EncoderStatsRecord* stats) {
  VORN_REQUIRE(!profile.empty());
  VORN_TRY_ASSIGN(const PaddedBytes stream, PredictIccStream(writer.memory(), profile));
  // Commands can make the stream longer than the profile, so the limit is checked for it
  // separately.
  VORN_REQUIRE(stream.size() <= kMaxIccSize);
  VORN_REQUIRE(stream.size() <= profile.size() + kMaxIccStreamOverhead);
  VORN_TRY_ASSIGN(const CodedStream coded, BuildAcceptableCode(writer.memory(), stream));

  VORN_TRY(writer.WriteWithBudget(kU64MaxBits, layer, stats, [&] {
    WriteU64Field(stream.size(), writer);
    return Status::Ok();
  }));
  VORN_TRY(WriteStoredEntropyCode(coded.code, coded.context_map, writer, layer, stats));
  return WriteTokensWithBudget(coded.tokens, coded.code, coded.context_map, 0, writer, layer,
                               stats);
}

}  // namespace vorn
