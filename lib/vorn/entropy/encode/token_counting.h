// Counts the symbols of token streams by context.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_vector.h"
#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/entropy/encode/symbol_histogram.h"
#include "vorn/entropy/lz77_settings.h"

namespace vorn {

uint64_t CountTokens(Span<const TokenStream> streams);

// One histogram per context, with all values split by `params`.
ValueOrStatus<ManagedVector<SymbolHistogram>> CountContextHistograms(
    const VornMemoryManager* memory, size_t num_contexts, Span<const TokenStream> streams,
    HybridUintParams params, const Lz77Settings& lz77);

}  // namespace vorn
