// The buffers and callbacks that the application has given for the next frame's pixels.

#pragma once

#include <vorn/decode.h>

#include <cstddef>
#include <vector>

#include "vorn/base/status.h"
#include "vorn/decoder/decoder_settings.h"
#include "vorn/headers/image_metadata.h"
#include "vorn/render/image_output.h"

namespace vorn {

// As delivered, that is after any orientation.
struct OutputSize {
  size_t xsize;
  size_t ysize;
};

Status CheckPixelFormat(const VornPixelFormat& format);

// Fails for an invalid format, and for a size that size_t cannot hold.
ValueOrStatus<size_t> ComputeOutBufferSize(const VornPixelFormat& format, OutputSize size);

class OutputSettings {
 public:
  bool is_set() const { return main_.IsPresent(); }
  bool has_buffer() const { return main_.buffer != nullptr; }
  bool has_callbacks() const { return main_.callbacks.run != nullptr; }
  const VornPixelFormat& format() const { return main_.format; }

  // Formats must be valid. The first three replace whatever main output there was.
  Status SetBuffer(const VornPixelFormat& format, void* buffer, size_t size);
  Status SetCallbacks(const VornPixelFormat& format, const ImageOutCallbacks& callbacks);
  Status SetCallback(const VornPixelFormat& format, VornImageOutCallback callback, void* opaque);
  Status SetExtraChannelBuffer(size_t index, const VornPixelFormat& format, void* buffer,
                               size_t size);
  Status SetBitDepth(const VornBitDepth& bit_depth, const ImageMetadata& metadata);

  // The outputs as the pipeline wants them. They may have been set with another frame in mind, so
  // this fails unless each suits a frame of this size.
  ValueOrStatus<ImageOutput> ForFrame(OutputSize size, const ImageMetadata& metadata,
                                      const DecoderSettings& settings) const;

  // While a pipeline holds the outputs, the setters accept only what is set already.
  void set_in_use(bool in_use) { in_use_ = in_use; }
  bool in_use() const { return in_use_; }

  // Forgets all but the bit depth.
  void Clear();

 private:
  struct SingleCallback {
    VornImageOutCallback callback = nullptr;
    void* opaque = nullptr;
  };

  Status Replace(const ImageOutputTarget& target, ImageOutputTarget* current) const;

  ImageOutputTarget main_;
  std::vector<ImageOutputTarget> extra_;
  SingleCallback single_callback_;
  VornBitDepth bit_depth_{};
  bool in_use_ = false;
};

}  // namespace vorn
