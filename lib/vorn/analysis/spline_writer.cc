/*
 * Turns a set of splines into one token stream, then entropy codes it in a single call. The order
 * is fixed: the count less one, all the start points, the quantisation adjustment, then the curve
 * of each spline. Signed values are zigzag coded, as tokens are unsigned.
 */
#include "vorn/analysis/spline_writer.h"

#include <cmath>

#include "vorn/base/integer_math.h"
#include "vorn/entropy/encode/entropy_encoder.h"

namespace vorn {
namespace {

Status AddSigned(SplineContext context, Span<const int32_t> values, TokenStream* tokens) {
  for (const int32_t value : values) VORN_TRY(tokens->PushBack({context, ZigZagEncode(value)}));
  return Status::Ok();
}

// Rounds to whole pixels, halves away from zero: 2.5 becomes 3.
std::array<int32_t, 2> StartOf(const QuantizedSpline& spline) {
  return {SaturatingCast<int32_t>(std::round(spline.start.x)),
          SaturatingCast<int32_t>(std::round(spline.start.y))};
}

// Starts at (10, 20) and (7, 25) give 10 and 20 as they are, then the steps -3 and 5, zigzag coded
// as 5 and 10.
Status AddStartTokens(Span<const QuantizedSpline> splines, TokenStream* tokens) {
  for (const int32_t coordinate : StartOf(splines.front())) {
    VORN_REQUIRE(coordinate >= 0);
    VORN_TRY(tokens->PushBack({kSplineStartContext, static_cast<uint32_t>(coordinate)}));
  }
  for (size_t i = 1; i < splines.size(); ++i) {
    const auto [x, y] = StartOf(splines[i]);
    // The previous start is rounded too, so rounding errors do not add up along the chain.
    const auto [previous_x, previous_y] = StartOf(splines[i - 1]);
    // The difference of two int32_t values may not fit in one, so it wraps instead of overflowing.
    const int32_t step[] = {WrappingSub(x, previous_x), WrappingSub(y, previous_y)};
    VORN_TRY(AddSigned(kSplineStartContext, step, tokens));
  }
  return Status::Ok();
}

// The delta count comes first, since the number of deltas varies from spline to spline.
Status AddCurveTokens(const QuantizedSpline& spline, TokenStream* tokens) {
  VORN_TRY(
      tokens->PushBack({kSplineDeltaCountContext, static_cast<uint32_t>(spline.deltas.size())}));
  for (const SplineDelta& delta : spline.deltas) {
    VORN_TRY(AddSigned(kSplineDeltaContext, std::array{delta.dx, delta.dy}, tokens));
  }
  for (const auto& dct : spline.color_dct) VORN_TRY(AddSigned(kSplineDctContext, dct, tokens));
  return AddSigned(kSplineDctContext, spline.sigma_dct, tokens);
}

}  // namespace

Status WriteSplines(const SplineSet& splines, BitWriter& writer, StatsLayer layer,
                    EncoderStatsRecord* stats) {
  // With no splines, the count less one would wrap to the largest size.
  VORN_REQUIRE(!splines.empty());
  TokenStream tokens(writer.memory());
  VORN_TRY(
      tokens.PushBack({kSplineCountContext, static_cast<uint32_t>(splines.splines().size() - 1)}));
  VORN_TRY(AddStartTokens(splines.splines(), &tokens));
  VORN_TRY(
      tokens.PushBack({kSplineAdjustmentContext, ZigZagEncode(splines.quantization_adjustment())}));
  for (const QuantizedSpline& spline : splines.splines()) VORN_TRY(AddCurveTokens(spline, &tokens));
  return WriteCodeAndTokens(NoLz77EntropyOptions(), kNumSplineContexts, std::move(tokens), writer,
                            layer, stats);
}

}  // namespace vorn
