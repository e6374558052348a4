// Where the pixels of one frame come from: buffers, the application's chunked source, or a JPEG
// file.

#pragma once

#include <vorn/encode.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "vorn/base/padded_bytes.h"
#include "vorn/base/pixel_format.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn {

constexpr bool CarriesAlpha(const VornPixelFormat& format) {
  return format.num_channels == 2 || format.num_channels == 4;
}

// Pixels borrowed from a source, which gets them back on destruction.
class HeldRegion {
 public:
  static HeldRegion OfColor(const VornChunkedFrameInputSource& source, const Rect& rect);
  static HeldRegion OfExtraChannel(const VornChunkedFrameInputSource& source, size_t index,
                                   const Rect& rect);

  HeldRegion(const HeldRegion&) = delete;
  HeldRegion& operator=(const HeldRegion&) = delete;
  ~HeldRegion();

  // Null when the source had nothing to give.
  const uint8_t* data() const { return static_cast<const uint8_t*>(data_); }
  size_t row_stride() const { return row_stride_; }

 private:
  HeldRegion(const VornChunkedFrameInputSource& source, const void* data, size_t row_stride)
      : source_(source), data_(data), row_stride_(row_stride) {}

  const VornChunkedFrameInputSource source_;
  const void* const data_;
  const size_t row_stride_;
};

// One interleaved buffer: the colour channels, or one extra channel.
class FrameInputChannel {
 public:
  // Fails for an invalid format, and for a buffer too short for `xsize` x `ysize` pixels.
  Status Borrow(ByteSpan bytes, const VornPixelFormat& format, size_t xsize, size_t ysize);

  // Replaces borrowed bytes by a copy.
  Status TakeCopy(const VornMemoryManager* memory);

  Status CopyRegion(const VornMemoryManager* memory, const HeldRegion& region,
                    const VornPixelFormat& format, size_t xsize, size_t ysize);

  const VornPixelFormat& format() const { return format_; }
  size_t row_stride() const { return row_stride_; }

  // Null while the channel has no pixels.
  const uint8_t* PixelAt(size_t x, size_t y) const;

 private:
  // Returns the number of bytes that the pixels span.
  ValueOrStatus<size_t> SetFormat(const VornPixelFormat& format, size_t xsize, size_t ysize);

  VornPixelFormat format_{};
  size_t bytes_per_pixel_ = 0;
  size_t row_stride_ = 0;
  // The caller's bytes, or those of `owned_`.
  ByteSpan bytes_;
  PaddedBytes owned_;
};

class FrameInput {
 public:
  // The size is not 0.
  FrameInput(const VornMemoryManager* memory, uint32_t width, uint32_t height,
             size_t num_extra_channels)
      : memory_(memory), width_(width), height_(height), channels_(num_extra_channels + 1) {}

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  size_t num_extra_channels() const { return channels_.size() - 1; }

  // Index 0 is the colour buffer, which is only borrowed. Index i + 1 is extra channel i, which is
  // copied and is read as one channel whatever `format` says.
  Status SetChannel(size_t index, ByteSpan bytes, const VornPixelFormat& format);

  // All pixels will be asked of `source`, in place of the channels.
  void SetCallerSource(const VornChunkedFrameInputSource& source);
  bool has_caller_source() const { return has_caller_source_; }

  // The colour comes from these coefficients.
  void SetJpegData(std::unique_ptr<JpegReconstructionData> data) { jpeg_data_ = std::move(data); }
  const JpegReconstructionData* jpeg_data() const { return jpeg_data_.get(); }

  // Copies whatever still belongs to the application: the colour buffer, or everything that its
  // source gives. Fails if that has no colour.
  Status DetachFromCaller();

  // The application's source, or one over the channels. It stays valid when the input is moved.
  VornChunkedFrameInputSource Source() const;

  // As the source states them, unchecked. An extra channel's always has one channel.
  VornPixelFormat ColorFormat() const;
  VornPixelFormat ExtraFormat(size_t index) const;

 private:
  const VornMemoryManager* memory_;
  uint32_t width_;
  uint32_t height_;
  std::vector<FrameInputChannel> channels_;
  bool has_caller_source_ = false;
  VornChunkedFrameInputSource caller_source_{};
  std::unique_ptr<JpegReconstructionData> jpeg_data_;
};

}  // namespace vorn
