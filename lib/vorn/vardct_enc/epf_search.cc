/*
 * Chooses the sharpness of the edge-preserving filter for each block by trying it out.
 * ChooseEpfSharpness decodes the frame once per candidate, with that candidate in every block, and
 * MeasureBlockErrors compares each result with the original. SharpnessChooser then weighs these
 * errors against the cost of coding the choices, in two sweeps over the blocks. The sharpness
 * plane of the state serves three purposes in turn: input to the trial decodes, storage for
 * candidate indices, and the final map of values.
 */
#include "vorn/vardct_enc/epf_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "vorn/base/plane_ops.h"
#include "vorn/base/simd.h"
#include "vorn/vardct_enc/trial_decoder.h"

namespace vorn {
namespace {

constexpr uint8_t kNeutralSharpness = 4;
constexpr float kMinSearchedDistance = 0.5f;
constexpr SpeedTier kFastestSearchTier = 4;

// The first is always 0, which turns the filter off.
constexpr size_t kMaxCandidates = 3;
constexpr uint8_t kShortDistanceCandidates[] = {0, 2, 7};
constexpr uint8_t kLongDistanceCandidates[] = {0, 4};
constexpr float kLongDistance = 4.5f;

// Relative to Y.
constexpr double kXErrorWeight = 12.339445295782363;
constexpr double kBErrorWeight = 0.2;

// Adds the masked squared errors of one row of pixels to the sums of their blocks.
void AddRowErrors(const float* original, const float* decoded, const float* mask, size_t xsize,
                  float* VORN_RESTRICT block_sums) {
  // The last vector of a row may reach past its end, and those lanes must not count: with xsize 10
  // and x 8, only lanes 0 and 1 are kept. A vector does not straddle two blocks, so one index
  // serves all its lanes.
  for (size_t x = 0; x < xsize; x += kLanes) {
    const Float4 error = Load(decoded + x) - Load(original + x);
    const Float4 masked = Load(mask + x) * Load(mask + x) * error * error;
    const auto inside = As<float>(FromLanes(0, 1, 2, 3) < static_cast<int32_t>(xsize - x));
    VORN_UNROLL
    for (const float term : ToLanes(ZeroUnless(inside, masked))) block_sums[x / kBlockDim] += term;
  }
}

ValueOrStatus<FloatPlane> MeasureBlockErrors(const FloatImage& original, const FloatImage& decoded,
                                             const FrameEncoderState& state, RunnerHandle runner) {
  const FrameSizes& sizes = state.sizes;
  VORN_TRY_ASSIGN(FloatImage sums,
                  FloatImage::Create(state.memory, sizes.xsize_blocks, sizes.ysize_blocks));
  // AddRowErrors only adds, so the sums must start at 0.
  ZeroFillThreePlaneImage(&sums);
  // Each task writes just its own row of sums, so the tasks need no locking.
  VORN_TRY(RunParallel(runner, sizes.ysize_blocks, NoopThreadInit, [&](uint32_t by, size_t) {
    for (size_t y = by * kBlockDim; y < std::min((by + 1) * kBlockDim, sizes.ysize); ++y) {
      for (size_t c = 0; c < 3; ++c) {
        AddRowErrors(original.Row(c, y), decoded.Row(c, y), state.pixel_mask_field.Row(y),
                     sizes.xsize, sums.Row(c, by));
      }
    }
    // The Y sums double as the totals, and that plane alone is handed back.
    float* total = sums.Row(1, by);
    for (size_t bx = 0; bx < sizes.xsize_blocks; ++bx) {
      total[bx] = static_cast<float>(total[bx] + sums.Row(0, by)[bx] * kXErrorWeight +
                                     sums.Row(2, by)[bx] * kBErrorWeight);
    }
  }));
  return std::move(sums[1]);
}

// Trades each block's error against the cost of coding its choice after those above and to the
// left. Choices are indices into the candidates.
class SharpnessChooser {
 public:
  // Keeps a view of the error planes, which must outlive the chooser.
  SharpnessChooser(Span<const FloatPlane> errors, float distance)
      : errors_(errors), distance_(std::min(distance, 5.0f)) {}

  // The first sweep fills the counts, and its choices are then overwritten by the second.
  void Choose(BytePlane* choices) {
    GatherStatistics(choices);
    ChooseByStatistics(choices);
  }

 private:
  using PerCandidate = std::array<float, kMaxCandidates>;

  // Calls choose(errors, choice above, choice to the left) in raster order.
  template <typename Chooser>
  void Sweep(BytePlane* choices, const Chooser& choose) const {
    for (size_t by = 0; by < choices->ysize(); ++by) {
      uint8_t* row = choices->Row(by);
      for (size_t bx = 0; bx < choices->xsize(); ++bx) {
        PerCandidate errors{};
        for (size_t i = 0; i < errors_.size(); ++i) errors[i] = errors_[i].Row(by)[bx];
        // A missing neighbour counts as choice 0. The others were written earlier in the same
        // sweep, which is why the blocks have to be visited in raster order.
        const size_t top = by > 0 ? choices->Row(by - 1)[bx] : 0;
        row[bx] = static_cast<uint8_t>(choose(errors, top, size_t{bx > 0 ? row[bx - 1] : 0u}));
      }
    }
  }

  // Looks at the real candidates only. With two of them the third cost stays 0 and would otherwise
  // win. On a tie the lower index wins.
  size_t Cheapest(const PerCandidate& costs) const {
    return std::min_element(costs.begin(), costs.begin() + errors_.size()) - costs.begin();
  }

  // A block departs from its neighbours only for a clear gain.
  void GatherStatistics(BytePlane* choices) {
    const float unfiltered_bias = 0.9966394f + distance_ * -0.007620387f;
    const float neighbour_bias = 1.0f + distance_ * -0.00832248f;
    Sweep(choices, [&](const PerCandidate& errors, size_t top, size_t left) {
      PerCandidate costs = errors;
      costs[0] *= unfiltered_bias;
      const size_t best = Cheapest(costs);
      const size_t neighbour = errors[top] < errors[left] ? top : left;
      // At distance 2 the neighbour's error is scaled by about 0.983. If it is 100, a best cost of
      // 99 keeps the neighbour's choice and one of 97 replaces it.
      const size_t choice = neighbour_bias * errors[neighbour] > costs[best] ? best : neighbour;
      ++counts_[top][left][choice];
      return choice;
    });
  }

  // What an error is divided by: more for choices that are common in their context.
  PerCandidate Discounts(const std::array<uint32_t, kMaxCandidates>& counts) const {
    const float gain = 0.059588213f + distance_ * 0.10599497f;
    // The 1 avoids a division by 0 in a context that did not occur; its discounts are all equal,
    // so the errors alone decide. At distance 2, counts of 80, 20 and 0 give discounts of about
    // 1.44, 1.30 and 1.25.
    const auto total = static_cast<float>(1 + counts[0] + counts[1] + counts[2]);
    PerCandidate discounts;
    for (size_t i = 0; i < kMaxCandidates; ++i) {
      discounts[i] = std::log1p(gain * static_cast<float>(counts[i]) / total) + 1.2475446f;
    }
    return discounts;
  }

  void ChooseByStatistics(BytePlane* choices) const {
    PerCandidate discounts[kMaxCandidates][kMaxCandidates];
    for (size_t top = 0; top < kMaxCandidates; ++top) {
      for (size_t left = 0; left < kMaxCandidates; ++left) {
        discounts[top][left] = Discounts(counts_[top][left]);
      }
    }
    // Favours the unfiltered choice more strongly than the first sweep does: at distance 2 by a
    // factor of about 0.94 instead of 0.98.
    const float unfiltered_bias = std::pow(0.97f, distance_);
    Sweep(choices, [&](PerCandidate costs, size_t top, size_t left) {
      costs[0] *= unfiltered_bias;
      for (size_t i = 0; i < kMaxCandidates; ++i) costs[i] /= discounts[top][left][i];
      return Cheapest(costs);
    });
  }

  Span<const FloatPlane> errors_;
  float distance_;
  // Indexed by the choice above, the one to the left, and the block's own. The counts are not
  // reset, so a second call of Choose would add to them.
  std::array<uint32_t, kMaxCandidates> counts_[kMaxCandidates][kMaxCandidates] = {};
};

}  // namespace

// An upsampled frame does not decode to the size of its original.
bool SearchesEpfSharpness(const FrameHeader& header, const EncodingParams& params) {
  return params.distance >= kMinSearchedDistance && params.speed_tier <= kFastestSearchTier &&
         header.restoration_filter.epf_iterations > 0 && header.upsampling == 1;
}

void SetNeutralEpfSharpness(FrameEncoderState* state) {
  FillPlane(kNeutralSharpness, &state->epf_sharpness);
}

Status ChooseEpfSharpness(const FrameHeader& header, FrameEncoderState* state,
                          const FloatImage& original, RunnerHandle runner) {
  // Done before the check, so that the map is filled even when no search takes place.
  SetNeutralEpfSharpness(state);
  if (!SearchesEpfSharpness(header, state->params)) return Status::Ok();
  const Span<const uint8_t> candidates = state->params.distance > kLongDistance
                                             ? Span<const uint8_t>(kLongDistanceCandidates)
                                             : kShortDistanceCandidates;

  BytePlane& sharpness = state->epf_sharpness;
  TrialOptions options;
  options.renders_noise = true;
  TrialDecoder decoder(header, options, state);
  std::array<FloatPlane, kMaxCandidates> errors;
  for (size_t i = 0; i < candidates.size(); ++i) {
    // The trial decoder works on the same state, so the candidate has to be in place before it
    // runs. If a trial fails, the map is left with this candidate.
    FillPlane(candidates[i], &sharpness);
    VORN_TRY_ASSIGN(const ImageWithMetadata* decoded, decoder.Decode(runner));
    VORN_TRY_ASSIGN(errors[i], MeasureBlockErrors(original, decoded->color, *state, runner));
  }

  SharpnessChooser({errors.data(), candidates.size()}, state->params.distance).Choose(&sharpness);
  for (size_t by = 0; by < sharpness.ysize(); ++by) {
    for (uint8_t& choice : Span<uint8_t>(sharpness.Row(by), sharpness.xsize())) {
      // The chooser leaves indices behind: index 1 becomes 2 at short distances and 4 at long
      // ones.
      choice = candidates[choice];
    }
  }
  return Status::Ok();
}

}  // namespace vorn
