/*
 * Makes the table of noise strength per intensity in two ways, and writes it to the stream.
 * EstimateNoiseFromImage scores whole blocks for texture, takes the most common score as that of
 * flat areas, and fits a curve to the noise of blocks no busier than that.
 * NoiseTableFromPhotonNoise computes the entries from a sensor model instead. Both clamp them to
 * what WriteNoiseTable can encode, but it refuses a table of zeros, so HasNoise has to be asked
 * first.
 */
#include "vorn/analysis/noise_estimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

#include "vorn/analysis/noise_fit.h"
#include "vorn/base/integer_math.h"
#include "vorn/base/managed_vector.h"
#include "vorn/headers/frame_sizes.h"
#include "vorn/headers/transform_data.h"

namespace vorn {
namespace {

constexpr float kMinVisibleEntry = 0.001f;
constexpr float kEntryScale = 1 << kNoiseValueBits;
// Quantizes to kEntryScale - 1, the largest code that fits; an entry of 1 would need another bit.
constexpr float kMaxEntry = (kEntryScale - 1) / kEntryScale;

constexpr size_t kScoreBins = 256;
// When the most common texture score is above this, the image has no flat areas to measure.
constexpr float kMaxFlatScore = 0.15f;
constexpr double kEstimateGain = 1.4;

// Into what the stream can hold; NaN gives 0.
float ClampEntry(float entry) { return entry > 0.0f ? std::min(entry, kMaxEntry) : 0.0f; }

using IntensityBlock = std::array<std::array<float, kBlockDim>, kBlockDim>;

IntensityBlock LoadIntensities(const FloatImage& xyb, size_t bx, size_t by) {
  IntensityBlock block;
  for (size_t y = 0; y < kBlockDim; ++y) {
    const float* row_x = xyb.Row(0, by * kBlockDim + y) + bx * kBlockDim;
    const float* row_y = xyb.Row(1, by * kBlockDim + y) + bx * kBlockDim;
    for (size_t x = 0; x < kBlockDim; ++x) block[y][x] = (row_y[x] + row_x[x]) * 0.5f;
  }
  return block;
}

// How much the block's centre differs from the better half of its shifted copies.
float TextureScore(const IntensityBlock& block) {
  constexpr size_t kPatchWidth = 3, kPatchHeight = 4, kCentre = 2;
  constexpr size_t kShiftsX = kBlockDim - kPatchWidth, kShiftsY = kBlockDim - kPatchHeight;
  std::array<float, kShiftsX * kShiftsY> differences;
  for (size_t shift = 0; shift < differences.size(); ++shift) {
    float sum = 0.0f;
    for (size_t y = 0; y < kPatchHeight; ++y) {
      for (size_t x = 0; x < kPatchWidth; ++x) {
        sum += std::abs(block[kCentre + y][kCentre + x] -
                        block[shift / kShiftsX + y][shift % kShiftsX + x]);
      }
    }
    // NaN would break the ordering that the sort relies on.
    differences[shift] = std::isnan(sum) ? std::numeric_limits<float>::infinity() : sum;
  }
  constexpr size_t kHalf = kShiftsX * kShiftsY / 2;
  std::sort(differences.begin(), differences.end());
  // Each difference is a sum over 12 samples, not their mean: if they are 0.01 throughout, the
  // score is 0.12, against a limit of 0.15.
  return std::accumulate(differences.begin(), differences.begin() + kHalf, 0.0f) / kHalf;
}

// The mean response to the high-pass filter that shapes the decoder's noise.
NoiseSample MeasureNoise(const IntensityBlock& block) {
  // The taps add up to 0, so a constant block has level 0 at any intensity.
  constexpr float kHighPass[3][3] = {{-0.25f, -1, -0.25f}, {-1, 5, -1}, {-0.25f, -1, -0.25f}};
  // Tap 0, 1 or 2 around `i`, taken from the opposite side at the block's edges.
  const auto tap = [](size_t i, size_t k) { return i + k - 1 < kBlockDim ? i + k - 1 : i + 1 - k; };
  NoiseSample sums = {0.0f, 0.0f};
  for (size_t y = 0; y < kBlockDim; ++y) {
    for (size_t x = 0; x < kBlockDim; ++x) {
      float response = 0.0f;
      for (size_t j = 0; j < 3; ++j) {
        for (size_t i = 0; i < 3; ++i) response += block[tap(y, j)][tap(x, i)] * kHighPass[j][i];
      }
      sums.level += std::abs(response);
      sums.intensity += block[y][x];
    }
  }
  return {sums.level / kBlockSize, sums.intensity / kBlockSize};
}

}  // namespace

bool HasNoise(const NoiseIntensityTable& table) {
  return std::any_of(table.begin(), table.end(),
                     [](float entry) { return std::abs(entry) > kMinVisibleEntry; });
}

ValueOrStatus<NoiseIntensityTable> EstimateNoiseFromImage(const FloatImage& xyb, float strength) {
  VORN_TRY_ASSIGN(FloatPlane scores, FloatPlane::Create(xyb.memory(), xyb.xsize() / kBlockDim,
                                                        xyb.ysize() / kBlockDim));
  std::array<size_t, kScoreBins> histogram{};
  for (size_t by = 0; by < scores.ysize(); ++by) {
    for (size_t bx = 0; bx < scores.xsize(); ++bx) {
      scores.Row(by)[bx] = TextureScore(LoadIntensities(xyb, bx, by));
      // The cast to 8 bits keeps the index below kScoreBins, with scores of 1 and above in the
      // last bin.
      ++histogram[SaturatingCast<uint8_t>(scores.Row(by)[bx] * kScoreBins)];
    }
  }
  const auto mode = std::max_element(histogram.begin(), histogram.end()) - histogram.begin();
  const float flat_score = static_cast<float>(mode) / kScoreBins;
  // Bin 38 gives 0.148 and passes, bin 39 gives 0.152 and does not. Bin 0 means next to no texture
  // to measure. An image without a whole block also ends here, because max_element returns the
  // first of equal bins.
  if (mode == 0 || flat_score > kMaxFlatScore) return NoiseIntensityTable{};

  ManagedVector<NoiseSample> samples(xyb.memory());
  for (size_t by = 0; by < scores.ysize(); ++by) {
    for (size_t bx = 0; bx < scores.xsize(); ++bx) {
      if (scores.Row(by)[bx] > flat_score) continue;
      VORN_TRY(samples.PushBack(MeasureNoise(LoadIntensities(xyb, bx, by))));
    }
  }
  // FitNoiseTable divides by the number of samples.
  if (samples.empty()) return NoiseIntensityTable{};

  NoiseIntensityTable table = FitNoiseTable(samples);
  for (float& entry : table) {
    entry = ClampEntry(static_cast<float>(entry * (strength * kEstimateGain)));
  }
  return table;
}

NoiseIntensityTable NoiseTableFromPhotonNoise(size_t xsize, size_t ysize, float iso) {
  // In square micrometres, and per square micrometre and lux second.
  constexpr float kSensorArea = 36000.0f * 24000.0f;
  constexpr float kElectronsPerExposure = 2252.0f;
  // In electrons squared, and relative to the signal.
  constexpr float kReadNoiseVariance = 9.0f;
  constexpr float kResponseUnevenness = 0.005f;
  constexpr float kMiddleGrey = 0.18f;
  // The standard deviation of the decoder's noise for an entry of 1.
  constexpr float kSynthesisGain = 0.3515735f;
  constexpr float kBias = -kDefaultOpsinBias;

  // 6000 x 4000 pixels give 36 square micrometres each and so, at an iso of 100, 0.1 * 2252 * 36
  // or about 8107 electrons for middle grey.
  const float pixel_area = kSensorArea / (static_cast<float>(xsize) * static_cast<float>(ysize));
  const float grey_electrons = 10.0f / iso * kElectronsPerExposure * pixel_area;
  NoiseIntensityTable table;
  for (size_t i = 0; i < table.size(); ++i) {
    // Entries are evenly spaced in luma, which is a cube root with an offset. Entry 0 comes out at
    // a linear value of 0, up to rounding.
    const float luma = 2.0f * static_cast<float>(i) / 6.0f - std::cbrt(kBias);
    const float linear = std::max(0.0f, kBias + luma * luma * luma);
    const float electrons = grey_electrons * (linear / kMiddleGrey);
    const float uneven = kResponseUnevenness * electrons;
    // Independent variances add up, and that of a photon count equals its mean. Black keeps the
    // read noise of 3 electrons; 8107 electrons give about 98.8.
    const float noise = std::sqrt(electrons + kReadNoiseVariance + uneven * uneven);
    const float root = std::cbrt(linear - kBias);
    // The derivative of the cube root, which converts a small deviation in linear light to one in
    // luma.
    const float luma_per_linear = 0.33333334f / (root * root);
    table[i] = ClampEntry(kMiddleGrey / grey_electrons * noise * luma_per_linear / kSynthesisGain);
  }
  return table;
}

Status WriteNoiseTable(const NoiseIntensityTable& table, BitWriter& writer, StatsLayer layer,
                       EncoderStatsRecord* stats) {
  VORN_REQUIRE(HasNoise(table));
  return writer.WriteWithBudget(table.size() * kNoiseValueBits, layer, stats, [&] {
    for (const float entry : table) {
      const float quantized = std::round(entry * kEntryScale);
      // HasNoise goes by magnitude, so a negative entry can get this far. The test also stops NaN,
      // and an entry just below 1 that rounds up to kEntryScale, before the cast.
      VORN_REQUIRE(entry >= 0.0f && quantized < kEntryScale);
      writer.Write(kNoiseValueBits, static_cast<uint32_t>(quantized));
    }
    return Status::Ok();
  });
}

}  // namespace vorn
