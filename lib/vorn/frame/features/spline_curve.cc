/*
 * Turns control points into evenly spaced samples along a smooth curve. SampleSplineCurve builds a
 * CatmullRomSpan for each pair of neighbouring points, cuts it into short lines and feeds their
 * ends to a CurveWalker. The walker carries the distance left over from one line to the next, so
 * the spacing does not restart at a control point.
 */
#include "vorn/frame/features/spline_curve.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace vorn {
namespace {

// The point at `fraction` of the way from `a` to `b`.
SplinePoint Between(SplinePoint a, SplinePoint b, float fraction) {
  return {a.x + fraction * (b.x - a.x), a.y + fraction * (b.y - a.y)};
}

// The reflection of `point` through `centre`: x = 5 seen through 2 gives -1.
SplinePoint Mirrored(SplinePoint point, SplinePoint centre) {
  return {centre.x + (centre.x - point.x), centre.y + (centre.y - point.y)};
}

// The piece of the curve between the middle two of four control points.
class CatmullRomSpan {
 public:
  explicit CatmullRomSpan(const std::array<SplinePoint, 4>& points) : p_(points) {
    for (size_t k = 0; k < 3; ++k) {
      // The square root of the distance makes the curve centripetal. At divides by these, so
      // neighbouring points must differ.
      h_[k] = std::sqrt(std::hypot(p_[k + 1].x - p_[k].x, p_[k + 1].y - p_[k].y));
    }
    knots_ = {0.0f, h_[0], h_[0] + h_[1]};
  }

  SplinePoint At(float fraction) const {
    // Runs from the knot of the second point to that of the third. Three rounds of blending
    // between neighbours reduce four points to one; in the first, the outer lines are extended
    // past their ends.
    const float t = h_[0] + fraction * h_[1];
    std::array<SplinePoint, 3> a;
    for (size_t k = 0; k < 3; ++k) a[k] = Between(p_[k], p_[k + 1], (t - knots_[k]) / h_[k]);
    std::array<SplinePoint, 2> b;
    for (size_t k = 0; k < 2; ++k) {
      b[k] = Between(a[k], a[k + 1], (t - knots_[k]) / (h_[k] + h_[k + 1]));
    }
    return Between(b[0], b[1], (t - knots_[1]) / h_[1]);
  }

 private:
  std::array<SplinePoint, 4> p_;
  std::array<float, 3> h_;  // The distances between knots.
  std::array<float, 3> knots_;
};

// Walks along a polyline and takes a sample after each unit of length.
class CurveWalker {
 public:
  CurveWalker(const CurveWindow& window, ManagedVector<CurveSample>* samples)
      : window_(window), samples_(*samples) {}

  Status Start(SplinePoint point) {
    position_ = point;
    return TakeSample(1.0f);
  }

  Status WalkTo(SplinePoint target) {
    for (;;) {
      const float dx = target.x - position_.x;
      const float dy = target.y - position_.y;
      const float distance = std::sqrt(dy * dy + dx * dx);
      // `walked_` stays below 1, so `distance` is above 0 wherever it divides. With 0.25 walked
      // and 2 to go, samples fall after 0.75 and 1.75, and 0.25 is carried over.
      if (walked_ + distance < 1.0f) {
        walked_ += distance;
        position_ = target;
        return Status::Ok();
      }
      position_ = Between(position_, target, (1.0f - walked_) / distance);
      walked_ = 0;
      VORN_TRY(TakeSample(1.0f));
    }
  }

  // Returns the length of the walk.
  ValueOrStatus<float> Finish() {
    VORN_TRY(TakeSample(walked_));
    // The count includes the first and the final sample, which end no full step. A curve of length
    // 2.5 has samples at 0, 1, 2 and its end: 4 - 2 + 0.5.
    return static_cast<float>(count_ - 2) + walked_;
  }

 private:
  VORN_INLINE Status TakeSample(float length) {
    VORN_REQUIRE(count_ < UINT32_MAX);
    // Samples outside the window are counted too, so that an index still tells how far along the
    // curve a sample lies.
    const CurveSample sample{position_, count_++, length};
    const bool is_inside = position_.x >= window_.min.x && position_.x <= window_.max.x &&
                           position_.y >= window_.min.y && position_.y <= window_.max.y;
    return is_inside ? samples_.PushBack(sample) : Status::Ok();
  }

  CurveWindow window_;
  ManagedVector<CurveSample>& samples_;
  SplinePoint position_{};
  float walked_ = 0;  // Since the last sample.
  uint32_t count_ = 0;
};

}  // namespace

ValueOrStatus<float> SampleSplineCurve(Span<const SplinePoint> control_points,
                                       const CurveWindow& window,
                                       ManagedVector<CurveSample>* samples) {
  constexpr int kLinesPerSpan = 16;
  CurveWalker walker(window, samples);
  VORN_TRY(walker.Start(control_points.front()));
  for (size_t i = 0; i + 1 < control_points.size(); ++i) {
    const SplinePoint from = control_points[i];
    const SplinePoint to = control_points[i + 1];
    // At either end of the curve the missing neighbour is the inner point mirrored through the end
    // point.
    const CatmullRomSpan span(
        {i > 0 ? control_points[i - 1] : Mirrored(to, from), from, to,
         i + 2 < control_points.size() ? control_points[i + 2] : Mirrored(from, to)});
    for (int line = 1; line < kLinesPerSpan; ++line) {
      VORN_TRY(walker.WalkTo(span.At(static_cast<float>(line) / kLinesPerSpan)));
    }
    // The control point itself, not At(1), so that no rounding error enters the next span.
    VORN_TRY(walker.WalkTo(to));
  }
  return walker.Finish();
}

}  // namespace vorn
