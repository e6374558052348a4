// Expands the encoding of a quantisation table into one weight per coefficient.

#pragma once

#include <cstddef>

#include "vorn/base/status.h"
#include "vorn/frame/vardct/quant_table_encoding.h"

namespace vorn {

// Fills the QuantTableRows x QuantTableColumns weights of one channel. Fails for kLibrary, for a
// mode that does not fit the table, and for parameters that give a weight out of range.
Status ComputeQuantWeights(const QuantTableEncoding& encoding, size_t table, size_t channel,
                           float* weights);

}  // namespace vorn
