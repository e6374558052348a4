// Receives a recompressed JPEG file's frame as the file's own tables and coefficients, in place of
// pixels.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/status.h"
#include "vorn/frame/shared_frame_state.h"
#include "vorn/frame/vardct_group.h"
#include "vorn/headers/frame_header.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn {

// Each step fails for a frame that cannot have come from a JPEG file with these components.
class JpegFrameOutput {
 public:
  // The arguments must outlive the output.
  JpegFrameOutput(const FrameHeader& header, const SharedFrameState& shared,
                  JpegReconstructionData& jpeg)
      : header_(header), shared_(shared), jpeg_(jpeg) {}

  // After the frame header: sets the file's size and sampling, and makes room for its blocks.
  Status SetUpComponents();

  // After HF global: fills in the file's quantisation tables.
  Status TakeQuantTables();

  // May run for different groups at the same time.
  Status WriteBlock(const VarDctGroup& group, const Varblock& varblock,
                    const QuantizedVarblock<int32_t>& quantized) const;

 private:
  // Null for the chroma channels of a grey file.
  JpegComponent* ComponentOf(size_t channel) const;

  Status CheckFrameIsPlainJpeg() const;
  Status ComputeChannelConstants(const int32_t* tables);
  Status CopyTablesToFile(const int32_t* tables);

  const FrameHeader& header_;
  const SharedFrameState& shared_;
  JpegReconstructionData& jpeg_;

  // Per channel, in the frame's coefficient layout; see JpegCflStepRatio.
  int32_t step_ratios_[3][kBlockSize] = {};
  // RGB samples have no offset of their own in a frame, so theirs is taken out of the DC again.
  std::array<float, 3> dc_offsets_{};
};

}  // namespace vorn
