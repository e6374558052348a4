#include "vorn/encoder/brotli_compression.h"

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace vorn {

Status BrotliCompress(ByteSpan bytes, int quality, PaddedBytes* output) {
  // Not on the memory manager: this library ends the process when an allocation fails.
  const std::unique_ptr<BrotliEncoderState, void (*)(BrotliEncoderState*)> brotli(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), BrotliEncoderDestroyInstance);
  VORN_REQUIRE(brotli != nullptr);
  BrotliEncoderSetParameter(brotli.get(), BROTLI_PARAM_QUALITY, quality);
  BrotliEncoderSetParameter(brotli.get(), BROTLI_PARAM_SIZE_HINT,
                            static_cast<uint32_t>(std::min<uint64_t>(bytes.size(), UINT32_MAX)));

  const uint8_t* next_in = bytes.data();
  size_t available_in = bytes.size();
  while (!BrotliEncoderIsFinished(brotli.get())) {
    // Given no room, the compressor keeps its output for us to take.
    size_t no_room = 0;
    VORN_REQUIRE(BrotliEncoderCompressStream(brotli.get(), BROTLI_OPERATION_FINISH, &available_in,
                                             &next_in, &no_room, nullptr, nullptr));
    size_t size = 0;
    const uint8_t* const compressed = BrotliEncoderTakeOutput(brotli.get(), &size);
    VORN_TRY(output->Append({compressed, size}));
  }
  return Status::Ok();
}

}  // namespace vorn
