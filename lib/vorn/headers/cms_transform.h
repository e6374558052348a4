// Colour conversion through a VornCmsInterface. The codec does no colour management of its own.

#pragma once

#include <vorn/cms_interface.h>

#include <array>
#include <cstddef>

#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/headers/color_encoding.h"
#include "vorn/headers/icc_bytes.h"

namespace vorn {

// One conversion between two encodings, for use by several threads.
class CmsTransform {
 public:
  explicit CmsTransform(const VornCmsInterface& cms) : cms_(cms) {}
  CmsTransform(const CmsTransform&) = delete;
  CmsTransform& operator=(const CmsTransform&) = delete;
  ~CmsTransform() { Release(); }

  // Replaces any earlier conversion. A CMYK destination is refused.
  Status Init(const ColorEncoding& source, const ColorEncoding& destination, float intensity_target,
              size_t pixels_per_thread, size_t num_threads);

  // Converts one row of planar samples; `in` and `out` may be the same rows. A grey source reads
  // in[0] only and a CMYK source also in[3], the black; a grey result goes to all three of `out`.
  Status ConvertRow(size_t thread, const std::array<const float*, 4>& in,
                    const std::array<float*, 3>& out, size_t xsize) const;

 private:
  void Release();

  VornCmsInterface cms_;
  void* state_ = nullptr;
  size_t source_channels_ = 0;
  size_t destination_channels_ = 0;
  size_t pixels_per_thread_ = 0;
  // The CMS may keep pointers into these.
  IccBytes source_icc_;
  IccBytes destination_icc_;
};

// Converts `rect` of `source` (with `black`, which may be null unless it is CMYK) into
// `destination`, which gets the rectangle's size and is allocated if it is smaller. It may be
// `source` itself. Fails when exactly one of the encodings is grey.
Status ConvertImageColorSpace(const ColorEncoding& source_encoding, float intensity_target,
                              const FloatImage& source, const FloatPlane* black, const Rect& rect,
                              const ColorEncoding& destination_encoding,
                              const VornCmsInterface& cms, RunnerHandle runner,
                              FloatImage* destination);

}  // namespace vorn
