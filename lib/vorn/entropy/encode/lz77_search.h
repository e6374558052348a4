// Replaces repeated stretches of token streams by copies.

#pragma once

#include <cstddef>

#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/entropy/encode/entropy_coder_options.h"
#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/entropy/lz77_settings.h"

namespace vorn {

// Searches with the options' method. If that saves enough, enables `lz77` and replaces the streams
// by their LZ77 form, in which distances have context `num_contexts`; otherwise changes nothing.
Status ApplyLz77(const VornMemoryManager* memory, const EntropyCoderOptions& options,
                 size_t num_contexts, Span<TokenStream> streams, Lz77Settings* lz77);

}  // namespace vorn
