/*
 * Writes the lookup-table tags into an IccWriter, element by element in file order. The XYB tag is
 * a chain of identity curves, a small colour cube, cubing curves and a matrix, with element
 * offsets fixed in advance. The HDR tag instead samples the whole conversion on a 9 x 9 x 9 grid:
 * signal to display light, gamut mapping, then Lab bytes. Callers finish the tag themselves, and a
 * failed write is passed back to them.
 */
#include "vorn/headers/icc_lookup_tables.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vorn/headers/tone_mapping.h"
#include "vorn/headers/transfer_curves.h"
#include "vorn/headers/transform_data.h"

namespace vorn {
namespace {

constexpr uint8_t kNumChannels = 3;

// Where the elements of an 'mAB ' or 'mBA ' tag start; 0 for those it does not have.
struct LutLayout {
  // The fields follow the order of the offsets in the tag header, which differs from the order in
  // which the elements are written.
  uint32_t b_curves;
  uint32_t matrix;
  uint32_t m_curves;
  uint32_t clut;
  uint32_t a_curves;
};

// Writes 32 bytes: 8 for the type, 2 channel counts, 2 of padding and 5 offsets of 4. The first
// element therefore starts at 32.
void PutLutHeader(std::string_view type, const LutLayout& layout, IccWriter& writer) {
  writer.PutTagType(type);
  writer.PutU8(kNumChannels);
  writer.PutU8(kNumChannels);
  writer.PutU16(0);
  for (const uint32_t offset :
       {layout.b_curves, layout.matrix, layout.m_curves, layout.clut, layout.a_curves}) {
    writer.PutU32(offset);
  }
}

Status PutIdentityCurves(IccWriter& writer) {
  for (size_t c = 0; c < kNumChannels; ++c) {
    VORN_TRY(writer.PutParaCurve(IccCurveType::kPower, {1.0f}));
  }
  return Status::Ok();
}

// The linear map from scaled XYB to the scaled cube roots of the cone responses, by its corners.
void PutXybCube(IccWriter& writer) {
  // The first input varies slowest, so corner 4x + 2y + b belongs to inputs (x, y, b). Because the
  // map is linear, two grid points per axis are enough for interpolation to reproduce it.
  constexpr Vector3 kCorners[8] = {
      {0.0f, 0.048927184f, 0.0f},
      {0.0f, 0.048927184f, 0.44057268f},
      {0.95107275f, 1.0f, 0.55942726f},
      {0.95107275f, 1.0f, 0.99999994f},
      {0.048927184f, 0.0f, 0.0f},
      {0.048927184f, 0.0f, 0.44057268f},
      {0.99999994f, 0.9510728f, 0.55942726f},
      {0.99999994f, 0.9510728f, 0.99999994f},
  };
  constexpr size_t kMaxDimensions = 16;
  constexpr uint8_t kGridPoints = 2;
  constexpr uint8_t kBytesPerValue = 2;
  // The grid field has 16 entries whatever the channel count; unused dimensions are 0.
  for (size_t i = 0; i < kMaxDimensions; ++i) writer.PutU8(i < kNumChannels ? kGridPoints : 0);
  writer.PutU8(kBytesPerValue);
  writer.PutZeros(3);
  for (const Vector3& corner : kCorners) {
    for (const float value : corner)
      writer.PutU16(static_cast<uint16_t>(std::lround(65535 * value)));
  }
}

// Undo the scaling, and cube.
Status PutXybCurves(IccWriter& writer) {
  constexpr Vector3 kOffsets = {0.015386134f, 0.028100088f, 0.2777046f};
  constexpr Vector3 kScales = {1.1251192f, 1.1251192f, 0.66180247f};
  for (size_t c = 0; c < kNumChannels; ++c) {
    const float b = -kOffsets[c] - std::cbrt(kDefaultOpsinBias);
    // The parameters are g, a, b, c, d: (aX + b)^g from d upwards, cX below. The last one is where
    // aX + b crosses 0, so with c = 0 smaller inputs give 0 rather than a negative cube.
    VORN_TRY(writer.PutParaCurve(IccCurveType::kPowerWithToe,
                                 {3, 1 / kScales[c], b, 0, std::max(0.0f, -b * kScales[c])}));
  }
  return Status::Ok();
}

// From biased cone responses to XYZ.
Status PutXybMatrix(IccWriter& writer) {
  constexpr double kMatrix[3][3] = {
      {1.5170095, -1.1065225, 0.071623},
      {-0.050022, 0.5683655, -0.018344},
      {-1.387676, 1.1145555, 0.6857255},
  };
  for (const auto& row : kMatrix) {
    for (const double value : row) VORN_TRY(writer.PutS15Fixed16(static_cast<float>(value)));
  }
  // The offsets follow the nine coefficients. Adding the same bias to each response before the
  // matrix equals adding the row sum times the bias after it; the first row sums to 0.48211.
  for (const auto& row : kMatrix) {
    float offset = 0;
    for (const double value : row) offset = static_cast<float>(offset + value * kDefaultOpsinBias);
    VORN_TRY(writer.PutS15Fixed16(offset));
  }
  return Status::Ok();
}

Vector3 HlgToDisplayLight(Vector3 rgb, const Vector3& luminances) {
  // The system gamma, less 1, of a dim display.
  constexpr float kExponent = -0.18185866f;
  for (float& value : rgb) value = HlgInverseOetf(value);
  // A luminance of 0.5 gives a gain of about 1.13. Black would give an infinite power, and 0 times
  // infinity is NaN, so the cap is needed there too.
  const float gain = std::min(std::pow(Luminance(luminances, rgb), kExponent), kMaxOotfGain);
  for (float& value : rgb) value *= gain;
  return rgb;
}

Vector3 PqToDisplayLight(Vector3 rgb, const Bt2408ToneMapper& tone_mapper) {
  // Tone mapping works on linear light, so the signal has to be decoded first.
  for (float& value : rgb) value = PqEotf(value);
  tone_mapper.Apply(rgb);
  return rgb;
}

// Encodes XYZ relative to D50 as 8-bit Lab. White gives a cube root of 1 three times and so the
// bytes 255, 128, 128; black gives 0, 128, 128. The clamps keep the rounded values within 0 to
// 255, so the casts cannot wrap.
void PutLab(const Vector3& xyz, IccWriter& writer) {
  const auto compress = [](float t) {
    return t > 0.008856452f ? std::cbrt(t) : 7.787036f * t + 0.13793103f;
  };
  const float fx = compress(xyz[0] / 0.964212f);
  const float fy = compress(xyz[1]);
  const float fz = compress(xyz[2] / 0.825188f);
  const float lightness = std::clamp(1.16f * fy - 0.16f, 0.0f, 1.0f) * 255;
  const float a = std::clamp(500 * (fx - fy), -128.0f, 127.0f) + 128;
  const float b = std::clamp(200 * (fy - fz), -128.0f, 127.0f) + 128;
  for (const float value : {lightness, a, b})
    writer.PutU8(static_cast<uint8_t>(std::lround(value)));
}

void PutIdentityTables(IccWriter& writer) {
  // The cast wraps at 256, which yields the ramp 0 to 255 once per channel.
  for (size_t i = 0; i < kNumChannels * 256; ++i) writer.PutU8(static_cast<uint8_t>(i));
}

}  // namespace

Status IccPutXybAToB(IccWriter& writer) {
  // The identity curves serve as both the A and the B curves.
  PutLutHeader("mAB ", {32, 244, 148, 80, 32}, writer);
  VORN_TRY(PutIdentityCurves(writer));
  PutXybCube(writer);
  VORN_TRY(PutXybCurves(writer));
  return PutXybMatrix(writer);
}

Status IccPutHdrAToB(TransferFunction transfer_function, const PrimariesChromaticities& primaries,
                     Chromaticity white, IccWriter& writer) {
  constexpr uint8_t kGrid = 9;
  constexpr float kDisplayNits = 250;
  constexpr float kSaturationWeight = 0.3f;
  VORN_TRY_ASSIGN(const Matrix3x3 to_xyz, PrimariesToXyzMatrix(primaries, white));
  VORN_TRY_ASSIGN(const Matrix3x3 to_xyz_d50, PrimariesToXyzD50Matrix(primaries, white));
  // The Y row holds each primary's share of luminance. It comes from the unadapted matrix, while
  // the Lab values below need the one adapted to D50.
  const Vector3& luminances = to_xyz[1];
  const Bt2408ToneMapper tone_mapper({0, kPqPeakNits}, {0, kDisplayNits}, luminances);

  writer.PutTagType("mft1");
  for (const uint8_t byte : {kNumChannels, kNumChannels, kGrid, uint8_t{0}}) writer.PutU8(byte);
  VORN_TRY(writer.PutMatrix(kIdentityMatrix));
  PutIdentityTables(writer);
  const auto level = [](int step) { return static_cast<float>(step % kGrid) / (kGrid - 1); };
  for (int i = 0; i < kGrid * kGrid * kGrid; ++i) {
    // The first channel varies slowest. Entry 100 has steps 1, 11 and 100, which modulo 9 are 1, 2
    // and 1, so the signal is (0.125, 0.25, 0.125).
    const Vector3 signal = {level(i / (kGrid * kGrid)), level(i / kGrid), level(i)};
    Vector3 rgb = transfer_function == TransferFunction::kPq
                      ? PqToDisplayLight(signal, tone_mapper)
                      : HlgToDisplayLight(signal, luminances);
    MapIntoGamut(luminances, kSaturationWeight, rgb);
    PutLab(MultiplyMatrixByVector(to_xyz_d50, rgb), writer);
  }
  PutIdentityTables(writer);
  return Status::Ok();
}

Status IccPutIdentityBToA(IccWriter& writer) {
  PutLutHeader("mBA ", {32, 0, 0, 0, 0}, writer);
  return PutIdentityCurves(writer);
}

}  // namespace vorn
