// Chooses for each histogram how its values divide into tokens and extra bits.

#pragma once

#include <cstdint>

#include "vorn/base/span.h"
#include "vorn/entropy/encode/built_entropy_code.h"
#include "vorn/entropy/encode/entropy_coder_options.h"
#include "vorn/entropy/encode/symbol_histogram.h"

namespace vorn {

// The configuration of a mode without a search, or the one that a search starts from.
HybridUintParams InitialHybridUintParams(HybridUintMode mode);

// For a mode with a search: sets the cheapest configuration in each histogram of `code`, and counts
// the tokens into `clusters` again, with that configuration.
void SearchHybridUintParams(HybridUintMode mode, Span<const TokenStream> streams,
                            Span<const uint8_t> context_map, Span<SymbolHistogram> clusters,
                            BuiltEntropyCode* code);

}  // namespace vorn
