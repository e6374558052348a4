/*
 * Scores a candidate image against a stored reference after bringing both into linear sRGB. The
 * reference is prepared once and then serves repeated calls of CompareImage, which fails until one
 * has been set. Each call converts the candidate, matches its brightness to the reference where
 * the intensity targets differ, and lets the metric fill a map whose maximum is the score.
 */
#include "vorn/analysis/perceptual_comparator.h"

#include <utility>

#include "vorn/base/simd.h"

namespace vorn {
namespace {

ValueOrStatus<FloatImage> Scaled(const FloatImage& image, float factor) {
  const size_t xsize = image.xsize();
  VORN_TRY_ASSIGN(FloatImage scaled, FloatImage::Create(image.memory(), xsize, image.ysize()));
  for (size_t c = 0; c < 3; ++c) {
    for (size_t y = 0; y < image.ysize(); ++y) {
      const float* const in = image.Row(c, y);
      float* const out = scaled.Row(c, y);
      // Works on whole vectors, so the last one can reach past the width: 10 samples take three
      // vectors of 4, and the rows need room for 12.
      for (size_t x = 0; x < xsize; x += kLanes) Store(Load(in + x) * factor, out + x);
    }
  }
  return scaled;
}

}  // namespace

// The result may point into `image` or `storage`, so both must outlive its use.
ValueOrStatus<const FloatImage*> PerceptualComparator::ToLinearSrgb(
    const ImageWithMetadata& image, ImageWithMetadata* storage) const {
  const ColorEncoding& linear = LinearSrgbColorEncoding(image.color_encoding.IsGray());
  VORN_TRY_ASSIGN(const ImageWithMetadata* converted,
                  ConvertImageToColorEncoding(image, linear, cms_, RunnerHandle(), storage));
  return &converted->color;
}

Status PerceptualComparator::SetReferenceImage(const ImageWithMetadata& image) {
  ImageWithMetadata storage(image.memory_manager, image.metadata);
  VORN_TRY_ASSIGN(const FloatImage* linear, ToLinearSrgb(image, &storage));
  VORN_TRY(SetLinearReference(*linear));
  // Set last, so that a failure above leaves the earlier target in place beside the earlier
  // reference.
  reference_intensity_target_ = image.metadata->IntensityTarget();
  return Status::Ok();
}

Status PerceptualComparator::SetLinearReference(const FloatImage& linear_srgb) {
  VORN_TRY_ASSIGN(reference_, BuildMetricReference(linear_srgb, params_));
  return Status::Ok();
}

Status PerceptualComparator::CompareImage(const ImageWithMetadata& candidate, FloatPlane* diffmap,
                                          float* score) {
  VORN_REQUIRE(reference_.has_value() && SameSize(*reference_, candidate));
  ImageWithMetadata storage(candidate.memory_manager, candidate.metadata);
  VORN_TRY_ASSIGN(const FloatImage* linear, ToLinearSrgb(candidate, &storage));

  const float intensity_target = candidate.metadata->IntensityTarget();
  if (reference_intensity_target_ && intensity_target != *reference_intensity_target_) {
    // A target of 500 against 250 doubles the samples. `linear` may already point to
    // storage.color, which works because Scaled fills a new image before the assignment.
    VORN_TRY_ASSIGN(storage.color,
                    Scaled(*linear, intensity_target / *reference_intensity_target_));
    linear = &storage.color;
  }

  VORN_TRY_ASSIGN(FloatPlane map, FloatPlane::Create(candidate.memory_manager, candidate.xsize(),
                                                     candidate.ysize()));
  VORN_TRY(reference_->ComputeDiffmap(*linear, &map));
  // The maximum must be read before the map is moved out.
  if (score != nullptr) *score = PlaneMaximum(map);
  if (diffmap != nullptr) *diffmap = std::move(map);
  return Status::Ok();
}

}  // namespace vorn
