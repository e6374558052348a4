// Codes Modular images as streams. A stream either carries its own tree and entropy code
// (EncodeModularStreams), or shares them with the rest of the frame (LearnTreeOfStreams, then
// TokenizeMaTree, then TokenizeModularStream for each stream).
//
// Calls on different outputs may run at the same time. An image without area or without channels
// is skipped by all of them.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_writer.h"
#include "vorn/base/encoder_stats.h"
#include "vorn/base/managed_vector.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/modular/encode/encode_options.h"
#include "vorn/modular/encode/multiplier_region.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/ma_tree.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// Writes the group header, a tree, an entropy code and the samples. `stats` may be null.
Status EncodeModularStreams(const ModularImage& image, const ModularEncodeOptions& options,
                            size_t stream_index, BitWriter& writer, StatsLayer layer,
                            EncoderStatsRecord* stats);

// Samples consecutive streams, of which the first has index `first_stream`, and learns one tree for
// them. Each has its own `options`, and is sampled if they ask for a learned tree; those of the
// first also steer the learning.
ValueOrStatus<MaTree> LearnTreeOfStreams(const VornMemoryManager* memory,
                                         Span<const ModularImage> images,
                                         Span<const ModularEncodeOptions> options,
                                         size_t first_stream, Span<const MultiplierRegion> regions);

// Prepares a stream for writing under the frame's tree, as TokenizeMaTree returned it. Appends to
// `tokens`; `width` receives the row width that LZ77 distances refer to.
Status TokenizeModularStream(const ModularImage& image, const ModularEncodeOptions& options,
                             size_t stream_index, const MaTree& coded_tree,
                             ModularGroupHeader* header, ManagedVector<EntropyToken>* tokens,
                             uint32_t* width);

}  // namespace vorn
