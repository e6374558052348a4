/*
 * The two public factories each choose one stage from the encoding of the pixels. A pure power is
 * settled first, and a switch then takes the named curves; both go through the same cases, so an
 * encoding known to one is known to the other. Most curves treat the channels alike through
 * MakeCurveStage, whereas HLG adds an OOTF that needs all three at once. Only PQ and HLG depend on
 * the scale of linear light, which they take from the intensity targets.
 */
#include "vorn/render/stages/transfer.h"

#include <optional>

#include "vorn/headers/tone_mapping.h"
#include "vorn/headers/transfer_curves.h"
#include "vorn/render/stages/color_stage.h"

namespace vorn {
namespace {

constexpr float kDciGamma = 1 / 2.6f;

// Linear pixels still get a stage, since null would say that the transfer function is unknown.
class StageIdentity final : public ColorStage {
 public:
  explicit StageIdentity(const char* name) : name_(name) {}

  const char* Name() const override { return name_; }
  Status RenderRow(StageRows, const RowSegment&) override { return Status::Ok(); }

 private:
  const char* name_;
};

// The curve of nearly every output, given rows of its own: it can take more lanes at a time.
class StageLinearToSrgb final : public ColorStage {
 public:
  const char* Name() const override { return "FromLinear"; }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    for (size_t c = 0; c < kNumColorChannels; ++c) LinearToSrgbRow(segment.xsize, rows[c].In());
    return Status::Ok();
  }
};

// Applies the same curve to each channel.
template <typename Curve>
std::unique_ptr<RenderStage> MakeCurveStage(const char* name, Curve curve) {
  return MakePixelStage(name, [curve](Float4& r, Float4& g, Float4& b) VORN_INLINE_LAMBDA {
    r = curve(r);
    g = curve(g);
    b = curve(b);
  });
}

// The curve is a template argument, so its target is fixed at compile time inside the per-pixel
// lambda.
template <Float4 (*kCurve)(Float4)>
std::unique_ptr<RenderStage> MakeCurveStage(const char* name) {
  return MakeCurveStage(name, [](Float4 v) VORN_INLINE_LAMBDA { return kCurve(v); });
}

template <Float4 (*kCurve)(Float4, float)>
std::unique_ptr<RenderStage> MakeCurveStage(const char* name, float parameter) {
  return MakeCurveStage(name, [=](Float4 v) VORN_INLINE_LAMBDA { return kCurve(v, parameter); });
}

// The exponent from linear light, if the curve is a pure power.
std::optional<float> EncodingGamma(const ColorEncoding& encoding) {
  if (encoding.have_gamma) return static_cast<float>(encoding.Gamma());
  // This is why neither switch below has a case for kDci.
  if (encoding.HasTransfer(TransferFunction::kDci)) return kDciGamma;
  return std::nullopt;
}

std::unique_ptr<RenderStage> MakeStageToHlg(const char* name, const OutputColorInfo& color) {
  const HlgOotf ootf = HlgOotf::DisplayToScene(color.desired_intensity_target, color.luminances);
  return MakePixelStage(name, [ootf](Float4& r, Float4& g, Float4& b) {
    // The OOTF works on linear light and takes r, g and b together, so it must run before the
    // channels are encoded one by one.
    ootf.Apply(r, g, b);
    for (Float4* channel : {&r, &g, &b}) *channel = LinearToHlg(*channel);
  });
}

std::unique_ptr<RenderStage> MakeStageFromHlg(const char* name, const OutputColorInfo& color) {
  // Light decoded from the image is on the image's own scale, whereas MakeStageToHlg starts from
  // the scale of the display, to which tone mapping has brought the pixels.
  const HlgOotf ootf = HlgOotf::SceneToDisplay(color.own_intensity_target, color.luminances);
  return MakePixelStage(name, [ootf](Float4& r, Float4& g, Float4& b) {
    for (Float4* channel : {&r, &g, &b}) *channel = HlgToLinear(*channel);
    ootf.Apply(r, g, b);
  });
}

}  // namespace

std::unique_ptr<RenderStage> MakeStageFromLinear(const OutputColorInfo& color) {
  constexpr const char* kName = "FromLinear";
  const ColorEncoding& encoding = color.PixelEncoding();
  if (!encoding.has_fields) return nullptr;
  if (const std::optional<float> gamma = EncodingGamma(encoding)) {
    return MakeCurveStage<ApplyGamma>(kName, *gamma);
  }
  switch (encoding.transfer_function) {
    case TransferFunction::kLinear:
      return std::make_unique<StageIdentity>(kName);
    case TransferFunction::kSrgb:
      return std::make_unique<StageLinearToSrgb>();
    case TransferFunction::kPq:
      // The factor turns light relative to the image's peak into a fraction of PQ's peak: for an
      // image of 1000 nits and a PQ peak of 10000 it is 0.1. MakeStageToLinear passes the
      // reciprocal, here 10.
      return MakeCurveStage<LinearToPq>(kName, color.own_intensity_target * (1 / kPqPeakNits));
    case TransferFunction::kHlg:
      return MakeStageToHlg(kName, color);
    case TransferFunction::kBt709:
      return MakeCurveStage<LinearToBt709>(kName);
    default:
      return nullptr;
  }
}

std::unique_ptr<RenderStage> MakeStageToLinear(const OutputColorInfo& color) {
  constexpr const char* kName = "ToLinear";
  const ColorEncoding& encoding = color.PixelEncoding();
  if (!encoding.has_fields) return nullptr;
  if (const std::optional<float> gamma = EncodingGamma(encoding)) {
    return MakeCurveStage<ApplyGamma>(kName, 1 / *gamma);
  }
  switch (encoding.transfer_function) {
    case TransferFunction::kLinear:
      return std::make_unique<StageIdentity>(kName);
    case TransferFunction::kSrgb:
      return MakeCurveStage<SrgbToLinear>(kName);
    case TransferFunction::kPq:
      return MakeCurveStage<PqToLinear>(kName, kPqPeakNits / color.own_intensity_target);
    case TransferFunction::kHlg:
      return MakeStageFromHlg(kName, color);
    case TransferFunction::kBt709:
      return MakeCurveStage<Bt709ToLinear>(kName);
    default:
      return nullptr;
  }
}

}  // namespace vorn
