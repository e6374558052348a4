// The object behind the encoder's public functions.

#pragma once

#include <vorn/cms.h>
#include <vorn/encode.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/base/managed_ptr.h"
#include "vorn/base/padded_bytes.h"
#include "vorn/base/parallel.h"
#include "vorn/encoder/box_writer.h"
#include "vorn/encoder/frame_index.h"
#include "vorn/encoder/frame_settings.h"
#include "vorn/encoder/image_description.h"
#include "vorn/encoder/input_queue.h"
#include "vorn/encoder/state/output_sink.h"

namespace vorn {

// Everything about the image being encoded: all that VornEncoderReset drops.
struct EncodeJob {
  explicit EncodeJob(const VornMemoryManager* memory) : output(memory) {}

  RunnerHandle Runner() const { return runner.value_or(RunnerHandle()); }

  // Levels other than 5 are declared in a box.
  bool HasContainer() const {
    return use_container || use_boxes || store_jpeg_metadata || codestream_level == 10;
  }

  std::optional<RunnerHandle> runner;
  bool use_container = false;
  bool use_boxes = false;
  bool store_jpeg_metadata = false;
  int codestream_level = -1;
  ImageDescription image;
  std::vector<ManagedPtr<VornEncoderFrameSettings>> frame_settings;

  EncoderQueue queue;
  bool frames_closed = false;
  bool boxes_closed = false;
  // A decoder restores a JPEG file from the first box of each of these kinds.
  bool has_exif_box = false;
  bool has_xmp_box = false;
  PaddedBytes jbrd_bytes;

  OutputSink output;
  bool headers_written = false;
  // The codestream's headers, until they go out with the first frame.
  PaddedBytes pending_headers;
  uint64_t codestream_size = 0;
  CodestreamBoxWriter codestream_boxes;
  FrameIndex frame_index;
  // Whether the last frame has gone out, marked as such.
  bool codestream_ended = false;
  bool patch_slot_filled = false;
  // Set once the output has a hole or lacks an input, so that no later call can report success.
  VornEncoderError fatal_error = VORN_ENC_ERR_NONE;
};

}  // namespace vorn

struct VornEncoder {
  explicit VornEncoder(const VornMemoryManager& manager) : memory(manager) {}
  VornEncoder(const VornEncoder&) = delete;
  VornEncoder& operator=(const VornEncoder&) = delete;

  // Turns the outcome of an operation into the result of a public function.
  VornEncoderStatus Report(VornEncoderError outcome) {
    if (outcome == VORN_ENC_ERR_NONE) return VORN_ENC_SUCCESS;
    error = outcome;
    return VORN_ENC_ERROR;
  }

  const VornMemoryManager memory;
  VornCmsInterface cms = *VornGetDefaultCms();
  VornEncoderError error = VORN_ENC_ERR_NONE;
  bool expert_options = false;
  int box_brotli_quality = -1;
  vorn::EncodeJob job{&memory};
};
