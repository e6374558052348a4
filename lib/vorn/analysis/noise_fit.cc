/*
 * Finds the curve of noise level over intensity that best matches the samples, by weighted least
 * squares with a penalty for steps between neighbouring points. FitNoiseTable starts Minimize from
 * a flat curve at the mean level, and Minimize evaluates NoiseFitLoss, which adds the penalty to
 * SampleLoss. The final check uses SampleLoss alone, and a poor match gives zeros.
 */
#include "vorn/analysis/noise_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace vorn {
namespace {

constexpr size_t kNumPoints = std::tuple_size_v<NoiseIntensityTable>;
// Too much noise is worse than too little.
constexpr double kOverestimateWeight = 1.1;
constexpr double kSmoothnessWeight = 0.005;
constexpr float kMaxMeanLoss = 0.001f;

using Vector = std::array<double, kNumPoints>;

double Dot(const Vector& a, const Vector& b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

Vector AddScaled(Vector base, double factor, const Vector& step) {
  for (size_t i = 0; i < kNumPoints; ++i) base[i] += factor * step[i];
  return base;
}

struct Loss {
  double value = 0;
  // Minus half of the gradient.
  Vector descent{};
};

Loss SampleLoss(Span<const NoiseSample> samples, const Vector& curve) {
  Loss loss;
  for (const NoiseSample& sample : samples) {
    // Intensity 1 falls on the last point but one, and the last point serves brighter samples. If
    // there are 8 points, 0.4 gives position 2.4, hence 0.6 of curve[2] and 0.4 of curve[3].
    const float position = std::max(sample.intensity * (kNumPoints - 2), 0.0f);
    const bool is_inside = position < kNumPoints - 1;
    const size_t i = is_inside ? static_cast<size_t>(position) : kNumPoints - 2;
    const double fraction = is_inside ? position - static_cast<float>(i) : 1.0;
    const double error = curve[i + 1] * fraction + curve[i] * (1 - fraction) - sample.level;
    const double weight = error > 0 ? kOverestimateWeight : 1.0;
    loss.value += weight * error * error;
    loss.descent[i] -= weight * (1 - fraction) * error;
    loss.descent[i + 1] -= weight * fraction * error;
  }
  return loss;
}

Loss NoiseFitLoss(Span<const NoiseSample> samples, const Vector& curve) {
  Loss loss = SampleLoss(samples, curve);
  // Scaled by the number of samples because SampleLoss is a sum, so the balance holds for few or
  // many.
  const double weight = kSmoothnessWeight * static_cast<double>(samples.size());
  for (size_t i = 0; i + 1 < kNumPoints; ++i) {
    const double step = curve[i] - curve[i + 1];
    loss.value += weight * step * step;
    loss.descent[i] -= weight * step;
    loss.descent[i + 1] += weight * step;
  }
  return loss;
}

// The scaled conjugate gradient method: `damping` stands in for a line search, and follows how well
// the quadratic model has predicted each step.
Vector Minimize(Span<const NoiseSample> samples, Vector curve) {
  constexpr int kMaxIterations = 40;
  constexpr double kProbeLength = 1e-4;
  constexpr double kConverged = 1e-16;

  Loss loss = NoiseFitLoss(samples, curve);
  Vector previous_descent = loss.descent;
  Vector direction = loss.descent;
  double damping = 1, slope = 0, squared_length = 0, curvature = 0;
  bool moved = true;
  size_t num_moves = 0;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    // A rejected step leaves curve and direction as they were, so these values still hold and only
    // the damping differs.
    if (moved) {
      if (Dot(direction, loss.descent) <= 0) direction = loss.descent;
      slope = -Dot(direction, loss.descent);
      squared_length = Dot(direction, direction);
      // The probe lies 1e-4 from the curve however long the direction is.
      const double probe = kProbeLength / std::sqrt(squared_length);
      const Loss nearby = NoiseFitLoss(samples, AddScaled(curve, probe, direction));
      curvature = Dot(direction, AddScaled(loss.descent, -1, nearby.descent)) / probe;
    }
    double damped_curvature = curvature + damping * squared_length;
    if (damped_curvature <= 0) {
      // Raises the damping until the sum above is positive: curvature -3, squared_length 1 and
      // damping 1 give a damping of 4, and -3 + 4 = 1.
      damped_curvature = damping * squared_length;
      damping -= curvature / squared_length;
    }

    const double step = -slope / damped_curvature;
    const Vector trial = AddScaled(curve, step, direction);
    const Loss trial_loss = NoiseFitLoss(samples, trial);
    const double agreement = 2 * (trial_loss.value - loss.value) / (step * slope);
    // step * slope is negative, so this holds exactly when the loss has not risen.
    moved = agreement >= 0;
    if (moved) {
      curve = trial;
      previous_descent = loss.descent;
      loss = trial_loss;
      ++num_moves;
      if (Dot(loss.descent, loss.descent) <= kConverged) break;
    }
    if (agreement < 0.25) damping = std::min(4 * damping, 1e15);
    if (agreement > 0.75) damping = std::max(0.25 * damping, 1e-15);

    // There are no more conjugate directions than unknowns, so the search then starts afresh from
    // the steepest descent.
    if (num_moves % kNumPoints == 0) {
      direction = loss.descent;
      damping = 1;
    } else if (moved) {
      // slope still belongs to the direction just followed; it is negative, hence previous minus
      // current.
      const double carry = Dot(AddScaled(previous_descent, -1, loss.descent), loss.descent) / slope;
      direction = AddScaled(loss.descent, carry, direction);
    }
  }
  return curve;
}

}  // namespace

NoiseIntensityTable FitNoiseTable(Span<const NoiseSample> samples) {
  float total_level = 0.0f;
  for (const NoiseSample& sample : samples) total_level += sample.level;
  Vector flat;
  flat.fill(total_level / static_cast<float>(samples.size()));
  const Vector curve = Minimize(samples, flat);

  NoiseIntensityTable table{};
  const double mean_loss = SampleLoss(samples, curve).value / static_cast<double>(samples.size());
  // Written so that a NaN loss is turned away as well.
  if (!(static_cast<float>(mean_loss) <= kMaxMeanLoss)) return table;
  for (size_t i = 0; i < kNumPoints; ++i) table[i] = static_cast<float>(std::max(curve[i], 0.0));
  return table;
}

}  // namespace vorn
