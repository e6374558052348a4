/*
 * Sends one frame's decoded pixels to heap blocks or callbacks, and aborts when the decoder breaks
 * a size, range or pairing rule. Attach reads the frame's size, sets up the colour output, then
 * adds extra-channel buffers and the bit depth. Both kinds of callback end in Receive, which
 * copies runs to where a directly written buffer would have them. The decoder holds raw pointers
 * to the blocks and to this object, so both must stay in place while it can still write.
 */
#include "frame_outputs.h"

#include <algorithm>
#include <cstring>

#include "target.h"

namespace vorn::fuzz {
namespace {

constexpr uint32_t kMaxExtraChannelBuffers = 5;
constexpr size_t kMaxPixelsPerRun = 1024;

bool Ok(VornDecoderStatus status) { return status == VORN_DEC_SUCCESS; }

FrameOutputs& Self(void* opaque) { return *static_cast<FrameOutputs*>(opaque); }

size_t BytesPerPixel(const VornPixelFormat& format) {
  const VornSampleType type = format.data_type;
  return format.num_channels * (type == VORN_SAMPLE_UINT8     ? 1
                                : type == VORN_SAMPLE_FLOAT32 ? 4
                                                              : 2);
}

}  // namespace

VornPixelFormat FormatFor(const VornDecoder* dec, const DecodeRequest& request) {
  VornBasicInfo info;
  FUZZ_CHECK(Ok(VornDecoderGetBasicInfo(dec, &info)));
  VornPixelFormat format = request.format;
  // Adding 2 turns 1 channel into 3 and 2 into 4; requests for 3 or 4 stay as they are.
  if (info.color_channels == 3 && format.num_channels < 3) format.num_channels += 2;
  return format;
}

// Drop must come between two calls: buffers are appended, and Receive writes to the first one.
bool FrameOutputs::Attach(VornDecoder* dec, const DecodeRequest& request, PixelSink sink) {
  VornBasicInfo info;
  VornFrameHeader header;
  FUZZ_CHECK(Ok(VornDecoderGetBasicInfo(dec, &info)));
  FUZZ_CHECK(Ok(VornDecoderGetFrameHeader(dec, &header)));
  xsize_ = header.layer.xsize;
  ysize_ = header.layer.ysize;

  const VornPixelFormat format = FormatFor(dec, request);
  is_attached_ = AttachColor(dec, format, sink);
  if (!is_attached_) {
    Drop();
    return false;
  }
  if (request.extra_channel_buffers) AttachExtraChannels(dec, format, info.num_extra_channels);
  VornDecoderSetImageOutBitDepth(dec, &request.bit_depth);
  return true;
}

void FrameOutputs::Drop() {
  buffers_.clear();
  is_attached_ = false;
}

bool FrameOutputs::AttachColor(VornDecoder* dec, const VornPixelFormat& format, PixelSink sink) {
  size_t size = 0;
  if (!Ok(VornDecoderImageOutBufferSize(dec, &format, &size))) return false;
  bytes_per_pixel_ = BytesPerPixel(format);
  const uint64_t row_bytes = uint64_t{xsize_} * bytes_per_pixel_;
  const uint64_t align = std::max(format.align, 1u);
  const uint64_t stride = (row_bytes + align - 1) / align * align;
  // The last row has no padding. Five pixels of 3 bytes with an align of 4 have rows of 15 bytes
  // and a stride of 16, so two rows need 31 bytes.
  FUZZ_CHECK(size == stride * (ysize_ - 1) + row_bytes);
  stride_ = static_cast<size_t>(stride);
  max_run_ = kMaxPixelsPerRun;

  // A frame over the limit still gets an empty entry, which keeps colour at index 0 and sends
  // kBuffer on to the plain callback.
  std::vector<uint8_t>& buffer = buffers_.emplace_back(size <= kMaxBufferBytes ? size : 0);
  if (sink == PixelSink::kThreadedCallback) return AttachThreadedCallbacks(dec, format);
  if (sink == PixelSink::kBuffer && !buffer.empty()) {
    return Ok(VornDecoderSetImageOutBuffer(dec, &format, buffer.data(), size));
  }
  return Ok(VornDecoderSetImageOutCallback(
      dec, &format, [](void* opaque, auto... run) { Self(opaque).Receive(run...); }, this));
}

bool FrameOutputs::AttachThreadedCallbacks(VornDecoder* dec, const VornPixelFormat& format) {
  const auto init = [](void* opaque, size_t num_threads, size_t max_run) {
    Self(opaque).num_threads_ = num_threads;
    Self(opaque).max_run_ = max_run;
    // Drop leaves this count alone, so a missing destroy still shows after the buffers are gone.
    ++Self(opaque).open_inits_;
    return opaque;
  };
  const auto run = [](void* opaque, size_t thread, size_t x, size_t y, size_t num_pixels,
                      const void* pixels) {
    FUZZ_CHECK(Self(opaque).open_inits_ > 0 && thread < Self(opaque).num_threads_);
    Self(opaque).Receive(x, y, num_pixels, pixels);
  };
  const auto destroy = [](void* opaque) { FUZZ_CHECK(--Self(opaque).open_inits_ >= 0); };
  return Ok(VornDecoderSetMultithreadedImageOutCallback(dec, &format, init, run, destroy, this));
}

void FrameOutputs::AttachExtraChannels(VornDecoder* dec, const VornPixelFormat& format,
                                       uint32_t count) {
  for (uint32_t index = 0; index < std::min(count, kMaxExtraChannelBuffers); ++index) {
    size_t size = 0;
    FUZZ_CHECK(Ok(VornDecoderExtraChannelBufferSize(dec, &format, &size, index)));
    if (size > kMaxBufferBytes) return;
    // Growing the outer vector moves the inner ones but not their heap blocks, so pointers given
    // out earlier stay valid.
    uint8_t* const buffer = buffers_.emplace_back(size).data();
    FUZZ_CHECK(Ok(VornDecoderSetExtraChannelBuffer(dec, &format, buffer, size, index)));
  }
}

void FrameOutputs::Receive(size_t x, size_t y, size_t num_pixels, const void* pixels) {
  FUZZ_CHECK(is_attached_ && num_pixels <= max_run_);
  // Testing x first keeps the subtraction from wrapping. In a row of 10, a run of 2 at x = 8
  // passes and one of 3 fails.
  FUZZ_CHECK(y < ysize_ && x <= xsize_ && num_pixels <= xsize_ - x);
  if (buffers_[0].empty()) return;
  std::memcpy(buffers_[0].data() + y * stride_ + x * bytes_per_pixel_, pixels,
              num_pixels * bytes_per_pixel_);
}

}  // namespace vorn::fuzz
