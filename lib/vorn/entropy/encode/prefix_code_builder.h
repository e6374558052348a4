// Builds canonical prefix codes of limited length, and writes them as RFC 7932 describes.

#pragma once

#include <cstdint>
#include <vector>

#include "vorn/base/span.h"
#include "vorn/entropy/encode/bit_sink.h"
#include "vorn/entropy/prefix_code_syntax.h"

namespace vorn {

// One word per symbol; those of unused symbols are empty. So is that of a symbol that is alone.
using PrefixCode = std::vector<CodeWord>;

// Sets the bits of each word from the lengths of all.
void CanonicalCodesFromDepths(Span<CodeWord> code);

PrefixCode BuildPrefixCode(Span<const uint32_t> counts, uint32_t max_length = kMaxPrefixCodeLength);

// The last symbol of the alphabet is a used one, as with the counts of a SymbolHistogram. The size
// of the alphabet is not written.
void WritePrefixCode(const PrefixCode& code, BitSink& sink);

}  // namespace vorn
