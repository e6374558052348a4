// Entropy coding as the rest of the encoder sees it. Streams that share a code take two steps:
//
//   VORN_TRY(EncodeTokenHistograms(memory, options, num_contexts, streams, &code, &context_map,
//                                  &writer, layer, stats).status());
//   for (const TokenStream& stream : streams) {
//     VORN_TRY(WriteTokensWithBudget(stream, code, context_map, 0, writer, layer, stats));
//   }
//
// Every function opens its own reservations on the writer, and `stats` may always be null.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_writer.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/entropy/context_map.h"
#include "vorn/entropy/encode/built_entropy_code.h"
#include "vorn/entropy/encode/code_writer.h"
#include "vorn/entropy/encode/entropy_coder_options.h"
#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/entropy/encode/token_writer.h"

namespace vorn {

// Builds a code for `streams`, whose contexts are below `num_contexts`, and writes its description
// unless `writer` is null. Returns an estimate of the bits for the histograms and symbols, without
// the context map and the extra bits.
//
// `code` and `context_map` start default-constructed, or come from earlier streaming builds and are
// added to. If LZ77 pays, the streams are replaced by their LZ77 form, writer or not.
ValueOrStatus<uint64_t> EncodeTokenHistograms(const VornMemoryManager* memory,
                                              const EntropyCoderOptions& options,
                                              size_t num_contexts, Span<TokenStream> streams,
                                              BuiltEntropyCode* code, ContextMap* context_map,
                                              BitWriter* writer, StatsLayer layer,
                                              EncoderStatsRecord* stats);

// Both steps for a stream with a code of its own.
Status WriteCodeAndTokens(const EntropyCoderOptions& options, size_t num_contexts,
                          TokenStream tokens, BitWriter& writer, StatsLayer layer,
                          EncoderStatsRecord* stats);

// Drops the histograms that no context uses, which a reader would refuse, and numbers the others by
// first use. A code from streaming builds needs this before it is written. Tokens that have been
// written with it stay valid.
void DropUnusedHistograms(BuiltEntropyCode* code, Span<uint8_t> context_map);

}  // namespace vorn
