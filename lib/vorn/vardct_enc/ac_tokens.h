// Turns the quantised HF coefficients of one group and pass into tokens.

#pragma once

#include <cstddef>

#include "vorn/base/status.h"
#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/frame/shared_frame_state.h"
#include "vorn/frame/vardct/coefficient_image.h"
#include "vorn/headers/chroma_subsampling.h"

namespace vorn {

// `coefficients` are those of `pass`, whose orders `frame` holds; their lowest frequencies are
// ignored. The contexts are those of one histogram set. `scratch` belongs to the calling thread and
// may start default-constructed: it takes the worst case, so that the result has no spare capacity.
ValueOrStatus<TokenStream> MakeAcTokens(const SharedFrameState& frame,
                                        const ChromaSubsampling& subsampling,
                                        const CoefficientImage32& coefficients, size_t pass,
                                        size_t group, TokenStream* scratch);

}  // namespace vorn
