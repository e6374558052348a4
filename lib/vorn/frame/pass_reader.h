// Reads the HF coefficients that one pass holds for one group.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/entropy/decode/symbol_reader.h"
#include "vorn/frame/frame_decoding_state.h"
#include "vorn/frame/group_decode_cache.h"
#include "vorn/frame/vardct/coeff_contexts.h"
#include "vorn/frame/vardct_group.h"

namespace vorn {

// The non-zero coefficients of one channel of a varblock, in no particular order.
struct SparseCoefficients {
  Span<const CodedCoefficient> coded;
  // Gives the position of each scan index.
  const uint32_t* order = nullptr;
};

class PassReader {
 public:
  // Reads what precedes the first varblock. The arguments must outlive the reader.
  Status Begin(const FrameDecodingState& state, const VarDctGroup& group, size_t pass,
               BitReader& reader);

  // To be called in coding order for every channel that a varblock has. The result lies in
  // `storage`, which has room for all coefficients of the varblock.
  Status DecodeAcVarblock(const Varblock& varblock, size_t channel, CodedCoefficient* storage,
                          SparseCoefficients* result);

  Status CheckFinalState() const { return symbols_.CheckFinalState(); }

 private:
  size_t BlockContext(const Varblock& varblock, size_t channel) const;

  const SharedFrameState* shared_ = nullptr;
  const VarDctGroup* group_ = nullptr;
  const uint32_t* orders_ = nullptr;
  // The part of the context map that belongs to the group's histogram set.
  const uint8_t* histograms_ = nullptr;
  BitReader* reader_ = nullptr;
  SymbolReader symbols_;
  NonZeroCountMap non_zero_counts_[3];
};

}  // namespace vorn
