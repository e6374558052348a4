// A stream that brings its own entropy code and is read by context: the usual form of side data.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/integer_math.h"
#include "vorn/entropy/decode/entropy_code.h"
#include "vorn/entropy/decode/symbol_reader.h"

namespace vorn {

class ContextReader {
 public:
  explicit ContextReader(BitReader& reader) : reader_(reader) {}
  ContextReader(const ContextReader&) = delete;
  ContextReader& operator=(const ContextReader&) = delete;

  // Reads the code and starts the stream. Comes before any other call.
  Status Begin(const VornMemoryManager* memory, size_t num_contexts) {
    VORN_TRY(ReadEntropyCode(memory, reader_, num_contexts, &code_, &context_map_));
    VORN_TRY_ASSIGN(symbols_, MakeSymbolReader(code_, reader_));
    return Status::Ok();
  }

  uint32_t Read(size_t context) { return symbols_.ReadValue(context_map_[context], reader_); }
  int32_t ReadSigned(size_t context) { return ZigZagDecode(Read(context)); }

  Status CheckFinalState() const { return symbols_.CheckFinalState(); }

  const EntropyCode::Histogram& HistogramOf(size_t context) const {
    return code_.histograms[context_map_[context]];
  }

 private:
  BitReader& reader_;
  EntropyCode code_;
  ContextMap context_map_;
  SymbolReader symbols_;
};

}  // namespace vorn
