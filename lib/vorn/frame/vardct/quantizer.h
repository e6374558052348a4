// The frame-wide scales of quantisation. An HF step is a table entry divided by the block's
// quantisation value and by global scale / 65536; an LF step has the LF quant in place of the
// block's value.

#pragma once

#include <array>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/frame/vardct/dequant_tables.h"
#include "vorn/headers/fields.h"

namespace vorn {

class Quantizer {
 public:
  static constexpr int32_t kGlobalScaleDenominator = 1 << 16;
  // The quantisation value of a block is 1 to this.
  static constexpr int32_t kMaxRawQuant = 256;

  // `tables` must outlive the quantiser.
  explicit Quantizer(const DequantTables& tables, int32_t lf_quant = 64,
                     int32_t global_scale = 1024);

  Status Read(BitReader& reader);

  void SetGlobalScale(int32_t global_scale);

  // To be called when the LF factors of the tables have changed.
  void RecomputeDerived();

  // Leaves the LF image in quantisation steps, which is how a JPEG file stores it.
  void DisableLfScaling();

  const DequantTables& tables() const { return *tables_; }
  int32_t global_scale() const { return global_scale_; }
  int32_t lf_quant() const { return lf_quant_; }
  // global scale / 65536, and its reciprocal.
  float scale() const { return scale_; }
  float inverse_global_scale() const { return inverse_global_scale_; }
  // The LF steps of X, Y and B, and their reciprocals.
  const std::array<float, 3>& lf_multipliers() const { return lf_multipliers_; }
  const std::array<float, 3>& lf_inverse_multipliers() const { return lf_inverse_multipliers_; }

  // For the encoder, whose fields hold the wished-for quantisation value x scale of each block.

  // Chooses the global scale and the LF quant for a field with these statistics.
  void ChooseGlobalScale(float lf_quant_wish, float median, float median_deviation);

  // Rounds that part of the field to quantisation values.
  void SetRawQuantRect(const FloatPlane& field, const Rect& blocks, Int32Plane* raw_field) const;

  // Both of the above, for the whole field. `raw_field` may be null.
  Status SetRawQuantField(float lf_quant_wish, const FloatPlane& field, Int32Plane* raw_field);

 private:
  const DequantTables* tables_;
  int32_t lf_quant_;
  int32_t global_scale_;
  float scale_;
  float inverse_global_scale_;
  std::array<float, 3> lf_multipliers_;
  std::array<float, 3> lf_inverse_multipliers_;
};

struct QuantizerHeader : FieldBundle {
  static QuantizerHeader FromQuantizer(const Quantizer& quantizer);

  Status AcceptVisitor(FieldVisitor& visitor) override;

  uint32_t global_scale = 1;
  uint32_t lf_quant = 1;
};

}  // namespace vorn
