// Groups the histograms of many contexts into the few that a code can afford to describe.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/memory.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/entropy/encode/entropy_coder_options.h"
#include "vorn/entropy/encode/symbol_histogram.h"

namespace vorn {

// Adds at most `cap` clusters, in order of first use, and gives every input its cluster. Those that
// are in `clusters` already take the inputs that they code well, but never change. Fails if there
// is no room for an input that none of them can code.
Status GroupSimilarHistograms(const VornMemoryManager* memory, const EntropyCoderOptions& options,
                              Span<SymbolHistogram> inputs, size_t cap,
                              std::vector<SymbolHistogram>* clusters, Span<uint8_t> cluster_of);

}  // namespace vorn
