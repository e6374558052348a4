// An ICC profile as Little CMS reads it. Nothing else in the project sees that library.
//
// Conversions go through XYZ under D50 with a white of Y = 1, and are relative colorimetric without
// black-point compensation, whatever a profile asks for.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/headers/color_matrices.h"

namespace vorn {

enum class IccDataSpace { kRgb, kGray, kCmyk, kOther };

enum class IccDirection { kToXyz, kFromXyz };

// The code points of ITU-T H.273.
struct CicpTag {
  uint8_t primaries;
  uint8_t transfer;
  uint8_t matrix;
  uint8_t full_range;
};

using LcmsHandle = std::unique_ptr<void, void (*)(void*)>;

// One tone curve, from samples to linear light or back. Any number of threads may use it.
class ToneCurve {
 public:
  explicit ToneCurve(LcmsHandle curve) : curve_(std::move(curve)) {}

  // Mirrored about zero, which Little CMS itself does not do.
  float operator()(float value) const;

  // The exponent, if this is a pure power curve.
  std::optional<double> Exponent() const;

 private:
  LcmsHandle curve_;
};

// All of a profile's way to or from XYZ, for those that tone curves and a matrix do not describe.
// Any number of threads may use it.
class TableTransform {
 public:
  explicit TableTransform(LcmsHandle transform) : transform_(std::move(transform)) {}

  // Pixels are interleaved. CMYK is in percent of ink.
  void Run(const float* in, float* out, size_t num_pixels) const;

 private:
  LcmsHandle transform_;
};

// Tags are read lazily, so a profile that opens may still be useless. For one thread only; what it
// hands out does not depend on it.
class ParsedProfile {
 public:
  static ValueOrStatus<ParsedProfile> Open(ByteSpan bytes);

  IccDataSpace DataSpace() const;
  size_t NumChannels() const;

  std::optional<CicpTag> Cicp() const;
  std::optional<Vector3> MediaWhite() const;
  std::optional<Matrix3x3> ChromaticAdaptation() const;

  // From linear RGB to XYZ.
  std::optional<Matrix3x3> Colorants() const;

  // A grey profile has the same curve for every channel.
  std::optional<ToneCurve> Curve(size_t channel, IccDirection direction) const;

  // Whether Curve and, for RGB, Colorants are all there is to this direction.
  bool IsCurvesAndMatrix(IccDirection direction) const;

  ValueOrStatus<TableTransform> Table(IccDirection direction) const;

 private:
  explicit ParsedProfile(LcmsHandle profile) : profile_(std::move(profile)) {}

  LcmsHandle profile_;
};

}  // namespace vorn
