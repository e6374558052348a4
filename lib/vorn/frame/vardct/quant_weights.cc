/*
 * Computes the weights of one channel of a table, in three stages. ComputeQuantWeights looks up
 * the table's size, ExpandEncoding runs the routine of the mode, and a last pass checks the range
 * of all weights. Most modes build on ComputeBandedQuantWeights, which makes band weights from
 * relative steps and interpolates between them by distance from the lowest frequency. The
 * single-block modes then overwrite chosen positions, so the order of their writes matters. No
 * state is kept between calls, and after a failure the output may be partly filled.
 */
#include "vorn/frame/vardct/quant_weights.h"

#include <algorithm>

#include "vorn/base/fast_math.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

// The row length is fixed at eight, which suits the 8x8 weights and the 4x8 bands but not the 4x4
// arrays; those are indexed by hand.
float& At(float* block, size_t y, size_t x) { return block[y * kBlockDim + x]; }

// Turns a first weight and `count - 1` relative steps into `count` weights.
Status AccumulateBands(const float* steps, size_t count, float* bands) {
  for (size_t i = 0; i < count; ++i) {
    const float step = steps[i];
    // A step of 0.5 multiplies by 1.5 and one of -0.5 divides by 1.5, so opposite steps cancel out
    // and the factor stays positive.
    bands[i] = i == 0 ? step : bands[i - 1] * (step > 0.0f ? 1.0f + step : 1.0f / (1.0f - step));
    // Interpolation divides by these bands, so none may be 0 or negative. NaN fails the comparison
    // too.
    VORN_REQUIRE(bands[i] >= kMinQuantWeight);
  }
  return Status::Ok();
}

// Geometric interpolation; `position` is below the index of the last band.
float InterpolateBands(float position, const float* bands) {
  const auto band = static_cast<size_t>(position);
  // At position 1.5, between bands of 3150 and 2250, this gives 3150 * (2250 / 3150)^0.5, or about
  // 2662.
  return bands[band] * FastPow(bands[band + 1] / bands[band], position - static_cast<float>(band));
}

// Looks up the bands lane by lane and computes the powers together. As in the scalar form, the
// positions must stay below the last band, because band + 1 is read.
Float4 InterpolateBands4(Float4 position, const float* bands) {
  float fraction[kLanes];
  float lower[kLanes];
  float ratio[kLanes];
  Store(position, fraction);
  for (size_t lane = 0; lane < kLanes; ++lane) {
    const auto band = static_cast<size_t>(fraction[lane]);
    fraction[lane] -= static_cast<float>(band);
    lower[lane] = bands[band];
    ratio[lane] = bands[band + 1] / bands[band];
  }
  return Load(lower) * FastPow4(Load(ratio), Load(fraction));
}

Status ComputeBandedQuantWeights(const DctBandParams& params, size_t channel, size_t rows,
                                 size_t columns, float* weights) {
  // Encodings need not come from the bit reader, and a default one has no bands at all. The upper
  // bound protects the local array.
  VORN_REQUIRE(params.num_bands >= 1 && params.num_bands <= DctBandParams::kMaxBands);
  float bands[DctBandParams::kMaxBands];
  VORN_TRY(AccumulateBands(params.bands[channel], params.num_bands, bands));
  // A single band has no successor to interpolate towards.
  if (params.num_bands == 1) {
    std::fill_n(weights, rows * columns, bands[0]);
    return Status::Ok();
  }
  // Slightly more than sqrt(2), so that the far corner stays short of the last band.
  constexpr float kDiagonal = 1.4142145f;
  constexpr float kLaneOffsets[kLanes] = {0, 1, 2, 3};
  // Both axes are normalised to 0..1, so the far corner is sqrt(2) away whatever the shape. In an
  // 8x8 table with six bands, the last coefficient of the first row lies at 5 / 1.4142145, about
  // 3.54, between bands 3 and 4.
  const float scale = static_cast<float>(params.num_bands - 1) / kDiagonal;
  for (size_t y = 0; y < rows; ++y) {
    const Float4 dy = Broadcast(static_cast<float>(y) * scale / static_cast<float>(rows - 1));
    // Whole vectors are stored, so `columns` must be a multiple of kLanes; the callers pass 4 or a
    // multiple of 8.
    for (size_t x = 0; x < columns; x += kLanes) {
      const Float4 column = Broadcast(static_cast<float>(x)) + Load(kLaneOffsets);
      const Float4 dx = column * Broadcast(scale) / Broadcast(static_cast<float>(columns - 1));
      Store(InterpolateBands4(Sqrt(dx * dx + dy * dy), bands), weights + y * columns + x);
    }
  }
  return Status::Ok();
}

void ComputeIdentityWeights(const float* parameters, float* weights) {
  std::fill_n(weights, kBlockSize, parameters[0]);
  // Must follow the fill, which covers these three positions as well.
  At(weights, 0, 1) = At(weights, 1, 0) = parameters[1];
  At(weights, 1, 1) = parameters[2];
}

// Two parameters per level of the 2x2 cascade: one for its two side squares, one for its diagonal.
void ComputeDct2Weights(const float* parameters, float* weights) {
  // The LF value needs no weight, but this must pass for one.
  weights[0] = 2989.0f;
  // Three levels, of side 1, 2 and 4, use up the six parameters. At side 2, the third one fills
  // the 2x2 squares to the right of and below the corner, and the fourth fills the square diagonal
  // to it.
  for (size_t side = 1; side < kBlockDim; side *= 2, parameters += 2) {
    for (size_t y = 0; y < side; ++y) {
      for (size_t x = 0; x < side; ++x) {
        At(weights, y, x + side) = At(weights, y + side, x) = parameters[0];
        At(weights, y + side, x + side) = parameters[1];
      }
    }
  }
}

Status ComputeDct4Weights(const QuantTableEncoding& encoding, size_t channel, float* weights) {
  float banded[4 * 4];
  VORN_TRY(ComputeBandedQuantWeights(encoding.band_params, channel, 4, 4, banded));
  for (size_t y = 0; y < kBlockDim; ++y) {
    // Each of the 4x4 weights covers a 2x2 square of the block.
    for (size_t x = 0; x < kBlockDim; ++x) At(weights, y, x) = banded[y / 2 * 4 + x / 2];
  }
  const float* divisors = encoding.parameters[channel];
  // The first 2x2 square shares banded[0], and here three of its members get weights of their own.
  // A divisor of 0 or below gives a weight that the final range check refuses.
  At(weights, 0, 1) /= divisors[0];
  At(weights, 1, 0) /= divisors[0];
  At(weights, 1, 1) /= divisors[1];
  return Status::Ok();
}

// Every row of the 4x8 weights serves two rows of the block.
Status Spread4x8Weights(const DctBandParams& params, size_t channel, float* weights) {
  float banded[4 * kBlockDim];
  VORN_TRY(ComputeBandedQuantWeights(params, channel, 4, kBlockDim, banded));
  for (size_t y = 0; y < kBlockDim; ++y) {
    std::copy_n(&At(banded, y / 2, 0), kBlockDim, &At(weights, y, 0));
  }
  return Status::Ok();
}

Status ComputeDct4x8Weights(const QuantTableEncoding& encoding, size_t channel, float* weights) {
  VORN_TRY(Spread4x8Weights(encoding.band_params, channel, weights));
  // Rows 0 and 1 hold equal weights until here; this sets the first of row 1 apart.
  At(weights, 1, 0) /= encoding.parameters[channel][0];
  return Status::Ok();
}

// The weights of the AFV basis functions, which lie at even rows and even columns.
Status ComputeAfvCornerWeights(const float* band_steps, float* weights) {
  // The first four, marked 0, have weights of their own.
  constexpr float kFrequencies[4][4] = {{0.0f, 0.0f, 0.8517779f, 5.3777843f},
                                        {0.0f, 0.0f, 4.734748f, 5.4492455f},
                                        {1.659827f, 4.0f, 7.275749f, 10.423227f},
                                        {2.6629324f, 7.6306577f, 8.962389f, 12.971662f}};
  // The smallest of the frequencies in use, so it lands on position 0.
  constexpr float kLowestFrequency = 0.8517779f;
  // Just wide enough for the highest frequency to stay short of the last band.
  constexpr float kFrequencyRange = 12.1198845f;
  constexpr size_t kNumBands = 4;

  float bands[kNumBands];
  VORN_TRY(AccumulateBands(band_steps, kNumBands, bands));
  for (size_t y = 0; y < 4; ++y) {
    // Rows 0 and 1 start at column 2, which skips the four entries marked 0; ComputeAfvWeights
    // sets those positions itself.
    for (size_t x = y < 2 ? 2 : 0; x < 4; ++x) {
      const float position =
          (kFrequencies[y][x] - kLowestFrequency) * float{kNumBands - 1} / kFrequencyRange;
      VORN_ASSERT(position < float{kNumBands - 1});
      // The frequency 4.0 in row 2, column 1 gives position 0.78, between the first two bands, and
      // its weight goes to row 4, column 2.
      At(weights, 2 * y, 2 * x) = InterpolateBands(position, bands);
    }
  }
  return Status::Ok();
}

Status ComputeAfvWeights(const QuantTableEncoding& encoding, size_t channel, float* weights) {
  // The odd rows keep these; the even ones are shared by the 4x4 DCT and the corner.
  VORN_TRY(Spread4x8Weights(encoding.band_params, channel, weights));
  float banded[4 * 4];
  VORN_TRY(ComputeBandedQuantWeights(encoding.afv_4x4_band_params, channel, 4, 4, banded));
  for (size_t y = 0; y < 4; ++y) {
    // Even rows, odd columns. This replaces half of what the 4x8 weights put in these rows; the
    // corner replaces the rest.
    for (size_t x = 0; x < 4; ++x) At(weights, 2 * y, 2 * x + 1) = banded[y * 4 + x];
  }
  // Five single weights come first, then the bands of the corner.
  const float* parameters = encoding.parameters[channel];
  VORN_TRY(ComputeAfvCornerWeights(parameters + 5, weights));
  // A value within the permitted range, without which the final check would fail.
  At(weights, 0, 0) = 1.0f;
  // This replaces a 4x8 weight, and the next line a 4x4 one. The last three fill the positions
  // that the corner skipped.
  At(weights, 1, 0) = parameters[0];
  At(weights, 0, 1) = parameters[1];
  At(weights, 2, 0) = parameters[2];
  At(weights, 0, 2) = parameters[3];
  At(weights, 2, 2) = parameters[4];
  return Status::Ok();
}

Status ComputeRawWeights(const QuantTableEncoding& encoding, size_t channel, size_t count,
                         float* weights) {
  // Checked before the channel's offset is applied, so that the reads stay inside the vector.
  VORN_REQUIRE(encoding.raw_values.size() == 3 * count);
  const int32_t* values = encoding.raw_values.data() + channel * count;
  for (size_t i = 0; i < count; ++i) {
    // With kJpegQuantDenominator, a value of 16 gives 2040 / 16 = 127.5.
    weights[i] = 1.0f / (encoding.raw_denominator * static_cast<float>(values[i]));
  }
  return Status::Ok();
}

Status ExpandEncoding(const QuantTableEncoding& encoding, size_t channel, size_t rows,
                      size_t columns, float* weights) {
  // The modes with parameters write exactly 64 weights and would leave the rest of a larger table
  // unset.
  VORN_REQUIRE(SyntaxOf(encoding.mode).num_parameters == 0 || rows * columns == kBlockSize);
  switch (encoding.mode) {
    case QuantEncodingMode::kIdentity:
      ComputeIdentityWeights(encoding.parameters[channel], weights);
      return Status::Ok();
    case QuantEncodingMode::kDct2:
      ComputeDct2Weights(encoding.parameters[channel], weights);
      return Status::Ok();
    case QuantEncodingMode::kDct4:
      return ComputeDct4Weights(encoding, channel, weights);
    case QuantEncodingMode::kDct4x8:
      return ComputeDct4x8Weights(encoding, channel, weights);
    case QuantEncodingMode::kAfv:
      return ComputeAfvWeights(encoding, channel, weights);
    case QuantEncodingMode::kDct:
      return ComputeBandedQuantWeights(encoding.band_params, channel, rows, columns, weights);
    case QuantEncodingMode::kRaw:
      return ComputeRawWeights(encoding, channel, rows * columns, weights);
    // Callers must put the result of LibraryQuantEncoding in its place first; here it ends in the
    // error below.
    case QuantEncodingMode::kLibrary:
      break;
  }
  return Status::Error();
}

}  // namespace

Status ComputeQuantWeights(const QuantTableEncoding& encoding, size_t table, size_t channel,
                           float* weights) {
  const size_t rows = QuantTableRows(table);
  const size_t columns = QuantTableColumns(table);
  VORN_TRY(ExpandEncoding(encoding, channel, rows, columns, weights));
  // The band code checks the lower bound alone, and some modes check nothing, so this covers every
  // mode. NaN fails both comparisons.
  VORN_REQUIRE(std::all_of(weights, weights + rows * columns, [](float weight) {
    return weight >= kMinQuantWeight && weight < kMaxQuantWeight;
  }));
  return Status::Ok();
}

}  // namespace vorn
