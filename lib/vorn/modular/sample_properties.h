// Computes the properties that an MA tree decides on, sample by sample.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_array.h"
#include "vorn/base/simd.h"
#include "vorn/modular/ma_tree.h"
#include "vorn/modular/modular_image.h"
#include "vorn/modular/predictor.h"

namespace vorn {

class SampleProperties {
 public:
  // The trees of the usual efforts split on none of these.
  static constexpr bool IsRare(int32_t number) {
    using namespace property;
    return (number >= kX && number < kGradient) ||
           (number > kNorthMinusNorthEast && number != kWeightedError);
  }

  // The rare properties are computed only `with_rare`. Those of more than `num_references` earlier
  // channels are 0, as are those of channels that the image lacks. The image outlives this object.
  Status Init(const ModularImage& image, size_t channel, size_t stream_index, size_t num_references,
              bool with_rare);

  void BeginRow(size_t y);

  // For each column in turn. Returns all properties, by number.
  VORN_INLINE const int32_t* Compute(size_t x, const Neighbours& at, int32_t weighted_error) {
    using namespace property;
    if (with_rare_) ComputeRare(x, at);
    values_[kGradient] = WrappingSub(WrappingAdd(at.w, at.n), at.nw);
    values_[kWestMinusNorthWest] = WrappingSub(at.w, at.nw);
    values_[kNorthWestMinusNorth] = WrappingSub(at.nw, at.n);
    values_[kNorthMinusNorthEast] = WrappingSub(at.n, at.ne);
    values_[kWeightedError] = weighted_error;
    return values_.data();
  }

 private:
  static constexpr size_t kMaxReferences = property::NumReferencesFor(property::kCount - 1);

  // While kGradient is still that of the previous sample.
  VORN_INLINE void ComputeRare(size_t x, const Neighbours& at) {
    using namespace property;
    values_[kX] = static_cast<int32_t>(x);
    values_[kAbsNorth] = WrappingAbs(at.n);
    values_[kAbsWest] = WrappingAbs(at.w);
    values_[kNorth] = at.n;
    values_[kWest] = at.w;
    values_[kWestMinusItsGradient] = WrappingSub(at.w, values_[kGradient]);
    values_[kNorthMinusNorthNorth] = WrappingSub(at.n, at.nn);
    values_[kWestMinusWestWest] = WrappingSub(at.w, at.ww);
    static_assert(kPerReference == kLanes);
    for (size_t k = 0; k < num_references_; ++k) {
      Store(Load(&reference_row_[(x * num_references_ + k) * kPerReference]),
            &values_[kFirstReference + k * kPerReference]);
    }
  }

  void FillPreviousChannelProperties(size_t reference, size_t y);

  std::array<int32_t, property::kCount> values_{};
  bool with_rare_ = false;
  size_t num_references_ = 0;
  std::array<const ModularChannel*, kMaxReferences> references_{};
  // The current row's properties from earlier channels, column by column.
  ManagedArray<int32_t> reference_row_;
};

}  // namespace vorn
