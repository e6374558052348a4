/*
 * Creates the per-tile planes of prediction factors and reads the frame-wide values that turn
 * stored factors into real ones. Create zeroes the planes, and DecodeHeader then replaces the
 * scalar fields unless the stream signals defaults.
 */
#include "vorn/frame/vardct/chroma_from_luma_map.h"

#include <cmath>

#include "vorn/base/integer_math.h"
#include "vorn/base/plane_ops.h"

namespace vorn {
namespace {

constexpr float kMaxBaseCorrelation = 4.0f;

Status ReadBaseCorrelation(BitReader& reader, float* base) {
  VORN_TRY(ReadF16Field(reader, base));
  // A NaN fails this comparison too.
  VORN_REQUIRE(std::abs(*base) <= kMaxBaseCorrelation);
  return Status::Ok();
}

int32_t ReadLfFactor(BitReader& reader) {
  // The bits hold the factor plus 128, so 128 reads as 0 and 255 as 127.
  return static_cast<int32_t>(reader.ReadBits32(8)) + INT8_MIN;
}

}  // namespace

ValueOrStatus<ChromaFromLumaMap> ChromaFromLumaMap::Create(const VornMemoryManager* memory,
                                                           size_t xsize, size_t ysize,
                                                           bool predict_b_from_y) {
  ChromaFromLumaMap map;
  for (ImagePlane<int8_t>* plane : {&map.x_factors, &map.b_factors}) {
    // Partial tiles count: 65 pixels need two tiles.
    VORN_TRY_ASSIGN(*plane, ImagePlane<int8_t>::Create(memory, DivCeil(xsize, kColorTileDim),
                                                       DivCeil(ysize, kColorTileDim)));
    ZeroFillPlane(plane);
  }
  if (!predict_b_from_y) map.base_b = 0.0f;
  return map;
}

Status ChromaFromLumaMap::DecodeHeader(BitReader& reader) {
  const bool all_default = reader.ReadBool();
  // Leaves the fields as they were, so the map must still hold its defaults here.
  if (all_default) return Status::Ok();
  color_factor = ReadU32Field(kColorFactorCoding, reader);
  VORN_TRY(ReadBaseCorrelation(reader, &base_x));
  VORN_TRY(ReadBaseCorrelation(reader, &base_b));
  lf_x = ReadLfFactor(reader);
  lf_b = ReadLfFactor(reader);
  return Status::Ok();
}

bool ChromaFromLumaMap::HasDefaultHeader() const {
  // A map created without prediction of B has base_b 0 and so is not default.
  return color_factor == kDefaultColorFactor && base_x == 0.0f && base_b == kDefaultBaseB &&
         lf_x == 0 && lf_b == 0;
}

}  // namespace vorn
