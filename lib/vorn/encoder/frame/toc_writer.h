// Writes a frame's table of contents, in two parts that each end on a byte boundary. `stats` may be
// null.

#pragma once

#include <cstdint>

#include "vorn/base/bit_writer.h"
#include "vorn/base/encoder_stats.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"

namespace vorn {

// `permutation` has each section's position in the stream, or is empty for the natural order.
Status WriteTocPermutation(Span<const uint32_t> permutation, BitWriter& writer,
                           EncoderStatsRecord* stats);

// `sizes` is in bytes, and in the order of the stream.
Status WriteTocEntries(Span<const uint64_t> sizes, BitWriter& writer, EncoderStatsRecord* stats);

// Both, for sections that are finished and stand in the order of the stream.
Status WriteTocWithPermutation(Span<const BitWriter> sections, Span<const uint32_t> permutation,
                               BitWriter& writer, EncoderStatsRecord* stats);

}  // namespace vorn
