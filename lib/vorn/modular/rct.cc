/*
 * Reorders three channels by moving them, and decorrelates their samples in vectors, row by row;
 * the inverse undoes the two steps in the opposite order. A type splits into a permutation, type /
 * 7, and a colour transform, type % 7. The colour transform selects a row function from a table
 * once per call, so the sample loop has no switch. Decorrelate and Restore mirror each other step
 * by step, and a change to one needs its counterpart in the other.
 */
#include "vorn/modular/rct.h"

#include <array>
#include <utility>

#include "vorn/base/simd.h"

namespace vorn {
namespace {

using ChannelOrder = std::array<size_t, 3>;

// By permutation: which of the three original channels are the transform's first, second and third.
constexpr ChannelOrder kPermutations[] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                          {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};

// Below YCoCg, bit 0 of the colour transform subtracts the first channel from the third, and the
// bits above it say what is subtracted from the second.
constexpr bool SubtractsFromThird(uint32_t color_transform) { return color_transform % 2 != 0; }

// Transforms 0 and 1 predict nothing, 2 and 3 the first channel, 4 and 5 the halved sum of first
// and third. Both directions must pass the original third channel here, not its residual.
VORN_INLINE Int4 PredictSecond(uint32_t color_transform, Int4 first, Int4 third) {
  switch (color_transform / 2) {
    case 0:
      return 0;
    case 1:
      return first;
    default:
      return (first + third) >> 1;
  }
}

template <uint32_t kColorTransform>
VORN_INLINE void Decorrelate(Int4& first, Int4& second, Int4& third) {
  if constexpr (kColorTransform == kRctYCoCg) {
    // The samples 30, 25, 10 give co = 20, middle = 10 + 10 = 20 and cg = 5, and are stored as 22,
    // 20, 5. The halving loses nothing, since co and cg are kept whole and the inverse halves the
    // same values.
    const Int4 co = first - third;
    const Int4 middle = third + (co >> 1);
    const Int4 cg = second - middle;
    first = middle + (cg >> 1);
    second = co;
    third = cg;
  } else {
    // The second channel goes first, while the third still holds its original samples. With
    // transform 5, 10, 25, 30 becomes 10, 5, 20.
    second -= PredictSecond(kColorTransform, first, third);
    if (SubtractsFromThird(kColorTransform)) third -= first;
  }
}

template <uint32_t kColorTransform>
VORN_INLINE void Restore(Int4& first, Int4& second, Int4& third) {
  if constexpr (kColorTransform == kRctYCoCg) {
    const Int4 co = second;
    const Int4 cg = third;
    // Taking back the halves in reverse order, 22, 20, 5 gives middle = 22 - 2 = 20, second = 25,
    // third = 20 - 10 = 10 and first = 30.
    const Int4 middle = first - (cg >> 1);
    second = cg + middle;
    third = middle - (co >> 1);
    first = third + co;
  } else {
    // The third channel must be whole again before it can help to predict the second: 10, 5, 20
    // first gets its 30 back, and then 5 + 20 = 25.
    if (SubtractsFromThird(kColorTransform)) third += first;
    second += PredictSecond(kColorTransform, first, third);
  }
}

// Rows are padded to whole vectors, so there is no scalar tail.
template <void (*kTransform)(Int4&, Int4&, Int4&)>
void TransformRow(int32_t* first, int32_t* second, int32_t* third, size_t width) {
  for (size_t x = 0; x < width; x += kLanes) {
    Int4 a = Load(first + x), b = Load(second + x), c = Load(third + x);
    kTransform(a, b, c);
    Store(a, first + x);
    Store(b, second + x);
    Store(c, third + x);
  }
}

using RowFunction = void (*)(int32_t*, int32_t*, int32_t*, size_t);

// Colour transform 0 changes no sample.
constexpr RowFunction kForwardRctRows[kNumRctColorTransforms] = {nullptr,
                                                                 TransformRow<Decorrelate<1>>,
                                                                 TransformRow<Decorrelate<2>>,
                                                                 TransformRow<Decorrelate<3>>,
                                                                 TransformRow<Decorrelate<4>>,
                                                                 TransformRow<Decorrelate<5>>,
                                                                 TransformRow<Decorrelate<6>>};
// Indexed by the same colour transform as the forward table, so the entries of both must keep the
// same order.
constexpr RowFunction kInverseRctRows[kNumRctColorTransforms] = {nullptr,
                                                                 TransformRow<Restore<1>>,
                                                                 TransformRow<Restore<2>>,
                                                                 TransformRow<Restore<3>>,
                                                                 TransformRow<Restore<4>>,
                                                                 TransformRow<Restore<5>>,
                                                                 TransformRow<Restore<6>>};

Status TransformRows(RowFunction function, ModularChannel* channels, RunnerHandle runner) {
  // The first channel's size stands for all three, which relies on the callers having checked that
  // the shapes agree. Rows do not depend on each other, so they can run in parallel.
  if (function == nullptr || channels[0].empty()) return Status::Ok();
  return RunParallel(runner, channels[0].height, NoopThreadInit, [&](uint32_t y, size_t) {
    function(channels[0].Row(y), channels[1].Row(y), channels[2].Row(y), channels[0].width);
  });
}

// The channels are taken out before they are put back, since assigning in place would overwrite
// one that is still to be moved. The caller must refill all three slots; it does, because each
// permutation names every index once.
std::array<ModularChannel, 3> TakeThree(ModularChannel* channels) {
  return {std::move(channels[0]), std::move(channels[1]), std::move(channels[2])};
}

}  // namespace

Status ForwardRct(ModularImage& image, size_t begin, uint32_t rct_type, RunnerHandle runner) {
  // This comes before the address of the first channel is taken, as it proves that all three
  // exist.
  VORN_TRY(image.CheckChannelRange(begin, begin + 2));
  VORN_REQUIRE(rct_type < kNumRctTypes);
  ModularChannel* channels = &image.channels[begin];
  // Type 10 is permutation 1 with transform 3: channels A, B, C become B, C, A, and then B is
  // subtracted from both C and A.
  const ChannelOrder& order = kPermutations[rct_type / kNumRctColorTransforms];
  std::array<ModularChannel, 3> original = TakeThree(channels);
  for (size_t i = 0; i < 3; ++i) channels[i] = std::move(original[order[i]]);
  return TransformRows(kForwardRctRows[rct_type % kNumRctColorTransforms], channels, runner);
}

Status InverseRct(ModularImage& image, size_t begin, uint32_t rct_type, RunnerHandle runner) {
  VORN_TRY(image.CheckChannelRange(begin, begin + 2));
  VORN_REQUIRE(rct_type < kNumRctTypes);
  ModularChannel* channels = &image.channels[begin];
  // The samples are restored while the channels are still in the transform's order. If this fails,
  // they stay in that order.
  VORN_TRY(TransformRows(kInverseRctRows[rct_type % kNumRctColorTransforms], channels, runner));
  const ChannelOrder& order = kPermutations[rct_type / kNumRctColorTransforms];
  std::array<ModularChannel, 3> restored = TakeThree(channels);
  // The forward direction reads from order[i], so this one writes there: for permutation 1, B, C,
  // A go to slots 1, 2 and 0, which gives A, B, C.
  for (size_t i = 0; i < 3; ++i) channels[order[i]] = std::move(restored[i]);
  return Status::Ok();
}

}  // namespace vorn
