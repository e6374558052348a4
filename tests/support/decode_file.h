// Decodes a whole file through the public interface, the way an application would.
//
//   const DecodedFile decoded = DecodeFile(bytes, DecodeOptions().Format(3, VORN_SAMPLE_UINT8));
//   ASSERT_TRUE(decoded.ok());
//   EXPECT_EQ(decoded.frames[0].color.bytes, expected);

#pragma once

#include <vorn/decode.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vorn/base/parallel.h"
#include "vorn/base/span.h"

namespace vorn::test {

using Bytes = std::vector<uint8_t>;

struct DecodeOptions {
  DecodeOptions& Format(uint32_t num_channels, VornSampleType type) {
    format.num_channels = num_channels;
    format.data_type = type;
    return *this;
  }
  DecodeOptions& Pieces(size_t size) {
    piece_size = size;
    return *this;
  }
  DecodeOptions& Runner(RunnerHandle handle) {
    runner = handle;
    return *this;
  }
  DecodeOptions& Memory(const VornMemoryManager* manager) {
    memory = manager;
    return *this;
  }

  // With 0 channels: the image's colour channels, and alpha if it has any. Extra channels get the
  // same format with one channel.
  VornPixelFormat format = {0, VORN_SAMPLE_FLOAT32, VORN_ENDIAN_NATIVE, 0};
  VornBitDepth bit_depth{};
  bool use_callback = false;
  bool extra_channels = true;

  // 0 gives the file whole. Pieces lie in heap blocks of their exact size, for ASan to guard.
  size_t piece_size = 0;
  RunnerHandle runner;
  const VornMemoryManager* memory = nullptr;

  bool keep_orientation = false;
  bool unpremultiply_alpha = false;
  bool render_spot_colors = true;
  bool coalescing = true;
  float desired_intensity_target = 0;
  size_t skip_frames = 0;
  const VornCmsInterface* cms = nullptr;
  // At most one of these two.
  const VornColorEncoding* output_encoding = nullptr;
  Bytes output_icc;

  // Other than none: flushes at every step, and keeps what it shows.
  VornProgressiveDetail progressive_detail = VORN_DETAIL_NONE;
  // Also flushes whenever input runs out.
  bool flush_on_input = false;

  // Collects the boxes, through a buffer of `box_buffer_size`.
  bool boxes = false;
  bool decompress_boxes = true;
  size_t box_buffer_size = 4096;

  // Asks for the JPEG file, if there is one, in a buffer that starts at this size and doubles.
  bool restore_jpeg = false;
  size_t jpeg_buffer_size = 1 << 16;

  // Called with every result of VornDecoderProcessInput, before it is acted on.
  std::function<void(VornDecoder*, VornDecoderStatus)> observer;
};

struct Pixels {
  // Integer samples as they are, not scaled to 1.
  float At(size_t x, size_t y, size_t channel = 0) const;
  // All samples in order, without the rows' padding.
  std::vector<float> Samples() const;

  size_t Stride() const;

  size_t xsize = 0;
  size_t ysize = 0;
  VornPixelFormat format{};
  // Of exactly the size that the decoder asked for.
  Bytes bytes;
};

struct ProgressStep {
  size_t downsampling_ratio;
  Pixels color;
};

struct DecodedFrame {
  VornFrameHeader header{};
  std::string name;
  std::vector<VornBlendInfo> extra_blending;
  Pixels color;
  std::vector<Pixels> extra_channels;
  std::vector<ProgressStep> steps;
};

struct DecodedBox {
  std::string type;
  uint64_t raw_size = 0;
  Bytes content;
};

// After a failure it holds what had been delivered until then.
struct DecodedFile {
  bool ok() const { return status == VORN_DEC_SUCCESS; }

  // VORN_DEC_ERROR also if the decoder refused one of the calls made for the options.
  VornDecoderStatus status = VORN_DEC_ERROR;
  // Without the requests for input and buffers.
  std::vector<VornDecoderStatus> events;

  VornBasicInfo info{};
  std::vector<VornExtraChannelInfo> extra_channels;
  std::vector<std::string> extra_channel_names;
  Bytes original_icc;
  Bytes pixel_icc;
  // False if the pixels' profile exists only in ICC form.
  bool has_pixel_encoding = false;
  VornColorEncoding pixel_encoding{};

  Pixels preview;
  std::vector<DecodedFrame> frames;
  std::vector<DecodedBox> boxes;
  Bytes jpeg;
};

DecodedFile DecodeFile(ByteSpan file, const DecodeOptions& options = {});

// With a new or rewound decoder of the caller's; `options.memory` is not used.
DecodedFile DecodeFileWith(VornDecoder* decoder, ByteSpan file, const DecodeOptions& options = {});

}  // namespace vorn::test
