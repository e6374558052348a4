/*
 * Compresses the input in one call, draining the encoder through a fixed output area into a
 * growing result. A failure is logged and returned as an error, and the partial result is dropped.
 */
#include "vorn/encoder/brotli_compression.h"

#include <brotli/encode.h>

#include <cstdint>
#include <memory>

#include "vorn/encoder/log_message.h"

namespace vorn {
namespace {

Status LogFailure(int line, const char* what) {
  LogMessage("%s:%d: %s failed\n", kLogSource, line, what);
  return Status::Error();
}

}  // namespace

ValueOrStatus<PaddedBytes> BrotliCompress(const VornMemoryManager* memory, ByteSpan bytes,
                                          int quality) {
  constexpr size_t kOutputAreaBytes = 128 * 1024;
  // Null allocators select Brotli's own, so its state does not come from `memory`. The deleter
  // frees it on every return path.
  const std::unique_ptr<BrotliEncoderState, decltype(&BrotliEncoderDestroyInstance)> brotli(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), BrotliEncoderDestroyInstance);
  if (brotli == nullptr) return LogFailure(483, "BrotliEncoderCreateInstance");
  BrotliEncoderSetParameter(brotli.get(), BROTLI_PARAM_QUALITY, quality);
  // Merely a hint: a size cut to 32 bits can affect the compression but not the validity of the
  // stream.
  BrotliEncoderSetParameter(brotli.get(), BROTLI_PARAM_SIZE_HINT,
                            static_cast<uint32_t>(bytes.size()));
  PaddedBytes area(memory);
  if (!area.Resize(kOutputAreaBytes).ok()) return LogFailure(493, "Initialization of PaddedBytes");

  PaddedBytes compressed(memory);
  const uint8_t* next_in = bytes.data();
  size_t avail_in = bytes.size();
  // Turns true once the stream is ended and all output is taken, so empty input still yields a
  // valid stream. next_in and avail_in carry over between rounds, while the output area starts
  // afresh.
  while (!BrotliEncoderIsFinished(brotli.get())) {
    uint8_t* next_out = area.data();
    size_t avail_out = area.size();
    if (!BrotliEncoderCompressStream(brotli.get(), BROTLI_OPERATION_FINISH, &avail_in, &next_in,
                                     &avail_out, &next_out, nullptr)) {
      return LogFailure(508, "Brotli compression");
    }
    // avail_out is what stayed unused: with 28 KiB of the 128 KiB left, 100 KiB are appended.
    if (!compressed.Append({area.data(), area.size() - avail_out}).ok()) {
      return LogFailure(513, "resizing of PaddedBytes");
    }
  }
  return compressed;
}

}  // namespace vorn
