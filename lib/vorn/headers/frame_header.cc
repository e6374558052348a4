/*
 * Lists the fields of a frame header in stream order and works out the values that the stream
 * leaves implied. The steps of AcceptVisitor depend on their order: frame type, encoding and flags
 * decide which later fields exist, the crop decides how blending is coded, and timing decides
 * whether the frame can be saved. Queries such as IsPartial and CanBeReferenced are used during
 * the walk, so the fields they test must have been visited by then. Where a field is absent,
 * several steps store a fixed value in its place.
 */
#include "vorn/headers/frame_header.h"

#include <algorithm>

#include "vorn/headers/frame_sizes.h"

namespace vorn {
namespace {

constexpr U32Coding kTwoBitValue(Val(0), Val(1), Val(2), Val(3));
constexpr U32Coding kUpsamplingFactor(Val(1), Val(2), Val(4), Val(8));
// The ranges join without gaps: 0 to 255, 256 to 2303, 2304 to 18687, and 18688 upward. Origins go
// through the same coding in zig-zag form, so an x0 of -3 is sent as 5.
constexpr U32Coding kCropValue(Bits(8), BitsOffset(11, 256), BitsOffset(14, 2304),
                               BitsOffset(30, 18688));

constexpr uint32_t kMaxUpsampling = 8;
constexpr uint32_t kDefaultGroupSizeShift = 1;
// The matrix scale that stands for a factor of 1.
constexpr uint32_t kNeutralQmScale = 2;

bool Replaces(const BlendingInfo& blending) { return blending.mode == BlendMode::kReplace; }

}  // namespace

Status BlendingInfo::AcceptVisitor(FieldVisitor& visitor) {
  VORN_TRY(
      visitor.VisitU32As({Val(0), Val(1), Val(2), BitsOffset(2, 3)}, BlendMode::kReplace, &mode));
  // VisitU32As leaves the range to its caller, and the last choice reaches 6.
  VORN_REQUIRE(mode <= BlendMode::kMultiply);
  const bool uses_alpha =
      num_extra_channels > 0 && (mode == BlendMode::kBlend || mode == BlendMode::kAlphaWeightedAdd);
  if (visitor.When(uses_alpha)) {
    VORN_TRY(visitor.VisitU32({Val(0), Val(1), Val(2), BitsOffset(3, 3)}, 0, &alpha_channel));
    // Defaulting gets here even without alpha, when there may be no extra channels and index 0
    // would fail the comparison.
    VORN_REQUIRE(!uses_alpha || alpha_channel < num_extra_channels);
  }
  if (visitor.When(uses_alpha || mode == BlendMode::kMultiply)) {
    VORN_TRY(visitor.VisitBool(false, &clamp));
  }
  // A full frame that simply replaces what was there needs no background, so no source is coded
  // for it.
  if (visitor.When(mode != BlendMode::kReplace || is_partial_frame)) {
    VORN_TRY(visitor.VisitU32(kTwoBitValue, 0, &source));
  }
  return Status::Ok();
}

Status AnimationFrameInfo::AcceptVisitor(FieldVisitor& visitor) {
  if (visitor.When(have_animation)) {
    VORN_TRY(visitor.VisitU32({Val(0), Val(1), Bits(8), Bits(32)}, 0, &duration));
  }
  // CanBeReferenced tests the duration, so a value left from earlier use must not survive in an
  // image without animation.
  if (!have_animation) duration = 0;
  if (visitor.When(have_animation && have_timecodes)) VORN_TRY(visitor.VisitBits(32, 0, &timecode));
  return Status::Ok();
}

Status FrameHeader::AcceptVisitor(FieldVisitor& visitor) {
  if (visitor.VisitAllDefaultFlag(*this, &all_default)) return Status::Ok();
  VORN_TRY(VisitTypeAndFlags(visitor));
  VORN_TRY(VisitColorTransform(visitor));
  VORN_TRY(VisitUpsampling(visitor));
  VORN_TRY(VisitCodingParameters(visitor));
  VORN_TRY(VisitCrop(visitor));
  VORN_TRY(VisitBlending(visitor));
  VORN_TRY(VisitTiming(visitor));
  VORN_TRY(VisitSaving(visitor));
  VORN_TRY(VisitNameField(visitor, &name));
  // Must follow VisitTypeAndFlags, which settles the encoding, and precede the visit of the
  // filter.
  restoration_filter.is_modular = IsModular();
  VORN_TRY(visitor.VisitNested(restoration_filter));
  VORN_TRY(visitor.OpenExtensions(&extensions));
  return visitor.CloseExtensions();
}

Status FrameHeader::VisitTypeAndFlags(FieldVisitor& visitor) {
  VORN_TRY(visitor.VisitU32As(kTwoBitValue, FrameType::kRegular, &frame_type));
  if (visitor.IsReader() && is_preview) VORN_REQUIRE(frame_type == FrameType::kRegular);
  bool modular = IsModular();
  VORN_TRY(visitor.VisitBool(false, &modular));
  encoding = modular ? FrameEncoding::kModular : FrameEncoding::kVarDct;
  return visitor.VisitU64(0, &flags);
}

Status FrameHeader::VisitColorTransform(FieldVisitor& visitor) {
  // For an XYB image the transform is implied and takes no bit. Otherwise one bit tells YCbCr from
  // none, so a kXyb left in the field turns into kNone. A header without image headers is treated
  // as XYB.
  if (headers == nullptr || headers->metadata.xyb_encoded) {
    color_transform = ColorTransform::kXyb;
  } else {
    bool ycbcr = color_transform == ColorTransform::kYCbCr;
    VORN_TRY(visitor.VisitBool(false, &ycbcr));
    color_transform = ycbcr ? ColorTransform::kYCbCr : ColorTransform::kNone;
  }
  if (visitor.When(color_transform == ColorTransform::kYCbCr && !HasFlag(FrameFlag::kUseLfFrame))) {
    VORN_TRY(visitor.VisitNested(chroma_subsampling));
  }
  return Status::Ok();
}

Status FrameHeader::VisitUpsampling(FieldVisitor& visitor) {
  const bool coded = !HasFlag(FrameFlag::kUseLfFrame);
  if (coded) VORN_TRY(visitor.VisitU32(kUpsamplingFactor, 1, &upsampling));

  // Taken before the resize, which appends zeros that kUpsamplingFactor cannot code. Channels
  // beyond the given ones start from a factor of 1.
  const size_t num_given = extra_channel_upsampling.size();
  extra_channel_upsampling.resize(NumExtraChannels());
  for (size_t i = 0; i < extra_channel_upsampling.size(); ++i) {
    const uint32_t dim_shift = headers->metadata.extra_channels[i].dim_shift;
    // The stream holds the factor without the channel's own `dim_shift`. With a shift of 1, a
    // factor of 4 is coded as 2 and shifted back to 4 below.
    uint32_t factor = coded && i < num_given ? extra_channel_upsampling[i] >> dim_shift : 1;
    if (coded) VORN_TRY(visitor.VisitU32(kUpsamplingFactor, 1, &factor));
    factor <<= dim_shift;
    extra_channel_upsampling[i] = factor;
    // With a shift of 1, a coded 8 becomes 16 and is refused. An extra channel also may not be
    // upsampled less than the colour channels.
    VORN_REQUIRE(!coded || (factor >= upsampling && factor <= kMaxUpsampling));
  }
  return Status::Ok();
}

Status FrameHeader::VisitCodingParameters(FieldVisitor& visitor) {
  if (IsModular()) {
    VORN_TRY(visitor.VisitBits(2, kDefaultGroupSizeShift, &group_size_shift));
  } else {
    group_size_shift = kDefaultGroupSizeShift;
  }

  // Tested directly rather than through When, so that defaulting a frame without XYB also stores
  // the neutral scales, not the default of 3 for `x_qm_scale`.
  if (!IsModular() && color_transform == ColorTransform::kXyb) {
    VORN_TRY(visitor.VisitBits(3, 3, &x_qm_scale));
    VORN_TRY(visitor.VisitBits(3, kNeutralQmScale, &b_qm_scale));
  } else {
    x_qm_scale = b_qm_scale = kNeutralQmScale;
  }

  if (visitor.When(frame_type != FrameType::kReferenceOnly)) VORN_TRY(visitor.VisitNested(passes));

  if (frame_type == FrameType::kLf) {
    // SavedSlotMask relies on a level of 1 to 4 for these frames.
    VORN_TRY(visitor.VisitU32({Val(1), Val(2), Val(3), Val(4)}, 1, &lf_level));
  } else {
    lf_level = 0;
  }
  return Status::Ok();
}

Status FrameHeader::VisitCrop(FieldVisitor& visitor) {
  if (visitor.When(frame_type != FrameType::kLf)) {
    VORN_TRY(visitor.VisitBool(false, &custom_size_or_origin));
  }
  if (visitor.SkipUnless(HasCustomSize())) return Status::Ok();
  if (visitor.When(IsRegular())) {
    VORN_TRY(visitor.VisitS32(kCropValue, 0, &x0));
    VORN_TRY(visitor.VisitS32(kCropValue, 0, &y0));
  }
  VORN_TRY(visitor.VisitU32(kCropValue, 0, &xsize));
  VORN_TRY(visitor.VisitU32(kCropValue, 0, &ysize));
  // Defaulting also gets here for a frame without a custom size, whose zero sizes are valid.
  VORN_REQUIRE(!HasCustomSize() || (xsize != 0 && ysize != 0));
  return Status::Ok();
}

Status FrameHeader::VisitBlending(FieldVisitor& visitor) {
  // Done before the early return, so that the list matches the number of extra channels for every
  // frame type.
  extra_channel_blending.resize(NumExtraChannels());
  if (visitor.SkipUnless(IsRegular())) return Status::Ok();

  const auto visit = [&](BlendingInfo& info) {
    // A BlendingInfo cannot see its frame, so the two facts that its conditions need are copied in
    // before each visit. IsPartial gives the right answer only once VisitCrop has run.
    info.num_extra_channels = NumExtraChannels();
    info.is_partial_frame = IsPartial();
    return visitor.VisitNested(info);
  };
  VORN_TRY(visit(blending));
  for (BlendingInfo& info : extra_channel_blending) VORN_TRY(visit(info));
  // Waits until the extra channels have been visited, since RequiresBlending looks at their modes
  // as well.
  if (visitor.IsReader() && is_preview) VORN_REQUIRE(!RequiresBlending());
  return Status::Ok();
}

Status FrameHeader::VisitTiming(FieldVisitor& visitor) {
  // Both flags are derived again on each visit and are not coded themselves; they decide which
  // timing fields follow.
  animation.have_animation = IsRegular() && headers != nullptr && headers->metadata.have_animation;
  animation.have_timecodes = animation.have_animation && headers->metadata.animation.have_timecodes;
  VORN_TRY(visitor.VisitNested(animation));
  if (IsRegular()) return visitor.VisitBool(true, &is_last);
  // Frames of the other types cannot be the last one, so no bit is spent on them.
  is_last = false;
  return Status::Ok();
}

Status FrameHeader::VisitSaving(FieldVisitor& visitor) {
  // The last frame has no successor to refer to it, and LF frames get their slot from `lf_level`,
  // so neither codes a slot.
  if (visitor.When(frame_type != FrameType::kLf && !is_last)) {
    VORN_TRY(visitor.VisitU32(kTwoBitValue, 0, &save_as_reference));
  }

  if (frame_type == FrameType::kReferenceOnly) {
    VORN_TRY(visitor.VisitBool(true, &save_before_color_transform));
    // After the colour transform it can only serve as a background, for which it must be complete.
    if (!save_before_color_transform && HasCustomSize()) {
      VORN_REQUIRE(x0 == 0 && y0 == 0 && xsize >= NominalWidth() && ysize >= NominalHeight());
    }
  } else if (CanBeReferenced() && Replaces(blending) && !IsPartial()) {
    VORN_TRY(visitor.VisitBool(false, &save_before_color_transform));
  } else {
    // Not coded in the remaining cases: true for an LF frame, false for the rest.
    save_before_color_transform = frame_type == FrameType::kLf;
  }
  return Status::Ok();
}

uint32_t FrameHeader::NominalWidth() const {
  if (headers == nullptr) return 0;
  return is_preview ? headers->metadata.preview.XSize() : headers->XSize();
}

uint32_t FrameHeader::NominalHeight() const {
  if (headers == nullptr) return 0;
  return is_preview ? headers->metadata.preview.YSize() : headers->YSize();
}

bool FrameHeader::IsPartial() const {
  if (!IsRegular() || !custom_size_or_origin) return false;
  // The sums are made in 64 bits because x0 may be negative. With x0 = -10 and a nominal width of
  // 90, an xsize of 100 reaches 90 and covers the image, while 99 reaches 89 and makes the frame
  // partial.
  return x0 > 0 || y0 > 0 || int64_t{x0} + xsize < NominalWidth() ||
         int64_t{y0} + ysize < NominalHeight();
}

bool FrameHeader::RequiresBlending() const {
  if (!IsRegular()) return false;
  // Wider than IsPartial: a custom size or origin counts even when the frame covers the whole
  // image.
  return custom_size_or_origin || !Replaces(blending) ||
         !std::all_of(extra_channel_blending.begin(), extra_channel_blending.end(), Replaces);
}

bool FrameHeader::CanBeReferenced() const {
  // For a frame with a duration, slot 0 means that it is not saved. A frame of zero duration can
  // be saved in slot 0 too.
  return !is_last && frame_type != FrameType::kLf &&
         (animation.duration == 0 || save_as_reference != 0);
}

uint32_t FrameHeader::SavedSlotMask() const {
  // The LF levels take the bits above the reference slots, with level 1 at bit kNumReferenceSlots.
  if (frame_type == FrameType::kLf) return 1u << (kNumReferenceSlots + lf_level - 1);
  return CanBeReferenced() ? 1u << save_as_reference : 0;
}

Status ReadFrameHeader(BitReader& reader, FrameHeader& header) {
  // Reading leaves absent fields untouched, so a reused header would otherwise keep values from
  // the previous frame. `headers` and `is_preview` are not among the visited fields; the caller
  // sets them beforehand.
  SetNestedFieldDefaults(header);
  VORN_TRY(ReadFieldBundle(reader, header));
  // The number of groups follows from several fields together, so it can be limited only after the
  // whole header has been read.
  VORN_REQUIRE(ComputeFrameSizes(header).num_groups < FrameSizes::kTooManyGroups);
  return Status::Ok();
}

}  // namespace vorn
