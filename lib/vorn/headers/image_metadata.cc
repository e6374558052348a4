/*
 * Lists the fields of the image-wide headers in stream order, each with its coding and its
 * default, so that one AcceptVisitor serves both reading and writing. ImageMetadata is the root
 * and visits the other bundles as nested ones. Range checks follow the visit of a field, so they
 * bind what is read as well as what is written. Moving, adding or dropping a visit changes the
 * format.
 */
#include "vorn/headers/image_metadata.h"

namespace vorn {
namespace {

// The coding of dim_shift reaches 8, but anything above 3, an eighth of the resolution, is
// refused.
constexpr uint32_t kMaxDimShift = 3;

// A field whose value, at least 1, is coded less one.
Status VisitBitsPlusOne(FieldVisitor& visitor, size_t count, uint32_t default_value,
                        uint32_t* value) {
  // An exponent_bits of 8 travels as 7. A value of 0, which integer samples leave behind, wraps to
  // 2^32 - 1 here, and a reader then replaces it.
  uint32_t coded = *value - 1;
  VORN_TRY(visitor.VisitBits(count, default_value - 1, &coded));
  *value = coded + 1;
  return Status::Ok();
}

}  // namespace

Status AnimationHeader::AcceptVisitor(FieldVisitor& visitor) {
  // Every choice for the two rates is at least 1, so a reader never gets a zero denominator. 30000
  // / 1001, about 29.97 ticks per second, needs both fields.
  VORN_TRY(visitor.VisitU32({Val(100), Val(1000), BitsOffset(10, 1), BitsOffset(30, 1)}, 1,
                            &tps_numerator));
  VORN_TRY(visitor.VisitU32({Val(1), Val(1001), BitsOffset(8, 1), BitsOffset(10, 1)}, 1,
                            &tps_denominator));
  VORN_TRY(visitor.VisitU32({Val(0), Bits(3), Bits(16), Bits(32)}, 0, &num_loops));
  return visitor.VisitBool(false, &have_timecodes);
}

Status BitDepth::AcceptVisitor(FieldVisitor& visitor) {
  VORN_TRY(visitor.VisitBool(false, &floating_point));
  if (!floating_point) {
    VORN_TRY(visitor.VisitU32({Val(8), Val(10), Val(12), BitsOffset(6, 1)}, 8, &bits_per_sample));
    // The exponent is not coded for integers, so it has to be cleared by hand. Equality compares
    // it and ignores floating_point, which works because a valid float has at least 2 exponent
    // bits.
    exponent_bits = 0;
    // The last choice above can give up to 64 bits.
    VORN_REQUIRE(bits_per_sample <= 31);
    return Status::Ok();
  }
  VORN_TRY(visitor.VisitU32({Val(32), Val(16), Val(24), BitsOffset(6, 1)}, 32, &bits_per_sample));
  VORN_TRY(VisitBitsPlusOne(visitor, 4, 8, &exponent_bits));
  // One bit is the sign: 16 bits with 5 of exponent leave 10, and 32 with 8 leave 23. Signed
  // arithmetic keeps a bad pair such as 1 and 16 at -16 instead of a huge number that wrapped.
  const int64_t mantissa_bits = int64_t{bits_per_sample} - exponent_bits - 1;
  VORN_REQUIRE(exponent_bits >= 2 && exponent_bits <= 8);
  VORN_REQUIRE(mantissa_bits >= 2 && mantissa_bits <= 23);
  return Status::Ok();
}

bool IsValid(ExtraChannelType value) {
  // Refuses the gap from 7 to 14 and everything above 16.
  return value <= ExtraChannelType::kThermal || value == ExtraChannelType::kUnknown ||
         value == ExtraChannelType::kOptional;
}

Status ExtraChannelInfo::AcceptVisitor(FieldVisitor& visitor) {
  if (visitor.VisitAllDefaultFlag(*this, &all_default)) return Status::Ok();
  VORN_TRY(visitor.VisitEnum(ExtraChannelType::kAlpha, &type));
  VORN_TRY(visitor.VisitNested(bit_depth));
  VORN_TRY(visitor.VisitU32({Val(0), Val(3), Val(4), BitsOffset(3, 1)}, 0, &dim_shift));
  VORN_REQUIRE(dim_shift <= kMaxDimShift);
  VORN_TRY(VisitNameField(visitor, &name));
  if (visitor.When(type == ExtraChannelType::kAlpha)) {
    VORN_TRY(visitor.VisitBool(false, &alpha_associated));
  }
  if (visitor.When(type == ExtraChannelType::kSpotColor)) {
    for (float& component : spot_color) VORN_TRY(visitor.VisitF16(0, &component));
  }
  if (visitor.When(type == ExtraChannelType::kCfa)) {
    // The four choices cover 1, 0 to 3, 3 to 18 and 19 to 274.
    VORN_TRY(
        visitor.VisitU32({Val(1), Bits(2), BitsOffset(4, 3), BitsOffset(8, 19)}, 1, &cfa_channel));
  }
  // Unlike an optional channel, one of unknown kind cannot be ignored.
  VORN_REQUIRE(type != ExtraChannelType::kUnknown);
  return Status::Ok();
}

Status ToneMappingHeader::AcceptVisitor(FieldVisitor& visitor) {
  if (visitor.VisitAllDefaultFlag(*this, &all_default)) return Status::Ok();
  VORN_TRY(visitor.VisitF16(kDefaultIntensityTarget, &intensity_target));
  // Less than the smallest half float would be written as 0, which no reader accepts.
  VORN_REQUIRE(intensity_target >= kMinPositiveF16);
  VORN_TRY(visitor.VisitF16(0, &min_nits));
  VORN_REQUIRE(min_nits >= 0 && min_nits <= intensity_target);
  VORN_TRY(visitor.VisitBool(false, &relative_to_max_display));
  VORN_TRY(visitor.VisitF16(0, &linear_below));
  // As a fraction of the peak the value ends at 1; in nits it has no upper limit here.
  VORN_REQUIRE(linear_below >= 0 && (!relative_to_max_display || linear_below <= 1));
  return Status::Ok();
}

Status ImageMetadata::AcceptVisitor(FieldVisitor& visitor) {
  if (visitor.VisitAllDefaultFlag(*this, &all_default)) return Status::Ok();
  // For a writer this works out whether the optional group is needed; a reader overwrites it with
  // the coded flag. The flag also governs tone_mapping, which comes only after the colour
  // encoding, so a tone mapping that is not default must set it even if all else is.
  bool extra_fields = orientation != 1 || have_intrinsic_size || have_preview || have_animation ||
                      !AllFieldsDefault(tone_mapping);
  VORN_TRY(visitor.VisitBool(false, &extra_fields));
  VORN_TRY(VisitExtraFields(visitor, extra_fields));
  VORN_TRY(visitor.VisitNested(bit_depth));
  VORN_TRY(visitor.VisitBool(true, &modular_16_bit_buffers_suffice));
  VORN_TRY(VisitExtraChannels(visitor));
  VORN_TRY(visitor.VisitBool(true, &xyb_encoded));
  VORN_TRY(visitor.VisitNested(color_encoding));
  if (visitor.When(extra_fields)) VORN_TRY(visitor.VisitNested(tone_mapping));
  if (visitor.IsReader() && basic_info_only) return Status::Ok();
  VORN_TRY(visitor.OpenExtensions(&extensions));
  return visitor.CloseExtensions();
}

Status ImageMetadata::VisitExtraFields(FieldVisitor& visitor, bool present) {
  // An absent group means these values, and assigning them keeps a reused object from holding on
  // to old ones.
  if (visitor.SkipUnless(present)) {
    orientation = 1;
    have_intrinsic_size = have_preview = have_animation = false;
    return Status::Ok();
  }
  VORN_TRY(VisitBitsPlusOne(visitor, 3, 1, &orientation));
  VORN_TRY(visitor.VisitBool(false, &have_intrinsic_size));
  if (visitor.When(have_intrinsic_size)) VORN_TRY(visitor.VisitNested(intrinsic_size));
  VORN_TRY(visitor.VisitBool(false, &have_preview));
  if (visitor.When(have_preview)) VORN_TRY(visitor.VisitNested(preview));
  VORN_TRY(visitor.VisitBool(false, &have_animation));
  if (visitor.When(have_animation)) VORN_TRY(visitor.VisitNested(animation));
  return Status::Ok();
}

Status ImageMetadata::VisitExtraChannels(FieldVisitor& visitor) {
  uint32_t count = static_cast<uint32_t>(extra_channels.size());
  VORN_TRY(visitor.VisitU32({Val(0), Val(1), BitsOffset(4, 2), BitsOffset(12, 1)}, 0, &count));
  // A reader gets its entries here, before each is visited; for a writer the count is the present
  // size and nothing changes.
  extra_channels.resize(count);
  for (ExtraChannelInfo& channel : extra_channels) VORN_TRY(visitor.VisitNested(channel));
  return Status::Ok();
}

// Looks at color_encoding, so that must be set first, and overwrites any target chosen before.
void ImageMetadata::SetDefaultIntensityTarget() {
  if (color_encoding.HasTransfer(TransferFunction::kPq)) {
    tone_mapping.intensity_target = 10000;
  } else if (color_encoding.HasTransfer(TransferFunction::kHlg)) {
    tone_mapping.intensity_target = 1000;
  } else {
    tone_mapping.intensity_target = kDefaultIntensityTarget;
  }
}

// The index also serves for the planes of ImageWithMetadata, which are in the same order. Later
// channels of the same type are not found.
std::optional<size_t> ImageMetadata::FindExtraChannel(ExtraChannelType type) const {
  for (size_t i = 0; i < extra_channels.size(); ++i) {
    if (extra_channels[i].type == type) return i;
  }
  return std::nullopt;
}

}  // namespace vorn
