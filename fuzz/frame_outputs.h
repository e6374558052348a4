// The buffers and callbacks of one frame. Every buffer is a heap block of the exact size, freed as
// early as the interface allows, so that the address sanitizer sees any stray write.

#pragma once

#include <vorn/decode.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decode_plan.h"

namespace vorn::fuzz {

class FrameOutputs {
 public:
  // Sets the outputs of the decoder's current frame. False if the decoder refuses them.
  bool Attach(VornDecoder* dec, const DecodeRequest& request, PixelSink sink);

  // The colour buffer, followed by those of the extra channels.
  const std::vector<std::vector<uint8_t>>& buffers() const { return buffers_; }

  // The threaded callbacks' inits that have not been followed by a destroy.
  int open_inits() const { return open_inits_; }

  bool is_attached() const { return is_attached_; }

  // Once the decoder is done with them.
  void Drop();

 private:
  bool AttachColor(VornDecoder* dec, const VornPixelFormat& format, PixelSink sink);
  bool AttachThreadedCallbacks(VornDecoder* dec, const VornPixelFormat& format);
  void AttachExtraChannels(VornDecoder* dec, const VornPixelFormat& format, uint32_t count);
  void Receive(size_t x, size_t y, size_t num_pixels, const void* pixels);

  bool is_attached_ = false;
  std::vector<std::vector<uint8_t>> buffers_;
  size_t xsize_ = 0;
  size_t ysize_ = 0;
  size_t bytes_per_pixel_ = 0;
  size_t stride_ = 0;
  size_t num_threads_ = 0;
  size_t max_run_ = 0;
  int open_inits_ = 0;
};

// The largest buffer that is given to the decoder. Larger frames go to a callback that drops them.
inline constexpr size_t kMaxBufferBytes = 2 << 20;

// The request's format, with three or four channels unless the image is grey.
VornPixelFormat FormatFor(const VornDecoder* dec, const DecodeRequest& request);

}  // namespace vorn::fuzz
