/*
 * Finds the lossless settings that make a frame smallest by encoding it under fixed tables of
 * candidates. A first round of two decides which of two larger tables forms the second round, and
 * the better of the two winners is returned as complete parameters. RunFrameTrials spreads one
 * round over the runner and gathers the sizes by candidate index, so the outcome does not depend
 * on which trial ends first. Winners are pointers into the constant tables, which keeps them valid
 * after their round.
 */
#include "vorn/encoder/frame/exhaustive_search.h"

#include <algorithm>
#include <vector>

#include "vorn/base/span.h"

namespace vorn {
namespace {

// The tables initialise this by position. A field that is moved or inserted shifts the meaning of
// each row, and a new one has no effect until WithCandidate copies it.
struct Candidate {
  int32_t group_size_shift;
  ModularTreeMode tree_mode;
  int32_t palette_colors;
  float global_palette_percent;
  float group_palette_percent;
  Predictor predictor;
  float tree_sample_fraction;
  Override patches;
};

constexpr ModularTreeMode kAnyTree = ModularTreeMode::kUnrestricted;
constexpr ModularTreeMode kNoWeighted = ModularTreeMode::kNoWeighted;

// One suits photographs and the other images of few colours. The winner picks the second round.
constexpr Candidate kFirstRound[] = {
    {3, kAnyTree, 0, 95, 80, Predictor::kAny, 1.0f, Override::kAuto},
    {3, kNoWeighted, 70000, 95, 80, Predictor::kZero, 0.01f, Override::kOff},
};

// These 24 rows sample combinations rather than cover them all. Together with the first round this
// path costs 26 trial encodes, and the caller then encodes the frame once more.
constexpr Candidate kPhotographRound[] = {
    {0, kAnyTree, 1024, 95, 0, Predictor::kAny, 1.0f, Override::kAuto},
    {1, kAnyTree, 0, 0, 80, Predictor::kAny, 1.0f, Override::kAuto},
    {2, kAnyTree, 0, 95, 80, Predictor::kAny, 1.0f, Override::kAuto},
    {3, kNoWeighted, 0, 95, 80, Predictor::kAny, 1.0f, Override::kOff},
    {3, kAnyTree, 1024, 95, 80, Predictor::kAny, 1.0f, Override::kOff},
    {3, kNoWeighted, 1024, 95, 80, Predictor::kAny, 1.0f, Override::kAuto},
    {3, kAnyTree, 1024, 0, 80, Predictor::kAny, 1.0f, Override::kAuto},
    {2, kAnyTree, 1024, 95, 80, Predictor::kAny, 0.9f, Override::kAuto},
    {3, kNoWeighted, 0, 95, 80, Predictor::kAny, 0.9f, Override::kAuto},
    {3, kAnyTree, 0, 0, 80, Predictor::kAny, 0.9f, Override::kAuto},
    {1, kAnyTree, 1024, 0, 0, Predictor::kAny, 0.95f, Override::kAuto},
    {2, kAnyTree, 0, 0, 0, Predictor::kAny, 0.95f, Override::kAuto},
    {2, kNoWeighted, 0, 0, 80, Predictor::kAny, 0.95f, Override::kAuto},
    {3, kAnyTree, 1024, 95, 80, Predictor::kAny, 0.95f, Override::kAuto},
    {3, kAnyTree, 0, 95, 80, Predictor::kAny, 0.95f, Override::kOff},
    {3, kNoWeighted, 0, 95, 80, Predictor::kAny, 0.95f, Override::kAuto},
    {3, kNoWeighted, 1024, 95, 80, Predictor::kAny, 0.95f, Override::kOff},
    {3, kAnyTree, 1024, 95, 80, Predictor::kAny, 0.5f, Override::kAuto},
    {3, kAnyTree, 1024, 0, 0, Predictor::kZero, 0.0f, Override::kOff},
    {3, kAnyTree, 0, 95, 80, Predictor::kZero, 1.0f, Override::kOff},
    {3, kAnyTree, 0, 95, 80, Predictor::kWeightedOrGradient, 1.0f, Override::kAuto},
    {3, kAnyTree, 0, 95, 80, Predictor::kWeightedOrGradient, 0.9f, Override::kOff},
    {3, kAnyTree, 1024, 95, 80, Predictor::kWeighted, 1.0f, Override::kAuto},
    {2, kAnyTree, 0, 0, 80, Predictor::kWeighted, 0.95f, Override::kAuto},
};

// All rows but one allow 70000 palette colours, where the photograph table has 0 or 1024. With 20
// rows, this path costs 22 trials.
constexpr Candidate kFewColorsRound[] = {
    {0, kAnyTree, 70000, 95, 80, Predictor::kAny, 1.0f, Override::kAuto},
    {2, kNoWeighted, 70000, 95, 0, Predictor::kAny, 1.0f, Override::kOff},
    {3, kAnyTree, 70000, 95, 80, Predictor::kAny, 1.0f, Override::kOff},
    {3, kAnyTree, 70000, 95, 80, Predictor::kAny, 0.9f, Override::kOff},
    {0, kAnyTree, 70000, 95, 80, Predictor::kAny, 0.95f, Override::kAuto},
    {3, kAnyTree, 70000, 95, 80, Predictor::kAny, 0.95f, Override::kAuto},
    {3, kNoWeighted, 70000, 95, 80, Predictor::kAny, 0.95f, Override::kOff},
    {3, kNoWeighted, 70000, 95, 80, Predictor::kAny, 0.5f, Override::kOff},
    {3, kAnyTree, 70000, 95, 80, Predictor::kZero, 0.0f, Override::kOff},
    {3, kAnyTree, 70000, 0, 80, Predictor::kZero, 0.0f, Override::kAuto},
    {3, kNoWeighted, 0, 0, 80, Predictor::kZero, 0.01f, Override::kOff},
    {3, kAnyTree, 70000, 95, 80, Predictor::kZero, 0.01f, Override::kOff},
    {0, kNoWeighted, 70000, 0, 0, Predictor::kZero, 1.0f, Override::kOff},
    {1, kNoWeighted, 70000, 95, 0, Predictor::kZero, 1.0f, Override::kOff},
    {2, kNoWeighted, 70000, 95, 0, Predictor::kZero, 1.0f, Override::kOff},
    {3, kAnyTree, 70000, 95, 80, Predictor::kZero, 1.0f, Override::kOff},
    {1, kNoWeighted, 70000, 95, 0, Predictor::kZero, 0.5f, Override::kOff},
    {2, kAnyTree, 70000, 95, 0, Predictor::kZero, 0.5f, Override::kOff},
    {3, kNoWeighted, 70000, 95, 80, Predictor::kZero, 0.5f, Override::kOff},
    {3, kAnyTree, 70000, 95, 80, Predictor::kSelect, 1.0f, Override::kOff},
};

// `params` is a copy, so the caller's settings stay as they were, and whatever a candidate does
// not name passes through unchanged.
EncodingParams WithCandidate(EncodingParams params, const Candidate& candidate) {
  // Must not stay at effort 11: EncodeOneFrame starts this search at that tier, so each trial
  // would begin another search, without end.
  params.speed_tier = SpeedTierOfEffort(10);
  params.modular.previous_channel_properties = 4;
  params.group_size_shift = candidate.group_size_shift;
  params.modular.tree_mode = candidate.tree_mode;
  params.palette_colors = candidate.palette_colors;
  params.global_palette_percent = candidate.global_palette_percent;
  params.group_palette_percent = candidate.group_palette_percent;
  params.modular.predictor = candidate.predictor;
  params.modular.tree_sample_fraction = candidate.tree_sample_fraction;
  params.patches = candidate.patches;
  return params;
}

// `candidate` points into one of the tables and owns nothing.
struct Winner {
  const Candidate* candidate;
  uint64_t size;
};

// `candidates` must not be empty, since the smallest size is read without a check.
ValueOrStatus<Winner> RunFrameTrials(const EncodingParams& params, Span<const Candidate> candidates,
                                     RunnerHandle runner, FrameTrial trial) {
  std::vector<uint64_t> sizes(candidates.size());
  // Each trial writes just its own element of `sizes`, which has its full length beforehand, so
  // the threads need no lock.
  const auto run_trial = [&](uint32_t i, size_t /*thread*/) -> Status {
    EncodingParams settings = WithCandidate(params, candidates[i]);
    // The application does not expect its callback to be called from several threads.
    settings.debug_image = nullptr;
    VORN_TRY_ASSIGN(sizes[i], trial(settings));
    return Status::Ok();
  };
  VORN_TRY(RunParallel(runner, candidates.size(), NoopThreadInit, run_trial));
  // std::min_element returns the first of equal values, so the order of the rows settles ties:
  // sizes of 900, 850 and 850 pick index 1.
  const auto smallest = std::min_element(sizes.begin(), sizes.end());
  return Winner{candidates.begin() + (smallest - sizes.begin()), *smallest};
}

}  // namespace

ValueOrStatus<EncodingParams> FindSmallestLosslessParams(const EncodingParams& params,
                                                         RunnerHandle runner, FrameTrial trial) {
  using Round = Span<const Candidate>;
  VORN_TRY_ASSIGN(const Winner first, RunFrameTrials(params, kFirstRound, runner, trial));
  // Compares addresses, not contents. It works because the span refers to kFirstRound itself, and
  // it ties the photograph table to that array's first row.
  const Round second_round =
      first.candidate == &kFirstRound[0] ? Round(kPhotographRound) : Round(kFewColorsRound);
  VORN_TRY_ASSIGN(const Winner second, RunFrameTrials(params, second_round, runner, trial));
  // The comparison is strict, so at equal sizes the first round's winner stays. The result is
  // built again from the original `params`, which brings back the debug callback that the trials
  // had cleared.
  return WithCandidate(params, *(second.size < first.size ? second : first).candidate);
}

}  // namespace vorn
