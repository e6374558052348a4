// One Brotli stream being decompressed, on the decoder's memory manager.

#pragma once

#include <vorn/memory_manager.h>

#include <cstdint>
#include <memory>

#include "vorn/base/span.h"

struct BrotliDecoderStateStruct;

namespace vorn {

// Why a step that moves bytes from an input to an output stopped.
enum class StreamResult { kComplete, kNeedsInput, kOutputFull, kError };

class BrotliDecoder {
 public:
  explicit BrotliDecoder(const VornMemoryManager* memory) : memory_(memory) {}

  // Removes from the front of each span the bytes that it has read or written.
  StreamResult Decompress(ByteSpan* input, Span<uint8_t>* output);

 private:
  struct DestroyBrotliState {
    void operator()(BrotliDecoderStateStruct* state) const;
  };

  const VornMemoryManager* memory_;
  std::unique_ptr<BrotliDecoderStateStruct, DestroyBrotliState> state_;
};

}  // namespace vorn
