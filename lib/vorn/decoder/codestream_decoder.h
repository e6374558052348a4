// Decodes a codestream as far as the wanted events call for: its headers, then its frames.

#pragma once

#include <vorn/decode.h>

#include <cstdint>

#include "vorn/decoder/codestream_input.h"
#include "vorn/decoder/frame_loop.h"
#include "vorn/decoder/image_headers.h"
#include "vorn/decoder/output_settings.h"
#include "vorn/frame/frame_decoding_state.h"

namespace vorn {

class CodestreamDecoder {
 public:
  CodestreamDecoder(const VornMemoryManager* memory, const DecoderSettings& settings,
                    WantedEvents& events, InputWindow& window, FrameHistory& history,
                    JpegReconstructionDecoder& jpeg);

  // The window holds codestream bytes from its position up to `end`.
  void BeginPart(uint64_t end) { input_.BeginPart(end); }

  // Goes on once the codestream is finished. When it needs input, it has consumed all of the part
  // that the window had.
  Outcome Process();
  bool finished() const { return finished_; }

  void SetCms(const VornCmsInterface& cms) { state_.output_color.cms = cms; }
  Status SetOutputColorProfile(const VornColorEncoding* description, ByteSpan icc_profile);

  const ImageHeaders& image() const { return image_; }
  OutputSettings& output() { return output_; }
  FrameLoop& frames() { return frames_; }
  const FrameLoop& frames() const { return frames_; }

 private:
  Outcome Decode();

  const DecoderSettings& settings_;
  WantedEvents& events_;
  CodestreamInput input_;
  FrameDecodingState state_;
  ImageHeaders image_;
  OutputSettings output_;
  FrameLoop frames_;
  bool past_headers_ = false;
  bool finished_ = false;
};

}  // namespace vorn
