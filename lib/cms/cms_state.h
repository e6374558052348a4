// One conversion of the default CMS: an optional curve to linear light, the transform between two
// profiles unless they are equal by then, and an optional curve from linear light.

#pragma once

#include <vorn/cms_interface.h>

#include <cstddef>
#include <optional>

#include "cms/profile_transform.h"
#include "cms/signal_curve.h"
#include "cms/thread_buffers.h"
#include "vorn/base/status.h"
#include "vorn/headers/color_encoding.h"

namespace vorn {

class DefaultCmsState {
 public:
  // `cms` describes the two profiles. Keeps no reference to any argument.
  Status Init(const VornCmsInterface& cms, size_t num_threads, size_t pixels_per_thread,
              const VornColorProfile& input, const VornColorProfile& output,
              float intensity_target);

  float* SourceBuffer(size_t thread) const { return source_buffers_.Get(thread); }
  float* DestinationBuffer(size_t thread) const { return destination_buffers_.Get(thread); }

  Status Transform(size_t thread, const float* input, float* output, size_t num_pixels) const;

 private:
  Status PlanSteps(ColorEncoding source, ColorEncoding destination, float intensity_target);

  std::optional<SignalCurve> source_curve_;
  std::optional<ProfileTransform> transform_;
  std::optional<SignalCurve> destination_curve_;

  size_t num_threads_ = 0;
  size_t pixels_per_thread_ = 0;
  size_t source_channels_ = 0;
  ThreadBuffers source_buffers_;
  ThreadBuffers destination_buffers_;
};

}  // namespace vorn
