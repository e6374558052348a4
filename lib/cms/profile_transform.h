// Converts pixels from one ICC profile to another, or to XYZ.
//
// Each side is either tone curves and a matrix, which we apply ourselves so that out-of-gamut
// (negative) samples survive, or lookup tables, which Little CMS applies.

#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "cms/parsed_profile.h"
#include "vorn/base/status.h"
#include "vorn/headers/color_matrices.h"

namespace vorn {

// The white of the profile connection space, as ICC.1 rounds it.
inline constexpr Vector3 kPcsWhite = {0.9642029f, 1.0f, 0.8249054f};

// Any number of threads may use one.
class ProfileTransform {
 public:
  // Fails when a profile lacks the tags for its direction, and for a CMYK destination.
  static ValueOrStatus<ProfileTransform> Create(const ParsedProfile& source,
                                                const ParsedProfile& destination);
  static ValueOrStatus<ProfileTransform> CreateToXyz(const ParsedProfile& source);

  // Pixels are interleaved, and in CMYK 0 is full ink. `in` and `out` may be the same when the
  // channel counts are.
  void Run(const float* in, float* out, size_t num_pixels) const;

 private:
  // What lies between a profile's samples and three linear values. With neither curves nor a table
  // the samples are linear already.
  struct Side {
    size_t num_channels = 3;
    std::vector<ToneCurve> curves;
    std::optional<TableTransform> table;
    // Between the linear values and XYZ.
    Matrix3x3 matrix = kIdentityMatrix;
  };

  class CurveRunner;

  ProfileTransform(Side source, Side destination);

  static ValueOrStatus<Side> ReadSide(const ParsedProfile& profile, IccDirection direction);

  // For at most one chunk of pixels.
  void Decode(CurveRunner& curves, const float* in, float* linear, size_t num_pixels) const;
  void Encode(CurveRunner& curves, const float* linear, float* out, size_t num_pixels) const;

  Side source_;
  Side destination_;
  Matrix3x3 matrix_;
};

}  // namespace vorn
