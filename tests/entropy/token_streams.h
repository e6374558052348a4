// Takes token streams through the writer and the reader.

#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "support/expect_status.h"
#include "vorn/entropy/decode/symbol_reader.h"
#include "vorn/entropy/encode/entropy_encoder.h"

namespace vorn::test {

using Tokens = std::vector<EntropyToken>;

// For callers that pass null where statistics would go, so which layer they name makes no
// difference to them.
inline constexpr StatsLayer kAnyLayer = StatsLayer::kAcTokens;

// The code can be set up in part before encoding, as is done to switch on LZ77 for tokens that
// contain copies already.
struct EncodedStreams {
  explicit EncodedStreams(const VornMemoryManager* memory) : writer(memory) {}

  BuiltEntropyCode code;
  ContextMap context_map;
  BitWriter writer;
};

// Writes a code and then the streams, one after the other.
inline Status EncodeStreams(const std::vector<Tokens>& streams, size_t num_contexts,
                            const EntropyCoderOptions& options, EncodedStreams* out) {
  const VornMemoryManager* const memory = out->writer.memory();
  std::vector<TokenStream> copies;
  // The encoder works on copies, where it may replace repeats by LZ77 copies. The tokens of the
  // caller stay as they were, to be compared with what is decoded.
  for (const Tokens& tokens : streams) VORN_TRY(copies.emplace_back(memory).Assign(tokens));
  VORN_TRY(EncodeTokenHistograms(memory, options, num_contexts, copies, &out->code,
                                 &out->context_map, &out->writer, kAnyLayer, nullptr)
               .status());
  for (const TokenStream& tokens : copies) {
    VORN_TRY(WriteTokensWithBudget(tokens, out->code, out->context_map, 0, out->writer, kAnyLayer,
                                   nullptr));
  }
  return Status::Ok();
}

// Returns nothing because the fatal assertions inside leave the function early, which they can
// only do in a void one.
inline void ExpectStreams(const BitWriter& written, const std::vector<Tokens>& streams,
                          size_t num_contexts, Span<const uint32_t> widths = {}) {
  BitReader reader(written.Bytes());
  EntropyCode code;
  ContextMap context_map;
  ASSERT_OK(ReadEntropyCode(DefaultMemoryManager(), reader, num_contexts, &code, &context_map));
  for (size_t s = 0; s < streams.size(); ++s) {
    const Tokens& tokens = streams[s];
    // Each stream starts a fresh symbol reader with its own row width, 0 if none is given, while
    // the bit reader runs on from one stream to the next.
    SymbolReader symbols =
        Must(MakeSymbolReader(code, reader, s < widths.size() ? widths[s] : 0, tokens.size()));
    // Copied for the contexts, which the decoder has to be told. The values are all overwritten
    // below.
    Tokens decoded = tokens;
    symbols.WithCoding([&](auto coding) {
      SymbolCursor<decltype(coding)> cursor(symbols, reader);
      for (EntropyToken& token : decoded)
        token.value = cursor.ReadValue(context_map[token.context()]);
    });
    for (size_t i = 0; i < tokens.size(); ++i) {
      // A correct value also fails if it is wider than the code promises: 512 takes ten bits and
      // would break a limit of nine.
      if (decoded[i] == tokens[i] && BitWidth(tokens[i].value) <= code.max_value_bits) continue;
      FAIL() << "stream " << s << " has " << decoded[i].value << " for " << tokens[i].value
             << " at " << i << ", in at most " << code.max_value_bits << " bits";
    }
    EXPECT_OK(symbols.CheckFinalState());
  }
  // Bits left over would mean that the writer and the reader disagree about the length, even if
  // all values match.
  EXPECT_EQ(reader.BitsConsumed(), written.BitsWritten());
}

// Checks that the streams come back, and returns what they were written as.
inline EncodedStreams RoundTrip(const std::vector<Tokens>& streams, size_t num_contexts,
                                const EntropyCoderOptions& options) {
  EncodedStreams encoded(DefaultMemoryManager());
  EXPECT_OK(EncodeStreams(streams, num_contexts, options, &encoded));
  // Distance symbols depend on the row width, so the reader gets the same widths as the encoder.
  ExpectStreams(encoded.writer, streams, num_contexts, options.stream_widths);
  return encoded;
}

}  // namespace vorn::test
