#include "cms/cms_state.h"

#include <algorithm>
#include <utility>

#include "cms/parsed_profile.h"

namespace vorn {
namespace {

ValueOrStatus<ColorEncoding> Describe(const VornColorProfile& profile,
                                      const VornCmsInterface& cms) {
  ColorEncoding encoding = SrgbColorEncoding();
  VORN_TRY(encoding.DescribeIcc(IccBytes::Borrow({profile.icc_data, profile.icc_size}), cms));
  return encoding;
}

// sRGB is worth taking out of its profile only when that leaves no transform to run.
bool WantsSignalCurve(const ColorEncoding& side, const ColorEncoding& other) {
  return side.HasTransfer(TransferFunction::kPq) || side.HasTransfer(TransferFunction::kHlg) ||
         (side.HasTransfer(TransferFunction::kSrgb) &&
          other.HasTransfer(TransferFunction::kLinear) && side.IsSameColorSpace(other));
}

// Replaces `side` by its linear twin, and returns the curve between the two. Where no twin can be
// made the profile has to do as it is, which is a failure only if the HLG system gamma is lost.
ValueOrStatus<std::optional<SignalCurve>> SplitOffCurve(ColorEncoding& side, float intensity_target,
                                                        bool hlg_to_display) {
  VORN_TRY_ASSIGN(const SignalCurve curve,
                  SignalCurve::Create(side, intensity_target, hlg_to_display));
  ValueOrStatus<ColorEncoding> twin = side.LinearTwin();
  if (!twin.ok()) {
    VORN_REQUIRE(!hlg_to_display);
    return std::nullopt;
  }
  side = std::move(twin).value();
  return curve;
}

}  // namespace

Status DefaultCmsState::Init(const VornCmsInterface& cms, size_t num_threads,
                             size_t pixels_per_thread, const VornColorProfile& input,
                             const VornColorProfile& output, float intensity_target) {
  VORN_TRY_ASSIGN(ColorEncoding source, Describe(input, cms));
  VORN_TRY_ASSIGN(ColorEncoding destination, Describe(output, cms));
  VORN_REQUIRE(!destination.cmyk);
  num_threads_ = num_threads;
  pixels_per_thread_ = pixels_per_thread;
  source_channels_ = source.NumChannels();
  VORN_TRY(source_buffers_.Allocate(num_threads, pixels_per_thread, source.cmyk ? 4 : 3));
  VORN_TRY(destination_buffers_.Allocate(num_threads, pixels_per_thread, 3));
  return PlanSteps(std::move(source), std::move(destination), intensity_target);
}

Status DefaultCmsState::PlanSteps(ColorEncoding source, ColorEncoding destination,
                                  float intensity_target) {
  if (source.IsSameEncoding(destination)) return Status::Ok();

  // HLG holds scene light, and everything else display light.
  const bool hlg_to_display =
      source.HasTransfer(TransferFunction::kHlg) != destination.HasTransfer(TransferFunction::kHlg);
  if (WantsSignalCurve(source, destination)) {
    VORN_TRY_ASSIGN(source_curve_, SplitOffCurve(source, intensity_target, hlg_to_display));
  }
  if (WantsSignalCurve(destination, source)) {
    VORN_TRY_ASSIGN(destination_curve_,
                    SplitOffCurve(destination, intensity_target, hlg_to_display));
  }
  if (source.IsSameEncoding(destination)) return Status::Ok();

  VORN_TRY_ASSIGN(const ParsedProfile from, ParsedProfile::Open(source.icc.span()));
  VORN_TRY_ASSIGN(const ParsedProfile to, ParsedProfile::Open(destination.icc.span()));
  // The description may come from an application's function, and the buffers were sized by it.
  VORN_REQUIRE(from.NumChannels() == source.NumChannels());
  VORN_REQUIRE(to.NumChannels() == destination.NumChannels());
  VORN_TRY_ASSIGN(transform_, ProfileTransform::Create(from, to));
  return Status::Ok();
}

Status DefaultCmsState::Transform(size_t thread, const float* input, float* output,
                                  size_t num_pixels) const {
  VORN_REQUIRE(thread < num_threads_ && num_pixels <= pixels_per_thread_);
  if (source_curve_) {
    float* linear = transform_ ? SourceBuffer(thread) : output;
    source_curve_->ToLinear(input, linear, num_pixels);
    input = linear;
  }
  if (transform_) {
    transform_->Run(input, output, num_pixels);
  } else if (input != output) {
    std::copy_n(input, num_pixels * source_channels_, output);
  }
  if (destination_curve_) destination_curve_->FromLinear(output, num_pixels);
  return Status::Ok();
}

}  // namespace vorn
