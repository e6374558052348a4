// The default quantisation weights of ISO/IEC 18181-1.

#include "vorn/frame/vardct/quant_table_encoding.h"

namespace vorn {
namespace {

// Per channel, the first number is a weight and the others are relative steps. A step s of 0 or
// less divides the weight before it by 1 - s, so the first channel runs 3150, 3150, 2250, 1607,
// 1148, 383.
constexpr DctBandParams kDct8x8Bands = {6,
                                        {{3150.0f, 0.0f, -0.4f, -0.4f, -0.4f, -2.0f},
                                         {560.0f, 0.0f, -0.3f, -0.3f, -0.3f, -0.3f},
                                         {512.0f, -2.0f, -1.0f, 0.0f, -1.0f, -2.0f}}};

// Serves the 4x4 DCT and also, as its second set of bands, AFV. Steps of 0 make the first two
// channels flat, while the third falls from 112 through 89.6 and 71.7 to 47.8.
constexpr DctBandParams kDct4x4Bands = {
    4, {{2200.0f, 0.0f, 0.0f, 0.0f}, {392.0f, 0.0f, 0.0f, 0.0f}, {112.0f, -0.25f, -0.25f, -0.5f}}};

constexpr DctBandParams kDct16x16Bands = {
    7,
    {{8996.87257118f, -1.30007773934f, -0.494245298246f, -0.439093774457f, -0.635010183270f,
      -0.901772640508f, -1.61620992399f},
     {3191.48366297f, -0.674245821042f, -0.807458134285f, -0.449258374848f, -0.358654409810f,
      -0.313223891119f, -0.376150253157f},
     {1157.50408145f, -2.05314231658f, -1.4f, -0.506871300334f, -0.427087306247f, -1.48568345393f,
      -4.92091428844f}}};

constexpr DctBandParams kDct32x32Bands = {
    8,
    {{15718.4083098f, -1.025f, -0.98f, -0.9012f, -0.4f, -0.48819395464f, -0.421064f, -0.27f},
     {7305.76368107f, -0.804195821231f, -0.763303645749f, -0.556603799901f, -0.497853046589f,
      -0.436995926835f, -0.401808665262f, -0.273216831254f},
     {3803.53173721f, -3.06073357981f, -2.04132701325f, -2.02356501597f, -0.549538950995f, -0.4f,
      -0.4f, -0.3f}}};

constexpr DctBandParams kDct8x16Bands = {
    7,
    {{7240.77343935f, -0.7f, -0.7f, -0.2f, -0.2f, -0.2f, -0.5f},
     {1448.15468787f, -0.5f, -0.5f, -0.5f, -0.2f, -0.2f, -0.2f},
     {506.854140755f, -1.4f, -0.2f, -0.5f, -0.5f, -1.5f, -3.6f}}};

constexpr DctBandParams kDct8x32Bands = {
    8,
    {{16283.2494711f, -1.78128453366f, -1.63090590127f, -1.03821790343f, -0.85f, -0.7f, -0.9f,
      -1.23606385768f},
     {5089.15750885f, -0.320049391453f, -0.353628499222f, -0.3034f, -0.61f, -0.5f, -0.5f, -0.6f},
     {3397.77603275f, -0.321327362693f, -0.345076192231f, -0.7034f, -0.9f, -1.0f, -1.0f,
      -1.17546055763f}}};

constexpr DctBandParams kDct16x32Bands = {
    8,
    {{13844.9707644f, -0.971138f, -0.658f, -0.42026f, -0.22712f, -0.2206f, -0.226f, -0.6f},
     {4798.96408422f, -0.611253089828f, -0.837707865525f, -0.790148620795f, -0.269272745970f,
      -0.382727694654f, -0.229242226531f, -0.207190988262f},
     {1807.23694676f, -1.2f, -1.2f, -0.7f, -0.7f, -0.7f, -0.4f, -0.5f}}};

// Shared by the 4x8 DCT table and the AFV table, so a change here alters both.
constexpr DctBandParams kDct4x8Bands = {
    4,
    {{2198.05055602f, -0.962696230207f, -0.761942530267f, -0.655114067077f},
     {764.365524864f, -0.926302008884f, -0.967522960360f, -0.278452908692f},
     {527.107573588f, -1.45943858113f, -1.45008209410f, -1.58437225120f}}};

// Tables of 64 pixels and more differ only in their first band.
constexpr double kLargeSquareBase[3] = {26629.073922049845, 9311.3238710010046, 4992.2486445538634};
// Lower than the square bases by 3000, 700 and 500 in the three channels.
constexpr double kLargeOblongBase[3] = {23629.073922049845, 8611.3238710010046, 4492.2486445538634};

// The product is formed in double and rounded to float once. With a scale of 0.9 and the square
// base, the first channel starts at about 23966. The relative steps are the same for every scale,
// so scaling the first band scales all the weights.
constexpr DctBandParams LargeDctBands(double scale, const double (&base)[3]) {
  return {
      8,
      {{static_cast<float>(scale * base[0]), -1.025f, -0.78f, -0.65012f, -0.190415740843f,
        -0.20819395464f, -0.421064f, -0.327338455358f},
       {static_cast<float>(scale * base[1]), -0.304195821231f, -0.363303645749f, -0.356603799901f,
        -0.344307445542f, -0.336995926835f, -0.301808665262f, -0.273216831254f},
       {static_cast<float>(scale * base[2]), -1.2f, -1.2f, -0.8f, -0.7f, -0.7f, -0.4f, -0.5f}}};
}

// Leaves the mode parameters at 0, since kDct takes none.
QuantTableEncoding Banded(const DctBandParams& bands) {
  return {QuantEncodingMode::kDct, {}, bands};
}

}  // namespace

// Picks by the first transform kind of the table, so all kinds that share a table get the same
// weights. The values are at full scale, not divided by kCodedQuantWeightScale as in the stream.
// No case returns kLibrary, so ComputeQuantWeights can expand the result.
QuantTableEncoding LibraryQuantEncoding(size_t table) {
  switch (FirstKindOfQuantTable(table)) {
    case TransformKind::kIdentity:
      // Per channel: the weight of most coefficients, that of the two next to the corner, and that
      // of their diagonal neighbour.
      return {QuantEncodingMode::kIdentity, {{280, 3160, 3160}, {60, 864, 864}, {18, 200, 200}}};
    case TransformKind::kDct2x2:
      // Pairs for squares of side 1, 2 and 4: in the first channel 3840 and 2560, then 1280 and
      // 640, then 480 and 300.
      return {QuantEncodingMode::kDct2,
              {{3840, 2560, 1280, 640, 480, 300},
               {960, 640, 320, 180, 140, 120},
               {640, 320, 128, 64, 32, 16}}};
    case TransformKind::kDct4x4:
      // These parameters are divisors, so 1 leaves the banded weights unchanged.
      return {QuantEncodingMode::kDct4, {{1, 1}, {1, 1}, {1, 1}}, kDct4x4Bands};
    case TransformKind::kDct4x8:
      return {QuantEncodingMode::kDct4x8, {{1}, {1}, {1}}, kDct4x8Bands};
    case TransformKind::kAfv0:
      // Five single weights, then a first band and three relative steps for the corner. The third
      // channel's corner bands are 22, 17.6, 14.08 and 11.264.
      return {QuantEncodingMode::kAfv,
              {{3072, 3072, 256, 256, 256, 414, 0, 0, 0},
               {1024, 1024, 50, 50, 50, 58, 0, 0, 0},
               {384, 384, 12, 12, 12, 22, -0.25f, -0.25f, -0.25f}},
              kDct4x8Bands,
              kDct4x4Bands};
    case TransformKind::kDct16x16:
      return Banded(kDct16x16Bands);
    case TransformKind::kDct32x32:
      return Banded(kDct32x32Bands);
    // The bands are named with the short side first, like the table's own layout of 8 rows and 16
    // columns.
    case TransformKind::kDct16x8:
      return Banded(kDct8x16Bands);
    case TransformKind::kDct32x8:
      return Banded(kDct8x32Bands);
    case TransformKind::kDct32x16:
      return Banded(kDct16x32Bands);
    // The scale doubles with the side: 0.9, 1.8 and 3.6 for squares, 0.65, 1.3 and 2.6 for the
    // oblong tables.
    case TransformKind::kDct64x64:
      return Banded(LargeDctBands(0.9, kLargeSquareBase));
    case TransformKind::kDct64x32:
      return Banded(LargeDctBands(0.65, kLargeOblongBase));
    case TransformKind::kDct128x128:
      return Banded(LargeDctBands(1.8, kLargeSquareBase));
    case TransformKind::kDct128x64:
      return Banded(LargeDctBands(1.3, kLargeOblongBase));
    case TransformKind::kDct256x256:
      return Banded(LargeDctBands(3.6, kLargeSquareBase));
    case TransformKind::kDct256x128:
      return Banded(LargeDctBands(2.6, kLargeOblongBase));
    // The 8x8 DCT, which completes the 17 tables after the sixteen cases above.
    default:
      return Banded(kDct8x8Bands);
  }
}

}  // namespace vorn
