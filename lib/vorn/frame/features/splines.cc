/*
 * Reads or copies a frame's quantized splines, turns them into segments, and draws those segments
 * row by row. Decode and Assign both replace the splines and drop the segments, so PrepareSegments
 * must follow before anything is drawn. It dequantizes the splines, collects their segments and
 * has IndexSegmentsByRow list them by row, so that drawing a row visits just the segments that
 * touch it.
 */
#include "vorn/frame/features/splines.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <utility>

#include "vorn/entropy/decode/context_reader.h"

namespace vorn {
namespace {

// The first point is stored as it is, and the others as differences from the one before: 10, 20
// and then -3, 5 give 7, 25. Since every sum is checked, the 64-bit totals cannot build up to an
// overflow.
Status ReadStartingPoints(ContextReader& stream, size_t count, ManagedVector<SplinePoint>* points) {
  int64_t x = stream.Read(kSplineStartContext);
  int64_t y = stream.Read(kSplineStartContext);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) {
      x += stream.ReadSigned(kSplineStartContext);
      y += stream.ReadSigned(kSplineStartContext);
    }
    VORN_REQUIRE(InSplineRange(x, y));
    VORN_TRY(points->PushBack({static_cast<float>(x), static_cast<float>(y)}));
  }
  return Status::Ok();
}

Status ReadDct(ContextReader& stream, std::array<int32_t, kSplineDctSize>* dct) {
  for (int32_t& coefficient : *dct) {
    coefficient = stream.ReadSigned(kSplineDctContext);
    // The negative of INT32_MIN does not fit in 32 bits.
    VORN_REQUIRE(coefficient != INT32_MIN);
  }
  return Status::Ok();
}

// Everything but the starting point.
Status ReadSpline(ContextReader& stream, size_t max_deltas, QuantizedSpline* spline) {
  constexpr int64_t kDeltaLimit = 1 << 30;
  const uint32_t num_deltas = stream.Read(kSplineDeltaCountContext);
  // Checked before the resize, so the stream cannot ask for more memory than the budget allows.
  VORN_REQUIRE(num_deltas <= max_deltas);
  VORN_TRY(spline->deltas.ResizeUninitialized(num_deltas));
  // Takes 64 bits because the absolute value of INT32_MIN would overflow in 32.
  const auto in_range = [](int64_t delta) { return std::abs(delta) < kDeltaLimit; };
  for (SplineDelta& delta : spline->deltas) {
    delta.dx = stream.ReadSigned(kSplineDeltaContext);
    delta.dy = stream.ReadSigned(kSplineDeltaContext);
    VORN_REQUIRE(in_range(delta.dx) && in_range(delta.dy));
  }
  for (auto& dct : spline->color_dct) VORN_TRY(ReadDct(stream, &dct));
  return ReadDct(stream, &spline->sigma_dct);
}

}  // namespace

SplineSet::SplineSet(const VornMemoryManager* memory)
    : memory_(memory),
      splines_(memory),
      segments_(memory),
      segment_indices_(memory),
      row_starts_(memory) {}

Status SplineSet::Decode(BitReader& reader, uint64_t pixel_count) {
  constexpr uint64_t kMaxControlPoints = 1 << 20;
  Clear();
  ContextReader stream(reader);
  VORN_TRY(stream.Begin(memory_, kNumSplineContexts));

  // One budget for the starting points and deltas of all splines. With 100 pixels it is 50: three
  // splines leave 47 for deltas, and if the first takes 10, the next may take 37.
  auto points_left = static_cast<size_t>(std::min(pixel_count / 2, kMaxControlPoints));
  const uint32_t count_less_one = stream.Read(kSplineCountContext);
  // Comparing before the 1 is added avoids a wrap to 0. A frame of fewer than 2 pixels has no
  // budget and fails here.
  VORN_REQUIRE(count_less_one < points_left);
  ManagedVector<SplinePoint> starts(memory_);
  VORN_TRY(ReadStartingPoints(stream, count_less_one + 1, &starts));
  points_left -= starts.size();

  quantization_adjustment_ = stream.ReadSigned(kSplineAdjustmentContext);
  for (const SplinePoint& start : starts) {
    QuantizedSpline spline{start, ManagedVector<SplineDelta>(memory_)};
    VORN_TRY(ReadSpline(stream, points_left, &spline));
    points_left -= spline.deltas.size();
    VORN_TRY(splines_.PushBack(std::move(spline)));
  }
  return stream.CheckFinalState();
}

Status SplineSet::Assign(int32_t quantization_adjustment, Span<const QuantizedSpline> splines) {
  // Releases the old splines before copying, so `splines` must not be a view of this set's own.
  Clear();
  quantization_adjustment_ = quantization_adjustment;
  for (const QuantizedSpline& spline : splines) {
    QuantizedSpline copy{spline.start, ManagedVector<SplineDelta>(memory_), spline.color_dct,
                         spline.sigma_dct};
    VORN_TRY(copy.deltas.Assign(spline.deltas));
    VORN_TRY(splines_.PushBack(std::move(copy)));
  }
  return Status::Ok();
}

void SplineSet::Clear() {
  quantization_adjustment_ = 0;
  splines_.Release();
  ClearSegments();
}

void SplineSet::ClearSegments() {
  segments_.Release();
  segment_indices_.Release();
  row_starts_.Release();
}

Status SplineSet::PrepareSegments(size_t xsize, size_t ysize, float y_to_x, float y_to_b) {
  ClearSegments();
  DequantizedSpline dequantized(memory_);
  // The first round refuses an excessive frame before any time is spent on its curves.
  for (const bool build : {false, true}) {
    // A new dequantizer for each round, so that the second starts from the same state as the
    // first.
    SplineDequantizer dequantizer(quantization_adjustment_, y_to_x, y_to_b,
                                  uint64_t{xsize} * ysize);
    for (const QuantizedSpline& spline : splines_) {
      VORN_TRY(dequantizer.Dequantize(spline, &dequantized));
      if (build) VORN_TRY(AppendSplineSegments(dequantized, xsize, ysize, &segments_));
    }
  }
  return IndexSegmentsByRow();
}

Status SplineSet::IndexSegmentsByRow() {
  if (segments_.empty()) return Status::Ok();
  uint64_t num_entries = 0;
  uint32_t num_rows = 0;
  for (const SplineSegment& segment : segments_) {
    num_entries += segment.y1 - segment.y0;
    num_rows = std::max(num_rows, segment.y1);
  }
  // Positions in the index are stored as 32 bits.
  VORN_REQUIRE(num_entries <= UINT32_MAX);
  VORN_TRY(segment_indices_.ResizeUninitialized(num_entries));
  // One entry more than there are rows, so that the last row also has a next entry to end at. The
  // counting below starts from zeros.
  VORN_TRY(row_starts_.Resize(uint64_t{num_rows} + 1));

  // Each entry first becomes the end of its row, and moves back to the start as the row is filled.
  for (const SplineSegment& segment : segments_) {
    for (size_t y = segment.y0; y < segment.y1; ++y) ++row_starts_[y];
  }
  // With segments on rows 0-1 and 1-2 the counts 1, 2, 1, 0 become the ends 1, 3, 4, 4, and
  // filling moves them back to 0, 1, 3, 4.
  std::partial_sum(row_starts_.begin(), row_starts_.end(), row_starts_.begin());
  // Going backwards leaves the segments of a row in rising order, so the float additions happen in
  // the order of the splines.
  for (auto index = static_cast<uint32_t>(segments_.size()); index-- > 0;) {
    const SplineSegment& segment = segments_[index];
    for (size_t y = segment.y0; y < segment.y1; ++y) segment_indices_[--row_starts_[y]] = index;
  }
  return Status::Ok();
}

void SplineSet::DrawSplineSegments(float sign, const std::array<float*, 3>& rows, size_t y,
                                   size_t x0, size_t x1) const {
  // Rows below the lowest segment have no entry. The same test covers a set without segments,
  // whose index is empty.
  if (y + 1 >= row_starts_.size()) return;
  for (size_t i = row_starts_[y]; i < row_starts_[y + 1]; ++i) {
    DrawSplineSegment(segments_[segment_indices_[i]], sign, y, x0, x1, rows);
  }
}

void SplineSet::SubtractFrom(FloatImage* image) const {
  for (size_t y = 0; y < image->ysize(); ++y) {
    DrawSplineSegments(-1.0f, {image->Row(0, y), image->Row(1, y), image->Row(2, y)}, y, 0,
                       image->xsize());
  }
}

}  // namespace vorn
