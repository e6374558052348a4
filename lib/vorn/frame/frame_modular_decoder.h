// Reads the Modular streams of a frame, section by section. In a Modular frame they hold all
// channels; in a VarDCT frame the extra channels, the LF image and the AC metadata.
//
// Calls for different groups may run at the same time.

#pragma once

#include <cstddef>
#include <vector>

#include "vorn/base/bit_reader.h"
#include "vorn/base/parallel.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/headers/frame_header.h"
#include "vorn/modular/decode/modular_code.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/modular_image.h"
#include "vorn/modular/stream_key.h"

namespace vorn {

struct FrameDecodingState;
class PipelineGroupInput;

class FrameModularDecoder {
 public:
  // `header` and `state` outlive the decoder. They need not describe the frame until
  // ReadGlobalInfo.
  FrameModularDecoder(const FrameHeader& header, FrameDecodingState& state)
      : header_(header), state_(state) {}

  // The Modular part of the LF global section. It starts a frame afresh, and precedes all else.
  Status ReadGlobalInfo(BitReader& reader);

  // The three Modular streams of an LF group section, in their order. The first and the last are
  // only in VarDCT frames.
  Status DecodeVarDctLf(size_t lf_group, BitReader& reader);
  Status DecodeLfGroupChannels(size_t lf_group, BitReader& reader);
  // Gives the transform kinds that the LF group holds; they are also added to the state's.
  ValueOrStatus<uint32_t> ReadAcMetadataGroup(size_t lf_group, BitReader& reader);

  // The Modular part of a pass group section; without `reader`, zeros take its place. Unless the
  // full image is in use, the channels go to `input`, and the result is false if the frame has
  // Modular channels but this pass does not bring them. In every other case it is true.
  ValueOrStatus<bool> DecodeGroupChannels(size_t group, size_t pass, BitReader* reader,
                                          const PipelineGroupInput* input);

  // If the full image is in use, undoes its transforms and submits every group to the pipeline.
  // Unless `in_place` that is done on a copy, so that decoding can go on.
  Status FinishFrame(RunnerHandle runner, bool in_place);

  // Whether groups are collected in one image and rendered by FinishFrame, instead of going
  // straight to the pipeline. Settled by ReadGlobalInfo; no full image is allocated in vain.
  bool uses_full_image() const { return use_full_image_; }

  // For the streams of raw quantisation tables.
  const ModularCode& global_code() const { return global_code_; }

 private:
  // The part of one of the full image's channels that a group holds.
  struct ChannelPart {
    size_t channel;
    Rect rect;
  };

  Status DescribeChannels();
  bool CanRenderGroupsDirectly() const;
  Status AllocateGroupChannels();

  std::vector<ChannelPart> PartsOfGroup(const Rect& group, PassShiftRange shifts) const;
  // Channels in the shapes of `parts`, without planes.
  ModularImage DescribeGroupImage(const std::vector<ChannelPart>& parts) const;
  Status DecodeStream(const ModularStreamKey& key, BitReader& reader, ModularImage& image) const;
  Status DecodeIntoFullImage(const std::vector<ChannelPart>& parts, const ModularStreamKey& key,
                             BitReader* reader);
  Status DecodeIntoPipeline(const std::vector<ChannelPart>& parts, const ModularStreamKey& key,
                            BitReader* reader, const PipelineGroupInput& input) const;

  const FrameHeader& header_;
  FrameDecodingState& state_;

  ModularCode global_code_;
  ModularGroupHeader global_header_;
  // All of the frame's Modular channels. When it is not in use it has no planes, and its transform,
  // if any, is undone in every group.
  ModularImage full_image_;
  bool use_full_image_ = true;
};

}  // namespace vorn
