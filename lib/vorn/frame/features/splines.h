// Splines: smooth curves of varying colour and width that are added to a frame.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/managed_vector.h"
#include "vorn/base/plane.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/frame/features/quantized_spline.h"
#include "vorn/frame/features/spline_segments.h"

namespace vorn {

// The contexts of the splines' stream.
enum SplineContext : uint32_t {
  kSplineAdjustmentContext = 0,
  kSplineStartContext = 1,
  kSplineCountContext = 2,
  kSplineDeltaCountContext = 3,
  kSplineDeltaContext = 4,
  kSplineDctContext = 5,
  kNumSplineContexts = 6,
};

// The splines of a frame. They are decoded or assigned, then prepared once, and can then be drawn
// from several threads at once.
class SplineSet {
 public:
  explicit SplineSet(const VornMemoryManager* memory);

  // Replaces the contents. The frame's `pixel_count` limits the number of control points.
  Status Decode(BitReader& reader, uint64_t pixel_count);

  // Replaces the contents with copies of `splines`.
  Status Assign(int32_t quantization_adjustment, Span<const QuantizedSpline> splines);

  void Clear();

  bool empty() const { return splines_.empty(); }
  int32_t quantization_adjustment() const { return quantization_adjustment_; }
  Span<const QuantizedSpline> splines() const { return splines_; }

  // Builds the drawing cache for an image of this size, given the frame's base correlations of X
  // and B with Y. Fails for invalid splines and for those that would take too long to draw.
  Status PrepareSegments(size_t xsize, size_t ysize, float y_to_x, float y_to_b);

  // Draws onto columns x0 to x1 - 1 of row `y`. The rows point at column x0.
  void AddToRow(const std::array<float*, 3>& rows, size_t y, size_t x0, size_t x1) const {
    DrawSplineSegments(1.0f, rows, y, x0, x1);
  }

  void SubtractFrom(FloatImage* image) const;

 private:
  void ClearSegments();
  Status IndexSegmentsByRow();
  void DrawSplineSegments(float sign, const std::array<float*, 3>& rows, size_t y, size_t x0,
                          size_t x1) const;

  const VornMemoryManager* memory_;
  int32_t quantization_adjustment_ = 0;
  ManagedVector<QuantizedSpline> splines_;

  // Row y is touched by the segments that segment_indices_ names from position row_starts_[y] up to
  // row_starts_[y + 1].
  ManagedVector<SplineSegment> segments_;
  ManagedVector<uint32_t> segment_indices_;
  ManagedVector<uint32_t> row_starts_;
};

}  // namespace vorn
