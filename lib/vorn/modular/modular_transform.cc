/*
 * Lays out the transform records for a field visitor and builds ready-made ones. The kind is
 * visited first because it decides which other fields follow. The order of the visits and the
 * ranges passed to them define the coded layout, so changing either changes how a stream is
 * understood. Each check stands right after the field it tests, before the value is cast or used
 * further.
 */
#include "vorn/modular/modular_transform.h"

namespace vorn {
namespace {

// The four ranges join without gap or overlap: 0 to 7, 8 to 71, 72 to 1095 and 1096 to 9287.
Status VisitBeginChannel(FieldVisitor& visitor, uint32_t* begin_channel) {
  return visitor.VisitU32({Bits(3), BitsOffset(6, 8), BitsOffset(10, 72), BitsOffset(13, 1096)}, 0,
                          begin_channel);
}

}  // namespace

Status SqueezeStep::AcceptVisitor(FieldVisitor& visitor) {
  VORN_TRY(visitor.VisitBool(false, &horizontal));
  VORN_TRY(visitor.VisitBool(false, &in_place));
  VORN_TRY(VisitBeginChannel(visitor, &begin_channel));
  return visitor.VisitU32({Val(1), Val(2), Val(3), BitsOffset(4, 4)}, 2, &num_channels);
}

Status SqueezeStep::CheckRange(size_t channel_count) const {
  // The sum is taken in 64 bits: in 32, a begin of 4294967295 and a count of 1 would wrap to 0 and
  // pass. Begin 2 with count 2 fits a list of 4 channels, but not one of 3.
  VORN_REQUIRE(num_channels > 0 && uint64_t{begin_channel} + num_channels <= channel_count);
  return Status::Ok();
}

ModularTransform ModularTransform::Rct(uint32_t begin_channel, uint32_t rct_type) {
  ModularTransform transform;
  transform.begin_channel = begin_channel;
  transform.rct_type = rct_type;
  return transform;
}

ModularTransform ModularTransform::Palette(uint32_t begin_channel, uint32_t num_channels,
                                           uint32_t max_colors) {
  ModularTransform transform;
  transform.kind = ModularTransformKind::kPalette;
  transform.begin_channel = begin_channel;
  transform.num_channels = num_channels;
  transform.num_colors = max_colors;
  return transform;
}

ModularTransform ModularTransform::DefaultSqueeze() {
  ModularTransform transform;
  transform.kind = ModularTransformKind::kSqueeze;
  return transform;
}

Status ModularTransform::AcceptVisitor(FieldVisitor& visitor) {
  VORN_TRY(visitor.VisitU32As({Val(0), Val(1), Val(2), Val(3)}, ModularTransformKind::kRct, &kind));
  // The list above can also yield 3, which is no transform.
  VORN_REQUIRE(kind <= ModularTransformKind::kSqueeze);
  if (visitor.When(kind != ModularTransformKind::kSqueeze)) {
    VORN_TRY(VisitBeginChannel(visitor, &begin_channel));
  }
  if (visitor.When(kind == ModularTransformKind::kRct)) {
    VORN_TRY(visitor.VisitU32({Val(6), Bits(2), BitsOffset(4, 2), BitsOffset(6, 10)}, kRctYCoCg,
                              &rct_type));
    // The last range reaches 73, but a type from 42 on would index past the six permutations in
    // rct.cc.
    VORN_REQUIRE(rct_type < kNumRctTypes);
  }
  if (visitor.When(kind == ModularTransformKind::kPalette)) VORN_TRY(VisitPalette(visitor));
  if (visitor.When(kind == ModularTransformKind::kSqueeze)) VORN_TRY(VisitSqueeze(visitor));
  return Status::Ok();
}

Status ModularTransform::VisitPalette(FieldVisitor& visitor) {
  VORN_TRY(visitor.VisitU32({Val(1), Val(3), Val(4), BitsOffset(13, 1)}, 3, &num_channels));
  VORN_TRY(
      visitor.VisitU32({Bits(8), BitsOffset(10, 256), BitsOffset(12, 1280), BitsOffset(16, 5376)},
                       256, &num_colors));
  VORN_TRY(visitor.VisitU32({Val(0), BitsOffset(8, 1), BitsOffset(10, 257), BitsOffset(16, 1281)},
                            0, &num_deltas));
  uint32_t predictor_id = static_cast<uint32_t>(predictor);
  VORN_TRY(visitor.VisitBits(4, 0, &predictor_id));
  // Four bits also hold 14 and 15, which are choices for the encoder and not predictors of a
  // stream.
  VORN_REQUIRE(predictor_id < kNumPredictors);
  predictor = static_cast<Predictor>(predictor_id);
  return Status::Ok();
}

Status ModularTransform::VisitSqueeze(FieldVisitor& visitor) {
  uint32_t num_steps = static_cast<uint32_t>(squeeze_steps.size());
  VORN_TRY(visitor.VisitU32({Val(0), BitsOffset(4, 1), BitsOffset(6, 9), BitsOffset(8, 41)}, 0,
                            &num_steps));
  // The count is at most 41 + 255 = 296, which bounds this allocation before a step is visited. An
  // unchanged count leaves the steps as they are.
  squeeze_steps.resize(num_steps);
  for (SqueezeStep& step : squeeze_steps) VORN_TRY(visitor.VisitNested(step));
  return Status::Ok();
}

}  // namespace vorn
