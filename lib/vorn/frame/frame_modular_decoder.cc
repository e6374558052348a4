/*
 * Decodes the Modular streams of a frame either into one image of all channels or, group by group,
 * straight into the render pipeline. ReadGlobalInfo runs first: it lists the channels in
 * full_image_, keeps the code and header that later calls share, and picks the route in
 * use_full_image_. The calls for a group's channels then find the rectangles that the group
 * brings, decode them into a temporary image, and copy them to the full image or hand them to the
 * pipeline. FinishFrame undoes the frame-wide transforms when the full image is in use.
 */
#include "vorn/frame/frame_modular_decoder.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "vorn/base/integer_math.h"
#include "vorn/base/plane_ops.h"
#include "vorn/frame/ac_metadata.h"
#include "vorn/frame/frame_decoding_state.h"
#include "vorn/frame/group_slots.h"
#include "vorn/frame/modular_output.h"
#include "vorn/frame/vardct/channel_order.h"
#include "vorn/frame/vardct/lf_dequantization.h"
#include "vorn/modular/decode/inverse_transforms.h"
#include "vorn/modular/decode/stream_decoder.h"
#include "vorn/render/stage_pipeline.h"

namespace vorn {
namespace {

// LF groups hold the channels that are at most 1/8 of the frame in both directions.
constexpr PassShiftRange kLfGroupShifts = {3, INT_MAX};
// The two bits give a value from 0 to 3, which scales the dequantised LF by 1, 1/2, 1/4 or 1/8.
constexpr size_t kExtraLfPrecisionBits = 2;

bool Holds(PassShiftRange range, int shift) {
  return range.min_shift <= shift && shift <= range.max_shift;
}

// The smaller shift decides, so a channel with shifts 3 and 0 counts as 0 and is not one for the
// LF groups.
bool Holds(PassShiftRange range, const ModularChannel& channel) {
  return Holds(range, std::min(channel.hshift, channel.vshift));
}

// Not clipped to the frame.
Rect SquareOfGroup(size_t group, size_t groups_per_row, size_t dim) {
  return {group % groups_per_row * dim, group / groups_per_row * dim, dim, dim};
}

uint64_t GlobalTreeNodeLimit(const FrameHeader& header, const FrameSizes& sizes) {
  constexpr uint64_t kSpareNodes = 1024;
  constexpr uint64_t kSamplesPerNode = 16;
  // Widened before the product so that it cannot wrap, and capped before the channels multiply it.
  // 1024 x 1024 samples in 3 channels allow 1024 + 196608 nodes if the cap is not reached.
  const uint64_t area =
      std::min(uint64_t{sizes.xsize} * sizes.ysize, kMaxMaTreeNodes * kSamplesPerNode);
  return kSpareNodes +
         area * (NumCodedColorChannels(header) + header.NumExtraChannels()) / kSamplesPerNode;
}

}  // namespace

Status FrameModularDecoder::ReadGlobalInfo(BitReader& reader) {
  const SharedFrameState& shared = state_.shared;
  global_code_ = ModularCode();
  global_header_ = ModularGroupHeader();
  use_full_image_ = true;
  if (reader.ReadBool()) {
    VORN_TRY(ReadModularCode(shared.memory, reader, GlobalTreeNodeLimit(header_, shared.sizes),
                             &global_code_));
  }
  VORN_TRY(DescribeChannels());

  ModularDecodeOptions options;
  options.global_code = &global_code_;
  // Channels wider or higher than a group are left to the group sections. The other methods use
  // the same limit to find the first of them.
  options.max_channel_size = shared.sizes.group_dim;
  VORN_TRY(DecodeModularChannels(reader, options, full_image_, &global_header_));

  // Can only be settled now, as it depends on the transforms and channel shapes that the global
  // stream leaves in full_image_. On the direct route no planes are allocated.
  use_full_image_ = !CanRenderGroupsDirectly();
  return use_full_image_ ? AllocateGroupChannels() : Status::Ok();
}

Status FrameModularDecoder::DescribeChannels() {
  const FrameSizes& sizes = state_.shared.sizes;
  const BitDepth& depth = header_.headers->metadata.bit_depth;
  full_image_ = ModularImage(state_.shared.memory, sizes.xsize, sizes.ysize,
                             static_cast<int>(depth.bits_per_sample));
  if (header_.IsModular()) {
    VORN_REQUIRE(header_.color_transform == ColorTransform::kXyb || FitsModularSample(depth));
    const bool subsampled = header_.color_transform == ColorTransform::kYCbCr;
    for (size_t c = 0; c < NumCodedColorChannels(header_); ++c) {
      const uint32_t hshift = subsampled ? header_.chroma_subsampling.HShift(c) : 0;
      const uint32_t vshift = subsampled ? header_.chroma_subsampling.VShift(c) : 0;
      full_image_.channels.emplace_back(DivCeil(sizes.xsize, 1u << hshift),
                                        DivCeil(sizes.ysize, 1u << vshift), hshift, vshift);
    }
  }
  for (size_t k = 0; k < header_.NumExtraChannels(); ++k) {
    const uint32_t upsampling = header_.extra_channel_upsampling[k];
    // Keeps the unsigned difference below from wrapping. With a frame factor of 2 and a channel
    // factor of 8 the shift is 3 - 1 = 2.
    VORN_REQUIRE(upsampling >= header_.upsampling);
    const uint32_t shift = CeilLog2(upsampling) - CeilLog2(header_.upsampling);
    full_image_.channels.emplace_back(DivCeil(sizes.xsize_upsampled, upsampling),
                                      DivCeil(sizes.ysize_upsampled, upsampling), shift, shift);
  }
  return Status::Ok();
}

// Each group must get all of its samples from one stream, that of the last pass, and need nothing
// from other groups to undo the transforms.
bool FrameModularDecoder::CanRenderGroupsDirectly() const {
  const std::vector<ModularTransform>& transforms = full_image_.transforms;
  if (transforms.size() > 1) return false;
  // An RCT mixes the channels at a single position, so a group can undo it alone.
  if (!transforms.empty() && transforms[0].kind != ModularTransformKind::kRct) return false;

  const PassShiftRange last_pass = GetPassShiftRange(header_.passes, header_.passes.num_passes - 1);
  // A frame without Modular channels passes as well. A channel that fits in a group fails the
  // test, because its samples came with the global stream and are already in full_image_.
  return std::all_of(
      full_image_.channels.begin(), full_image_.channels.end(), [&](const ModularChannel& channel) {
        return channel.hshift == 0 && channel.vshift == 0 && Holds(last_pass, channel) &&
               !channel.FitsIn(state_.shared.sizes.group_dim);
      });
}

Status FrameModularDecoder::AllocateGroupChannels() {
  // The channels before this one were filled by the global stream and must keep their planes.
  const size_t first = full_image_.NumLeadingChannelsWithin(state_.shared.sizes.group_dim);
  for (size_t c = first; c < full_image_.channels.size(); ++c) {
    ModularChannel& channel = full_image_.channels[c];
    VORN_TRY(channel.Shrink(full_image_.memory));
    // A flush fills in for the pass groups that are missing, but not for the LF groups.
    if (Holds(kLfGroupShifts, channel)) ZeroFillPlane(&channel.plane);
  }
  return Status::Ok();
}

Status FrameModularDecoder::DecodeVarDctLf(size_t lf_group, BitReader& reader) {
  SharedFrameState& shared = state_.shared;
  const Rect blocks = shared.sizes.LfGroupBlockRect(lf_group);
  const uint32_t extra_precision = reader.ReadBits32(kExtraLfPrecisionBits);

  ModularImage quantized(shared.memory, blocks.xsize, blocks.ysize, full_image_.bit_depth);
  quantized.channels.resize(3);
  for (size_t c = 0; c < 3; ++c) {
    const Rect rect = ChannelBlockRect(blocks, header_.chroma_subsampling, c);
    quantized.channels[CodingPosition(c)] = ModularChannel(rect.xsize, rect.ysize);
  }
  // A stream that fails returns here, before anything is written to the shared LF storage.
  VORN_TRY(DecodeStream(ModularStreamKey::VarDctLf(lf_group), reader, quantized));

  DequantizeDcRect(blocks, quantized, shared.quantizer.lf_multipliers(),
                   1.0f / static_cast<float>(1u << extra_precision), shared.chroma_from_luma,
                   header_.chroma_subsampling, shared.block_contexts, &shared.lf_storage,
                   &shared.lf_contexts);
  return Status::Ok();
}

// When groups are rendered directly every shift is 0, so no part is found here and the full image,
// which then has no planes, is not touched.
Status FrameModularDecoder::DecodeLfGroupChannels(size_t lf_group, BitReader& reader) {
  const FrameSizes& sizes = state_.shared.sizes;
  const Rect square = SquareOfGroup(lf_group, sizes.xsize_lf_groups, sizes.lf_group_dim);
  return DecodeIntoFullImage(PartsOfGroup(square, kLfGroupShifts),
                             ModularStreamKey::ModularLf(lf_group), &reader);
}

ValueOrStatus<uint32_t> FrameModularDecoder::ReadAcMetadataGroup(size_t lf_group,
                                                                 BitReader& reader) {
  SharedFrameState& shared = state_.shared;
  const Rect blocks = shared.sizes.LfGroupBlockRect(lf_group);
  // Stored less one: 32 x 32 blocks take 10 bits, and 1023 stands for 1024 varblocks, one for each
  // block.
  const size_t num_varblocks = reader.ReadBits32(CeilLog2(blocks.xsize * blocks.ysize)) + 1;

  ModularImage metadata(shared.memory, blocks.xsize, blocks.ysize, full_image_.bit_depth);
  metadata.channels = DescribeAcMetadataChannels(blocks, num_varblocks);
  VORN_TRY(DecodeStream(ModularStreamKey::AcMetadata(lf_group), reader, metadata));

  VORN_TRY_ASSIGN(const uint32_t used_kinds,
                  UnpackAcMetadata(metadata, blocks, header_.chroma_subsampling, shared));
  // LF groups may run at once, so the bits are merged atomically and none is lost.
  state_.used_kinds.fetch_or(used_kinds);
  return used_kinds;
}

ValueOrStatus<bool> FrameModularDecoder::DecodeGroupChannels(size_t group, size_t pass,
                                                             BitReader* reader,
                                                             const PipelineGroupInput* input) {
  const FrameSizes& sizes = state_.shared.sizes;
  const std::vector<ChannelPart> parts =
      PartsOfGroup(SquareOfGroup(group, sizes.xsize_groups, sizes.group_dim),
                   GetPassShiftRange(header_.passes, pass));
  const ModularStreamKey key = ModularStreamKey::PassGroup(group, pass);
  if (use_full_image_) {
    VORN_TRY(DecodeIntoFullImage(parts, key, reader));
    return true;
  }
  // On the direct route a pass whose range leaves out shift 0 finds no parts. That gives false for
  // a frame with Modular channels, which the last pass brings, and true for one without any.
  if (parts.empty()) return full_image_.channels.empty();
  VORN_REQUIRE(input != nullptr);
  VORN_TRY(DecodeIntoPipeline(parts, key, reader, *input));
  return true;
}

std::vector<FrameModularDecoder::ChannelPart> FrameModularDecoder::PartsOfGroup(
    const Rect& group, PassShiftRange shifts) const {
  std::vector<ChannelPart> parts;
  const size_t first = full_image_.NumLeadingChannelsWithin(state_.shared.sizes.group_dim);
  for (size_t c = first; c < full_image_.channels.size(); ++c) {
    const ModularChannel& channel = full_image_.channels[c];
    if (channel.empty() || !Holds(shifts, channel)) continue;
    // For a group at x = 512 of width 256 and a shift of 1, the rectangle starts at 256 with width
    // 128, and a channel 300 wide cuts it to 44. A square wholly outside the channel leaves
    // nothing and is dropped.
    const Rect rect = Rect{group.x0 >> channel.hshift, group.y0 >> channel.vshift,
                           group.xsize >> channel.hshift, group.ysize >> channel.vshift}
                          .ClippedTo(channel.width, channel.height);
    if (!rect.empty()) parts.push_back({c, rect});
  }
  return parts;
}

ModularImage FrameModularDecoder::DescribeGroupImage(const std::vector<ChannelPart>& parts) const {
  ModularImage image(full_image_.memory, 0, 0, full_image_.bit_depth);
  image.channels.reserve(parts.size());
  for (const ChannelPart& part : parts) {
    const ModularChannel& whole = full_image_.channels[part.channel];
    image.channels.emplace_back(part.rect.xsize, part.rect.ysize, whole.hshift, whole.vshift);
  }
  return image;
}

Status FrameModularDecoder::DecodeStream(const ModularStreamKey& key, BitReader& reader,
                                         ModularImage& image) const {
  ModularDecodeOptions options;
  options.stream_index = key.Index(state_.shared.sizes);
  options.global_code = &global_code_;
  // Sections arrive whole, so one that ends inside the stream is malformed.
  VORN_REQUIRE(DecodeModularImage(reader, options, image).ok());
  return Status::Ok();
}

Status FrameModularDecoder::DecodeIntoFullImage(const std::vector<ChannelPart>& parts,
                                                const ModularStreamKey& key, BitReader* reader) {
  if (reader == nullptr) {
    for (const ChannelPart& part : parts) {
      FillPlaneRect(0, part.rect, &full_image_.channels[part.channel].plane);
    }
    return Status::Ok();
  }
  ModularImage image = DescribeGroupImage(parts);
  // A stream that fails returns before the copy, so the full image keeps its former samples.
  // Channel i of the temporary image answers to parts[i].
  VORN_TRY(DecodeStream(key, *reader, image));
  for (size_t i = 0; i < parts.size(); ++i) {
    const Int32Plane& decoded = image.channels[i].plane;
    VORN_TRY(CopyPlaneRect(Rect::Of(decoded), decoded, parts[i].rect,
                           &full_image_.channels[parts[i].channel].plane));
  }
  return Status::Ok();
}

Status FrameModularDecoder::DecodeIntoPipeline(const std::vector<ChannelPart>& parts,
                                               const ModularStreamKey& key, BitReader* reader,
                                               const PipelineGroupInput& input) const {
  ModularImage image = DescribeGroupImage(parts);
  if (reader != nullptr) {
    VORN_TRY(DecodeStream(key, *reader, image));
    // These are the frame's transforms, not those of the group's own stream.
    // CanRenderGroupsDirectly allows one RCT at most, so the group's samples suffice to undo them.
    image.transforms = full_image_.transforms;
    VORN_TRY(RevertTransforms(image, global_header_.weighted_params, RunnerHandle()));
  } else {
    // No transform needs undoing here, since an RCT turns zeros into zeros.
    for (ModularChannel& channel : image.channels) {
      VORN_TRY(channel.Shrink(image.memory));
      ZeroFillPlane(&channel.plane);
    }
  }
  // Needs at least one part, which DecodeGroupChannels makes sure of. All shifts are 0 on this
  // route, so the first part has the size of the others.
  const Rect whole = {0, 0, parts[0].rect.xsize, parts[0].rect.ysize};
  return WriteToPipelineInput(header_, state_.shared.dequant_tables, image, whole, input);
}

Status FrameModularDecoder::FinishFrame(RunnerHandle runner, bool in_place) {
  if (!use_full_image_) return Status::Ok();
  const FrameSizes& sizes = state_.shared.sizes;

  ModularImage image;
  if (in_place) {
    image = std::move(full_image_);
    // Makes a later call return at once, since the samples have moved out of the full image.
    use_full_image_ = false;
  } else {
    // Undoing the transforms changes the samples in place, while later pass groups still have to
    // write theirs in transformed form.
    VORN_TRY_ASSIGN(image, full_image_.DeepCopy());
  }
  // Below the area of one group the transforms are undone without the runner: 200 x 300 is 60000,
  // less than 256 * 256 = 65536.
  const bool is_small = uint64_t{image.width} * image.height < sizes.group_dim * sizes.group_dim;
  VORN_TRY(
      RevertTransforms(image, global_header_.weighted_params, is_small ? RunnerHandle() : runner));

  StagePipeline& pipeline = *state_.pipeline;
  // An earlier flush may have submitted these groups already. Each is submitted anew below, so its
  // progress starts over.
  for (size_t group = 0; group < sizes.num_groups; ++group) pipeline.ResetGroupProgress(group);
  // These frames have already left their colours or their noise in the groups' own input.
  const bool use_group_ids = !header_.IsModular() || header_.HasFlag(FrameFlag::kNoise);
  return RunGroupsInSlots(
      runner, sizes.num_groups,
      [&](size_t num_slots) { return pipeline.ConfigureThreads(num_slots, use_group_ids); },
      [&](size_t group, size_t slot) {
        // The tasks only read `image`; each writes through the input of its own group and slot.
        const PipelineGroupInput input(pipeline, group, slot);
        VORN_TRY(WriteToPipelineInput(header_, state_.shared.dequant_tables, image,
                                      sizes.GroupRect(group), input));
        return input.Submit();
      });
}

}  // namespace vorn
