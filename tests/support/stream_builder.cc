#include "support/stream_builder.h"

#include <algorithm>
#include <utility>

#include "support/stream_sections.h"
#include "vorn/entropy/encode/icc_stream_writer.h"
#include "vorn/entropy/encode/permutation_writer.h"
#include "vorn/modular/encode/forward_transforms.h"

namespace vorn::test {
namespace {

void PutPatches(const FrameRecipe& frame, SectionWriter& out) {
  enum {
    kCount,
    kSlot,
    kSize,
    kOrigin,
    kPosition,
    kOp,
    kDelta,
    kRepeats,
    kAlpha,
    kClamp,
    kContexts
  };
  const size_t num_extra_channels = frame.header.NumExtraChannels();
  Tokens tokens;
  tokens.Add(kCount, frame.patches.size());
  for (const PatchRecipe& patch : frame.patches) {
    tokens.Add(kSlot, patch.slot);
    for (const uint32_t value : {patch.x0, patch.y0}) tokens.Add(kOrigin, value);
    for (const uint32_t value : {patch.xsize, patch.ysize}) tokens.Add(kSize, value - 1);
    tokens.Add(kRepeats, patch.placements.size() - 1);
    const PatchRecipe::Placement* previous = nullptr;
    for (const PatchRecipe::Placement& placement : patch.placements) {
      if (previous == nullptr) {
        for (const uint32_t value : {placement.x, placement.y}) tokens.Add(kPosition, value);
      } else {
        tokens.AddSigned(kDelta, static_cast<int32_t>(placement.x - previous->x));
        tokens.AddSigned(kDelta, static_cast<int32_t>(placement.y - previous->y));
      }
      previous = &placement;
      std::vector<BlendOpParams> blendings = placement.blendings;
      blendings.resize(1 + num_extra_channels);
      for (const BlendOpParams& blending : blendings) {
        const auto op = static_cast<uint32_t>(blending.op);
        tokens.Add(kOp, op);
        if (op >= 4 && num_extra_channels > 1) tokens.Add(kAlpha, blending.alpha_channel);
        if (op >= 3) tokens.Add(kClamp, blending.clamp);
      }
    }
  }
  out.PutStream(kContexts, std::move(tokens));
}

void PutSplines(const FrameRecipe& frame, SectionWriter& out) {
  enum { kAdjustment, kStart, kCount, kNumPoints, kDelta, kDct, kContexts };
  const std::vector<SplineRecipe>& splines = frame.splines;
  Tokens tokens;
  tokens.Add(kCount, splines.size() - 1);
  for (const int32_t value : splines[0].control_points[0]) tokens.Add(kStart, value);
  for (size_t i = 1; i < splines.size(); ++i) {
    for (const size_t axis : {0, 1}) {
      tokens.AddSigned(kStart,
                       splines[i].control_points[0][axis] - splines[i - 1].control_points[0][axis]);
    }
  }
  tokens.AddSigned(kAdjustment, frame.spline_quantization_adjustment);
  for (const SplineRecipe& spline : splines) {
    const auto& points = spline.control_points;
    tokens.Add(kNumPoints, points.size() - 1);
    for (size_t i = 1; i < points.size(); ++i) {
      for (const size_t axis : {0, 1}) {
        const int32_t previous_step = i == 1 ? 0 : points[i - 1][axis] - points[i - 2][axis];
        tokens.AddSigned(kDelta, points[i][axis] - points[i - 1][axis] - previous_step);
      }
    }
    for (const auto& dct :
         {spline.color_dct[0], spline.color_dct[1], spline.color_dct[2], spline.sigma_dct}) {
      for (const int32_t value : dct) tokens.AddSigned(kDct, value);
    }
  }
  out.PutStream(kContexts, std::move(tokens));
}

ModularImage MakeModularImage(const FrameRecipe& frame, const FrameSizes& sizes) {
  const FrameHeader& header = frame.header;
  const ImageMetadata& metadata = header.headers->metadata;
  ModularImage image(DefaultMemoryManager(), sizes.xsize, sizes.ysize,
                     static_cast<int>(metadata.bit_depth.bits_per_sample));
  const bool is_gray =
      metadata.color_encoding.IsGray() && header.color_transform == ColorTransform::kNone;
  for (size_t c = 0; header.IsModular() && c < (is_gray ? 1 : 3); ++c) {
    const int h = static_cast<int>(header.chroma_subsampling.HShift(c));
    const int v = static_cast<int>(header.chroma_subsampling.VShift(c));
    image.channels.emplace_back(DivCeil(sizes.xsize, 1 << h), DivCeil(sizes.ysize, 1 << v), h, v);
  }
  for (const uint32_t factor : header.extra_channel_upsampling) {
    const int shift = static_cast<int>(CeilLog2(factor / header.upsampling));
    image.channels.emplace_back(DivCeil(sizes.xsize_upsampled, factor),
                                DivCeil(sizes.ysize_upsampled, factor), shift, shift);
  }
  for (size_t c = 0; c < image.channels.size(); ++c) {
    ModularChannel& channel = image.channels[c];
    Check(channel.Shrink(image.memory));
    for (size_t y = 0; y < channel.height; ++y) {
      for (size_t x = 0; x < channel.width; ++x) channel.Row(y)[x] = frame.sample(c, x, y);
    }
  }
  for (const ModularTransform& transform : frame.transforms) {
    const ValueOrStatus<bool> applied = ApplyTransform(image, transform, {}, RunnerHandle());
    Check(applied.ok() && applied.value() ? Status::Ok() : Status::Error());
  }
  return image;
}

// The pass that holds the channels with this shift, which is at most 2.
size_t PassOfShift(const PassesInfo& passes, int shift) {
  for (size_t i = 0; i < passes.num_downsample; ++i) {
    if (passes.downsample[i] <= 1u << shift) return passes.last_pass[i];
  }
  return passes.num_passes - 1;
}

class FrameWriter {
 public:
  explicit FrameWriter(const FrameRecipe& frame)
      : frame_(frame),
        sizes_(ComputeFrameSizes(frame.header)),
        image_(MakeModularImage(frame, sizes_)) {
    if (!frame.header.IsModular()) vardct_.emplace(frame, modular_);
    first_grouped_channel_ = image_.num_meta_channels;
    while (first_grouped_channel_ < image_.channels.size() &&
           image_.channels[first_grouped_channel_].FitsIn(sizes_.group_dim)) {
      ++first_grouped_channel_;
    }
  }

  // By id.
  std::vector<SectionWriter> WriteSections() {
    const size_t num_passes = frame_.header.passes.num_passes;
    std::vector<SectionWriter> sections(1);
    const auto next = [&]() -> SectionWriter& {
      return sizes_.num_groups == 1 && num_passes == 1 ? sections[0] : sections.emplace_back();
    };
    PutLfGlobal(sections[0]);
    for (size_t lf_group = 0; lf_group < sizes_.num_lf_groups; ++lf_group)
      PutLfGroup(lf_group, next());
    SectionWriter& hf_global = next();
    if (vardct_) vardct_->PutHfGlobal(hf_global);
    for (size_t pass = 0; pass < num_passes; ++pass) {
      for (size_t group = 0; group < sizes_.num_groups; ++group) PutPassGroup(pass, group, next());
    }
    return sections;
  }

 private:
  using Channels = std::vector<ModularStreamWriter::Channel>;

  static ModularStreamWriter::Channel Part(const ModularChannel& channel, const Rect& rect) {
    return {rect.ClippedTo(channel.width, channel.height),
            [&channel](size_t x, size_t y) { return channel.Row(y)[x]; }};
  }

  // The parts, in one square of a grid, of the channels whose smaller shift is wanted.
  template <typename Wanted>
  Channels PartsIn(size_t square, size_t squares_per_row, size_t dim, Wanted is_wanted) const {
    Channels parts;
    for (size_t c = first_grouped_channel_; c < image_.channels.size(); ++c) {
      const ModularChannel& channel = image_.channels[c];
      if (!is_wanted(std::min(channel.hshift, channel.vshift))) continue;
      const size_t xsize = dim >> channel.hshift;
      const size_t ysize = dim >> channel.vshift;
      parts.push_back(Part(channel, {square % squares_per_row * xsize,
                                     square / squares_per_row * ysize, xsize, ysize}));
      if (parts.back().rect.empty()) parts.pop_back();
    }
    return parts;
  }

  void PutLfGlobal(SectionWriter& out) {
    if (!frame_.patches.empty()) PutPatches(frame_, out);
    if (!frame_.splines.empty()) PutSplines(frame_, out);
    for (size_t i = 0; frame_.noise && i < 8; ++i) out.Put(10, (*frame_.noise)[i]);
    out.Put(1, !frame_.lf_factors);
    for (size_t c = 0; frame_.lf_factors && c < 3; ++c) out.PutF16((*frame_.lf_factors)[c] * 128);
    if (vardct_) vardct_->PutLfGlobal(out);

    modular_.PutGlobalTree(frame_.global_tree, out);
    Channels whole;
    for (size_t c = 0; c < first_grouped_channel_; ++c) {
      whole.push_back(Part(image_.channels[c], {0, 0, SIZE_MAX, SIZE_MAX}));
    }
    modular_.PutImage(0, whole, out, image_.transforms, /*has_header=*/!image_.channels.empty());
  }

  void PutLfGroup(size_t lf_group, SectionWriter& out) const {
    if (vardct_ && !frame_.header.HasFlag(FrameFlag::kUseLfFrame)) vardct_->PutLf(lf_group, out);
    const Channels parts = PartsIn(lf_group, sizes_.xsize_lf_groups, 8 * sizes_.group_dim,
                                   [](int shift) { return shift >= 3; });
    modular_.PutImage(1 + sizes_.num_lf_groups + lf_group, parts, out);
    if (vardct_) vardct_->PutAcMetadata(lf_group, out);
  }

  void PutPassGroup(size_t pass, size_t group, SectionWriter& out) const {
    if (vardct_) vardct_->PutPassGroup(pass, group, out);
    const Channels parts = PartsIn(group, sizes_.xsize_groups, sizes_.group_dim, [&](int shift) {
      return shift < 3 && PassOfShift(frame_.header.passes, shift) == pass;
    });
    modular_.PutImage(1 + 3 * sizes_.num_lf_groups + 17 + pass * sizes_.num_groups + group, parts,
                      out);
  }

  const FrameRecipe& frame_;
  const FrameSizes sizes_;
  const ModularImage image_;
  size_t first_grouped_channel_;
  ModularStreamWriter modular_;
  std::optional<VarDctWriter> vardct_;
};

// Returns the section ids in the order of the stream.
std::vector<size_t> PutToc(const std::vector<SectionWriter>& sections, uint64_t shuffle,
                           SectionWriter& out) {
  const size_t count = sections.size();
  const std::vector<uint32_t> position_of_id =
      RandomPermutation(count, shuffle == 0 ? count : 0, shuffle);
  out.Put(1, shuffle != 0);
  if (shuffle != 0)
    Check(WritePermutation(position_of_id, 0, out.bits, StatsLayer::kHeaders, nullptr));
  out.bits.ZeroPadToByte();

  std::vector<size_t> ids(count);
  for (size_t id = 0; id < count; ++id) ids[position_of_id[id]] = id;
  for (const size_t id : ids) {
    out.PutU32({Bits(10), BitsOffset(14, 1024), BitsOffset(22, 17408), BitsOffset(30, 4211712)},
               static_cast<uint32_t>(sections[id].bits.Bytes().size()));
  }
  return ids;
}

// Pads to a whole byte.
void Append(const SectionWriter& from, std::vector<uint8_t>& to) {
  to.insert(to.end(), from.bits.Bytes().begin(), from.bits.Bytes().end());
}

}  // namespace

StreamBuilder::StreamBuilder(uint32_t xsize, uint32_t ysize) {
  Check(headers.size.Set(xsize, ysize));
  headers.metadata.xyb_encoded = false;
}

FrameRecipe StreamBuilder::VarDctFrame() const {
  FrameRecipe frame(&headers);
  FrameHeader& header = frame.header;
  header.color_transform =
      headers.metadata.xyb_encoded ? ColorTransform::kXyb : ColorTransform::kNone;
  header.restoration_filter.gabor = false;
  header.restoration_filter.epf_iterations = 0;
  header.extra_channel_blending.resize(header.NumExtraChannels());
  header.extra_channel_upsampling.clear();
  for (const ExtraChannelInfo& channel : headers.metadata.extra_channels) {
    header.extra_channel_upsampling.push_back(1u << channel.dim_shift);
  }
  return frame;
}

FrameRecipe StreamBuilder::ModularFrame() const {
  FrameRecipe frame = VarDctFrame();
  frame.header.encoding = FrameEncoding::kModular;
  return frame;
}

void StreamBuilder::WriteImageHeaders() {
  SectionWriter out;
  headers.metadata.color_encoding.want_icc = !icc.empty();
  headers.transform_data.xyb_encoded = headers.metadata.xyb_encoded;
  Check(WriteCodestreamHeaders(headers, out.bits, nullptr));
  if (!icc.empty()) Check(WriteIccStream(icc, out.bits, StatsLayer::kHeaders, nullptr));
  Append(out, bytes_);
}

FrameExtent StreamBuilder::AddFrame(FrameRecipe frame) {
  if (bytes_.empty()) WriteImageHeaders();
  frame.header.SetFlag(FrameFlag::kPatches, !frame.patches.empty());
  frame.header.SetFlag(FrameFlag::kSplines, !frame.splines.empty());
  frame.header.SetFlag(FrameFlag::kNoise, frame.noise.has_value());
  // This also gives the fields that are not coded the values that a reader assumes.
  SectionWriter front;
  front.PutBundle(frame.header);
  const std::vector<SectionWriter> sections = FrameWriter(frame).WriteSections();
  const std::vector<size_t> ids = PutToc(sections, frame.toc_shuffle, front);

  FrameExtent extent = {bytes_.size(), 0, std::vector<FrameExtent::Section>(sections.size())};
  Append(front, bytes_);
  for (const size_t id : ids) {
    extent.sections[id].begin = bytes_.size();
    Append(sections[id], bytes_);
    extent.sections[id].end = bytes_.size();
  }
  extent.end = bytes_.size();
  return extent;
}

}  // namespace vorn::test
