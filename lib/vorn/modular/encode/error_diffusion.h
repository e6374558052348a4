// Spreads the error of each approximated sample of one channel over the samples that follow it.

#pragma once

#include <cstddef>

#include "vorn/base/plane.h"

namespace vorn {

class ErrorDiffusion {
 public:
  static ValueOrStatus<ErrorDiffusion> Create(const VornMemoryManager* memory, size_t width);

  // What earlier samples have left for column `x` of the current row.
  float Pending(size_t x) const { return rows_.Row(current_)[kMargin + x]; }

  void Spread(size_t x, float error);
  void NextRow();

 private:
  static constexpr size_t kNumRows = 3;
  static constexpr size_t kMargin = 2;

  // A ring of the current row and the two below it.
  FloatPlane rows_;
  size_t current_ = 0;
};

}  // namespace vorn
