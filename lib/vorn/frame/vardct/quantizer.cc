/*
 * Chooses, stores and codes the integers that set the quantisation: a global scale, an LF quant
 * and one raw value per block. The scale and the LF quant are the base state, from which
 * RecomputeDerived works out the float factors; it must run after either changes. SetRawQuantField
 * derives both from the statistics of the wished field, then SetRawQuantRect rounds each block
 * with the new scale. QuantizerHeader carries the two integers to and from the stream.
 */
#include "vorn/frame/vardct/quantizer.h"

#include <algorithm>
#include <cmath>

#include "vorn/base/integer_math.h"
#include "vorn/base/managed_array.h"

namespace vorn {
namespace {

// Truncates to 1..`largest`; NaN gives 1.
template <typename Real>
int32_t ToPositiveInt(Real value, int32_t largest) {
  return std::clamp(SaturatingCast<int32_t>(value), 1, largest);
}

// Reorders the values.
float Median(ManagedArray<float>& values) {
  // With an even count this is the upper of the two middle values. There must be at least one
  // value.
  float* middle = values.data() + values.size() / 2;
  std::nth_element(values.data(), middle, values.data() + values.size());
  return *middle;
}

}  // namespace

// Keeps a pointer to `tables`, which must outlive the quantizer.
Quantizer::Quantizer(const DequantTables& tables, int32_t lf_quant, int32_t global_scale)
    : tables_(&tables), lf_quant_(lf_quant), global_scale_(global_scale) {
  RecomputeDerived();
}

Status Quantizer::Read(BitReader& reader) {
  QuantizerHeader header;
  VORN_TRY(ReadFieldBundle(reader, header));
  // Set before the scale, because SetGlobalScale recomputes the factors from both.
  lf_quant_ = static_cast<int32_t>(header.lf_quant);
  SetGlobalScale(static_cast<int32_t>(header.global_scale));
  return Status::Ok();
}

void Quantizer::SetGlobalScale(int32_t global_scale) {
  global_scale_ = global_scale;
  RecomputeDerived();
}

// Divides by the scale and the LF quant, so neither may be 0.
void Quantizer::RecomputeDerived() {
  constexpr double kDenominator = kGlobalScaleDenominator;
  scale_ = static_cast<float>(global_scale_ / kDenominator);
  inverse_global_scale_ = static_cast<float>(kDenominator / global_scale_);
  const auto lf_quant = static_cast<float>(lf_quant_);
  for (size_t c = 0; c < 3; ++c) {
    lf_multipliers_[c] = inverse_global_scale_ / lf_quant * tables_->lf_factors()[c];
    lf_inverse_multipliers_[c] = tables_->lf_inverse_factors()[c] * (scale_ * lf_quant);
  }
}

// Lasts until the next RecomputeDerived, which overwrites both arrays.
void Quantizer::DisableLfScaling() {
  lf_multipliers_.fill(1.0f);
  lf_inverse_multipliers_.fill(1.0f);
}

void Quantizer::ChooseGlobalScale(float lf_quant_wish, float median, float median_deviation) {
  // A somewhat coarser than typical block should get this quantisation value...
  constexpr float kTargetRawQuant = 5.0f;
  constexpr int32_t kMaxGlobalScale = kGlobalScaleDenominator / 2;
  // ...unless that leaves the LF quant under 10, too coarse to be rounded.
  constexpr float kScaleForLfQuant16 = kGlobalScaleDenominator / 16;
  // At the limit the LF quant is 16 / 1.6 = 10. Truncating the scale can but raise it.
  constexpr double kLfSlack = 1.6;

  const float wish = (median - median_deviation) * float{kGlobalScaleDenominator} / kTargetRawQuant;
  const double limit = static_cast<double>(lf_quant_wish * kScaleForLfQuant16) * kLfSlack;
  SetGlobalScale(
      std::min(ToPositiveInt(wish, kMaxGlobalScale), ToPositiveInt(limit, kMaxGlobalScale)));
  // Uses the inverse that SetGlobalScale has just updated. That call still saw the old LF quant,
  // hence the second recomputation.
  lf_quant_ = ToPositiveInt(lf_quant_wish * inverse_global_scale_ + 0.5f, kGlobalScaleDenominator);
  RecomputeDerived();
}

void Quantizer::SetRawQuantRect(const FloatPlane& field, const Rect& blocks,
                                Int32Plane* raw_field) const {
  for (size_t y = blocks.y0; y < blocks.y1(); ++y) {
    const float* row = field.Row(y) + blocks.x0;
    int32_t* raw_row = raw_field->Row(y) + blocks.x0;
    for (size_t x = 0; x < blocks.xsize; ++x) {
      // Adding 0.5 before truncation rounds to the nearest integer: 4.6 becomes 5.
      raw_row[x] = ToPositiveInt(row[x] * inverse_global_scale_ + 0.5f, kMaxRawQuant);
    }
  }
}

Status Quantizer::SetRawQuantField(float lf_quant_wish, const FloatPlane& field,
                                   Int32Plane* raw_field) {
  const size_t xsize = field.xsize();
  const size_t ysize = field.ysize();
  VORN_REQUIRE(xsize != 0 && ysize != 0);
  VORN_TRY_ASSIGN(ManagedArray<float> values,
                  ManagedArray<float>::Create(field.memory(), xsize * ysize));
  // Copied because the median reorders its input, and `field` must stay intact.
  for (size_t y = 0; y < ysize; ++y) std::copy_n(field.Row(y), xsize, values.data() + y * xsize);
  // Selection needs a total order, which NaN would break.
  for (float& value : values) value = std::isfinite(value) ? value : 0.0f;
  const float median = Median(values);
  // The order is already lost, but deviations don't need it. For 1, 2, 3, 4, 100 the median is 3
  // and the median deviation 1, so the outlier hardly counts.
  for (float& value : values) value = std::abs(value - median);
  ChooseGlobalScale(lf_quant_wish, median, Median(values));

  // Without an output plane, the call just chooses the scale and the LF quant.
  if (raw_field == nullptr) return Status::Ok();
  VORN_REQUIRE(raw_field->xsize() == xsize && raw_field->ysize() == ysize);
  SetRawQuantRect(field, Rect::Of(field), raw_field);
  return Status::Ok();
}

QuantizerHeader QuantizerHeader::FromQuantizer(const Quantizer& quantizer) {
  QuantizerHeader header;
  header.global_scale = static_cast<uint32_t>(quantizer.global_scale());
  header.lf_quant = static_cast<uint32_t>(quantizer.lf_quant());
  return header;
}

Status QuantizerHeader::AcceptVisitor(FieldVisitor& visitor) {
  // The four ranges join without gaps: 1 to 2048, to 4096, to 8192 and to 73728. None contains 0,
  // which RecomputeDerived could not divide by.
  VORN_TRY(visitor.VisitU32(
      {BitsOffset(11, 1), BitsOffset(11, 2049), BitsOffset(12, 4097), BitsOffset(16, 8193)}, 1,
      &global_scale));
  // The value 16 takes no extra bits; the other choices all start at 1 and reach 32, 256 and
  // 65536.
  return visitor.VisitU32({Val(16), BitsOffset(5, 1), BitsOffset(8, 1), BitsOffset(16, 1)}, 1,
                          &lf_quant);
}

}  // namespace vorn
