// Everything that an application can decide about a decode.

#pragma once

#include <vorn/decode.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "choices.h"
#include "vorn/base/span.h"

namespace vorn::fuzz {

enum class PixelSink { kBuffer, kCallback, kThreadedCallback };

// These change what is delivered.
struct DecodeRequest {
  int events;
  VornPixelFormat format;
  VornBitDepth bit_depth;
  bool extra_channel_buffers;
  bool keep_orientation;
  bool unpremultiply;
  bool render_spot_colors;
  bool coalesce;
  float intensity_target;
  bool with_cms;
  std::optional<VornColorEncoding> output_encoding;
  ByteSpan output_icc;
  bool restore_jpeg;
  bool decompress_boxes;
  size_t frames_to_skip;
};

// These must not change what a successful decode delivers.
struct DecodeManner {
  // 0 for the whole file at once.
  size_t max_piece_size = 0;
  PixelSink sink = PixelSink::kBuffer;
  // Sets outputs at VORN_DEC_FRAME, before the decoder asks.
  bool early_outputs = false;
  bool flush = false;
  VornProgressiveDetail detail = VORN_DETAIL_LF;
  size_t box_buffer_size = 4096;
  size_t num_threads = 1;
  uint8_t memory_fill = 0;
  // Counts results of VornDecoderProcessInput; the end of the file counts as all the rest.
  std::optional<size_t> rewind_at;
};

// After these, nothing is promised about the pixels.
struct DecodeMishaps {
  std::optional<size_t> abandon_frame_at;
  std::optional<size_t> failing_allocation;
};

struct DecodePlan {
  DecodeRequest request;
  DecodeManner manner;
  DecodeMishaps mishaps;
  bool compare_with_plain_manner;
};

DecodePlan DrawDecodePlan(Choices& choices);

}  // namespace vorn::fuzz
