// The perceptual metric for whole images in any colour encoding.

#pragma once

#include <vorn/cms_interface.h>

#include <optional>

#include "vorn/analysis/perceptual_metric.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"
#include "vorn/headers/image_with_metadata.h"

namespace vorn {

// For one thread at a time. Smaller scores are better.
class PerceptualComparator {
 public:
  PerceptualComparator(const PerceptualMetricParams& params, const VornCmsInterface& cms)
      : params_(params), cms_(cms) {}

  // Neither keeps the image. On failure the earlier reference stays.
  Status SetReferenceImage(const ImageWithMetadata& image);
  Status SetLinearReference(const FloatImage& linear_srgb);

  // `diffmap` is replaced by a new plane; it and `score` may be null. Fails without a reference,
  // and for another size. A candidate whose intensity target differs from that of a reference given
  // to SetReferenceImage is scaled to the same nits.
  Status CompareImage(const ImageWithMetadata& candidate, FloatPlane* diffmap, float* score);

  // Scores below the first count as good, and those above the second as bad.
  static float GoodScoreThreshold() { return static_cast<float>(InvertScoreCurve(1.5)); }
  static float BadScoreThreshold() { return static_cast<float>(InvertScoreCurve(0.5)); }

 private:
  ValueOrStatus<const FloatImage*> ToLinearSrgb(const ImageWithMetadata& image,
                                                ImageWithMetadata* storage) const;

  PerceptualMetricParams params_;
  VornCmsInterface cms_;
  std::optional<MetricReference> reference_;
  std::optional<float> reference_intensity_target_;
};

}  // namespace vorn
