/*
 * Runs one Brotli stream through the library's streaming interface, with allocations going to the
 * memory manager. What is needed to resume lives in state_, so input and output may come in pieces
 * of any size over several Decompress calls.
 */
#include "vorn/decoder/brotli_decoder.h"

#include <brotli/decode.h>

#include "vorn/base/memory.h"

namespace vorn {
namespace {

void* Allocate(void* memory, size_t size) {
  return MemoryManagerAlloc(static_cast<const VornMemoryManager*>(memory), size);
}

void Free(void* memory, void* address) {
  if (address != nullptr) MemoryManagerFree(static_cast<const VornMemoryManager*>(memory), address);
}

}  // namespace

void BrotliDecoder::DestroyBrotliState::operator()(BrotliDecoderState* state) const {
  BrotliDecoderDestroyInstance(state);
}

StreamResult BrotliDecoder::Decompress(ByteSpan* input, Span<uint8_t>* output) {
  // Created at the first call, so a decoder that is never used allocates no state, and a failed
  // allocation comes back as kError.
  if (!state_) {
    state_.reset(
        BrotliDecoderCreateInstance(Allocate, Free, const_cast<VornMemoryManager*>(memory_)));
    if (!state_) return StreamResult::kError;
  }
  const uint8_t* next_in = input->data();
  size_t available_in = input->size();
  uint8_t* next_out = output->data();
  size_t available_out = output->size();
  // The library advances both pointers and lowers both counts, from which the caller's spans are
  // then rebuilt.
  const BrotliDecoderResult result = BrotliDecoderDecompressStream(
      state_.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
  *input = {next_in, available_in};
  *output = {next_out, available_out};

  switch (result) {
    case BROTLI_DECODER_RESULT_SUCCESS:
      return StreamResult::kComplete;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      return StreamResult::kNeedsInput;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
      return StreamResult::kOutputFull;
    default:
      return StreamResult::kError;
  }
}

}  // namespace vorn
