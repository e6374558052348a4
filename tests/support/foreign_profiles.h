// ICC profiles that we did not generate, made with Little CMS.

#pragma once

#define CMS_NO_REGISTER_KEYWORD
#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "vorn/headers/icc_bytes.h"

namespace vorn::test {

// Closes the profile.
inline IccBytes Save(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  // With no buffer, the first call only reports the size needed; the second fills a vector of
  // exactly that size.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return IccBytes::Take(std::move(bytes));
}

// Samples both ends: entry 0 is to_linear(0) and entry 1023 is to_linear(1). Results must stay
// within 0 to 1 to fit 16 bits. The caller owns the curve, which RgbProfile can take over.
inline cmsToneCurve* SampledCurve(const std::function<double(double)>& to_linear) {
  std::array<uint16_t, 1024> table;
  for (size_t i = 0; i < table.size(); ++i) table[i] = std::lround(65535 * to_linear(i / 1023.0));
  return cmsBuildTabulatedToneCurve16(nullptr, table.size(), table.data());
}

// With the gamut of sRGB. Frees the curve.
inline cmsHPROFILE RgbProfile(cmsToneCurve* curve) {
  const cmsCIExyY d65 = {0.3127, 0.329, 1};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.3, 0.6, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
  // The profile holds its own copy by now. One call is enough, as all three entries are the same
  // curve.
  cmsFreeToneCurve(curve);
  return profile;
}

// Each ink takes away one of linear sRGB's channels in proportion, and black all three.
inline cmsHPROFILE CmykProfile(cmsTagSignature table_tag = cmsSigAToB0Tag) {
  const cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetDeviceClass(profile, cmsSigInputClass);
  // Below version 4, the library stores a 16-bit pipeline as a lut16Type table.
  cmsSetProfileVersion(profile, 2.1);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigXYZData);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());

  const auto sample = [](const uint16_t ink[], uint16_t xyz[], void*) -> cmsInt32Number {
    constexpr double kToXyzD50[3][3] = {
        {0.4360, 0.3851, 0.1431}, {0.2225, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7139}};
    for (size_t i = 0; i < 3; ++i) {
      double sum = 0;
      for (size_t c = 0; c < 3; ++c) sum += kToXyzD50[i][c] * (1 - ink[c] / 65535.0);
      // XYZ is coded with 1.0 as 32768. Without ink, Y sums to 1 and gives 32768; full black gives
      // 0 throughout.
      xyz[i] = std::lround(32768 * sum * (1 - ink[3] / 65535.0));
    }
    // Zero would stop the sampling.
    return 1;
  };
  // Two grid points for each of four inks make 16 nodes, so `sample` sees only inks of 0 or 65535.
  // The library interpolates between them.
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, 2, 4, 3, nullptr);
  cmsStageSampleCLut16bit(table, sample, nullptr, 0);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  // Null curves are identities. The pipeline owns its stages, so freeing it frees `table` too.
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, table_tag, pipeline);
  cmsPipelineFree(pipeline);
  return profile;
}

// Returns the same handle, still open, so that calls can be nested inside Save.
inline cmsHPROFILE WithCicp(cmsHPROFILE profile, uint8_t primaries, uint8_t transfer,
                            uint8_t full_range = 1) {
  // Type signature, four reserved bytes, then primaries, transfer, matrix coefficients (0 for RGB)
  // and the range flag.
  const uint8_t tag[12] = {'c', 'i', 'c', 'p', 0, 0, 0, 0, primaries, transfer, 0, full_range};
  cmsWriteRawTag(profile, static_cast<cmsTagSignature>(0x63696370), tag, sizeof(tag));
  return profile;
}

}  // namespace vorn::test
