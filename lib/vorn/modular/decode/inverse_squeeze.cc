/*
 * Rebuilds pairs of neighbouring samples from their average and a residual, four pairs at a time.
 * InverseSqueeze walks the steps backwards, and UndoStep finds the residual channels of each,
 * merges them into their averages and removes them from the list. Both directions share Unsqueeze,
 * which predicts the pair's difference from the sample before and the average after, and adds the
 * residual. Since a pair needs the finished pair before it, horizontal merging splits the work by
 * rows and vertical merging by columns.
 */
#include "vorn/modular/decode/inverse_squeeze.h"

#include <algorithm>
#include <array>
#include <utility>

#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"
#include "vorn/modular/channel_list_editor.h"
#include "vorn/modular/squeeze.h"

namespace vorn {
namespace {

// A multiple of kLanes, so that a group of four rows never reaches into the rows of another task.
constexpr size_t kRowsPerTask = 8;
// A multiple of kLanes, so that whole-vector stores stay within the task's columns, except at the
// right edge, where they run into padding.
constexpr size_t kColumnsPerTask = 64;

// Four independent pairs, one in each lane; `first` is the left or upper sample, `second` the
// right or lower.
struct Pairs {
  Int4 first;
  Int4 second;
};

// Exact for any values.
VORN_NOINLINE Pairs UnsqueezeWide(Int4 before, Int4 average, Int4 next, Int4 residual) {
  const auto a = ToLanes(before), b = ToLanes(average), c = ToLanes(next), r = ToLanes(residual);
  std::array<int32_t, kLanes> first, second;
  for (size_t i = 0; i < kLanes; ++i) {
    // Halving rounds towards zero, and `second` is derived from `first`, so the two differ by
    // exactly `difference`. For average 10, a difference of 5 gives 12 and 7, and -5 gives 8 and
    // 13. UnsqueezeNarrow must round the same way.
    const int64_t difference = r[i] + SqueezeTendency(a[i], b[i], c[i]);
    first[i] = static_cast<int32_t>(b[i] + difference / 2);
    second[i] = static_cast<int32_t>(b[i] + difference / 2 - difference);
  }
  return {Load(first.data()), Load(second.data())};
}

// Within +-kNarrowLimit nothing overflows a lane, and a float product divides by 12 exactly: the
// factor is a little above 1/12, by less than what would carry into the next integer.
constexpr int32_t kNarrowLimit = 1 << 18;

VORN_INLINE Pairs UnsqueezeNarrow(Int4 before, Int4 average, Int4 next, Int4 residual) {
  const Int4 drop_before = before - average;
  const Int4 drop_after = average - next;
  const Int4 a = Abs(drop_before);
  const Int4 b = Abs(drop_after);
  // This is (4a + 3b + 6) / 12, rounded down. For before 20, average 14 and next 10, a is 6 and b
  // is 4, so 42 / 12 gives 3.
  const Int4 smooth = TruncateInRange(ToFloat((a << 2) + (b << 1) + b + 6) * (1.0f / 12));
  // With a zero residual, these caps keep the pair between `before` and `next`: `first` moves at
  // most a from the average, and `second` at most b.
  const Int4 magnitude = Min(Min(smooth, a + a + 1), b + b);
  // The xor is negative where the drops have opposite signs, that is at a local peak or dip, which
  // gets no tendency. A zero `drop_before` followed by a rise also gives a negative xor, so it is
  // let in separately.
  const auto monotone = ((drop_before ^ drop_after) > -1) | (drop_before == 0);
  // The sign comes from `drop_after`, as `drop_before` may be zero. If `drop_after` is zero, so is
  // the magnitude.
  const Int4 tendency = ZeroUnless(monotone, Select(drop_after < 0, -magnitude, magnitude));

  const Int4 difference = residual + tendency;
  // Subtracting the sign word adds 1 to negative values, so the shift rounds towards zero: -5
  // becomes -4, then -2. Continuing the example above, a residual of 0 leaves a difference of 3,
  // and average 14 yields 15 and 12.
  const Int4 first = average + ((difference - (difference >> 31)) >> 1);
  return {first, first - difference};
}

VORN_INLINE Pairs Unsqueeze(Int4 before, Int4 average, Int4 next, Int4 residual) {
  // The mask keeps bit 18 and up, so one test covers all inputs: magnitudes up to 262143 pass. One
  // larger value in any lane sends all four through the wide path.
  const Int4 magnitudes = Abs(before) | Abs(average) | Abs(next) | Abs(residual);
  if (VORN_UNLIKELY(AnyTrue((magnitudes & -kNarrowLimit) != 0))) {
    return UnsqueezeWide(before, average, next, residual);
  }
  return UnsqueezeNarrow(before, average, next, residual);
}

// Each pair depends on the one to its left, so the lanes are four rows, from `y0` on. Where the
// channel ends sooner, its last row fills the remaining lanes.
void UnsqueezeFourRows(const ModularChannel& averages, const ModularChannel& residuals, size_t y0,
                       ModularChannel& out) {
  std::array<const int32_t*, kLanes> average_rows, residual_rows;
  std::array<int32_t*, kLanes> out_rows;
  for (size_t i = 0; i < kLanes; ++i) {
    // With 10 rows and `y0` 8, the lanes hold rows 8, 9, 9 and 9. The repeated lanes compute the
    // same values, so storing them again changes nothing. Needs a height above zero.
    const size_t y = std::min(y0 + i, out.height - 1);
    average_rows[i] = averages.Row(y);
    residual_rows[i] = residuals.Row(y);
    out_rows[i] = out.Row(y);
  }
  const auto column =
      [](const std::array<const int32_t*, kLanes>& rows, size_t x)
          VORN_INLINE_LAMBDA { return FromLanes(rows[0][x], rows[1][x], rows[2][x], rows[3][x]); };

  Int4 average = column(average_rows, 0);
  // The first pair has nothing to its left, so its own average stands in, which makes
  // `drop_before` zero.
  Int4 before = average;
  for (size_t x = 0; x < residuals.width; ++x) {
    // With an even output width, the last pair has no average after it and uses its own, so its
    // tendency is zero. With an odd width, the extra average serves here.
    const Int4 next = column(average_rows, std::min(x + 1, averages.width - 1));
    const Pairs pairs = Unsqueeze(before, average, next, column(residual_rows, x));
    const auto first = ToLanes(pairs.first), second = ToLanes(pairs.second);
    for (size_t i = 0; i < kLanes; ++i) {
      out_rows[i][2 * x] = first[i];
      out_rows[i][2 * x + 1] = second[i];
    }
    // The next pair is predicted from the rebuilt sample, not from the average.
    before = pairs.second;
    average = next;
  }
  // The last column of an odd width had no partner, so its average is the sample itself. Width 5
  // has 3 averages and 2 residuals, and column 4 copies average 2.
  if (out.width % 2 != 0) {
    for (size_t i = 0; i < kLanes; ++i)
      out_rows[i][out.width - 1] = average_rows[i][averages.width - 1];
  }
}

// Rows are padded to whole vectors, so there is no scalar tail.
void UnsqueezeColumns(const ModularChannel& averages, const ModularChannel& residuals, size_t x0,
                      size_t x1, ModularChannel& out) {
  for (size_t y = 0; y < residuals.height; ++y) {
    const int32_t* average = averages.Row(y);
    // Reads what the previous turn wrote, so rows must go from top to bottom. For y = 3 this is
    // output row 5, just above rows 6 and 7.
    const int32_t* before = y > 0 ? out.Row(2 * y - 1) : average;
    const int32_t* next = averages.Row(std::min(y + 1, averages.height - 1));
    const int32_t* residual = residuals.Row(y);
    int32_t* first = out.Row(2 * y);
    int32_t* second = out.Row(2 * y + 1);
    for (size_t x = x0; x < x1; x += kLanes) {
      const Pairs pairs =
          Unsqueeze(Load(before + x), Load(average + x), Load(next + x), Load(residual + x));
      Store(pairs.first, first + x);
      Store(pairs.second, second + x);
    }
  }
  if (out.height % 2 != 0) {
    std::copy_n(averages.Row(averages.height - 1) + x0, x1 - x0, out.Row(out.height - 1) + x0);
  }
}

// The averages get the odd sample: 5 splits into 3 and 2. This also means that there is an average
// wherever there is a residual.
bool AreHalves(size_t averages, size_t residuals) {
  return averages == residuals || averages == residuals + 1;
}

Status InverseHorizontalSqueeze(const VornMemoryManager* memory, ModularChannel& channel,
                                const ModularChannel& residuals, RunnerHandle runner) {
  VORN_REQUIRE(AreHalves(channel.width, residuals.width) && channel.height == residuals.height);
  // The shift changes even if there is nothing to merge. Without residuals the channel is at most
  // one sample wide, and that sample is already final.
  --channel.hshift;
  if (residuals.width == 0) return Status::Ok();
  VORN_TRY_ASSIGN(ModularChannel out,
                  CreateModularChannel(memory, channel.width + residuals.width, channel.height,
                                       channel.hshift, channel.vshift));
  // A height of zero gives no tasks, so UnsqueezeFourRows never computes `out.height - 1` from
  // zero.
  VORN_TRY(RunParallel(runner, DivCeil(out.height, kRowsPerTask), NoopThreadInit,
                       [&](uint32_t task, size_t) {
                         const size_t y0 = task * kRowsPerTask;
                         const size_t y1 = std::min(y0 + kRowsPerTask, out.height);
                         for (size_t y = y0; y < y1; y += kLanes) {
                           UnsqueezeFourRows(channel, residuals, y, out);
                         }
                       }));
  channel = std::move(out);
  return Status::Ok();
}

Status InverseVerticalSqueeze(const VornMemoryManager* memory, ModularChannel& channel,
                              const ModularChannel& residuals, RunnerHandle runner) {
  VORN_REQUIRE(AreHalves(channel.height, residuals.height) && channel.width == residuals.width);
  --channel.vshift;
  if (residuals.height == 0) return Status::Ok();
  VORN_TRY_ASSIGN(ModularChannel out,
                  CreateModularChannel(memory, channel.width, channel.height + residuals.height,
                                       channel.hshift, channel.vshift));
  // Each task runs down its own strip of columns, because a row pair needs the pair above it.
  VORN_TRY(RunParallel(runner, DivCeil(out.width, kColumnsPerTask), NoopThreadInit,
                       [&](uint32_t task, size_t) {
                         const size_t x0 = task * kColumnsPerTask;
                         const size_t x1 = std::min(x0 + kColumnsPerTask, out.width);
                         UnsqueezeColumns(channel, residuals, x0, x1, out);
                       }));
  // The tasks read the averages from `channel`, so it is replaced only when all of them are done.
  channel = std::move(out);
  return Status::Ok();
}

Status UndoStep(const SqueezeStep& step, ChannelListEditor& channels, ModularImage& image,
                RunnerHandle runner) {
  VORN_TRY(step.CheckRange(channels.size()));
  const size_t count = step.num_channels;
  const size_t end = step.begin_channel + count;
  VORN_REQUIRE(count <= channels.size() - end);
  // Residuals follow their averages directly or sit at the end of the list. With 6 channels and a
  // step on the first 2, they start at 2 in place and at 4 otherwise.
  const size_t first_residual = step.in_place ? end : channels.size() - count;
  // Squeezed meta channels have their residuals counted as meta channels too, and these are about
  // to go.
  if (step.begin_channel < image.num_meta_channels) {
    VORN_REQUIRE(count < image.num_meta_channels);
    image.num_meta_channels -= count;
  }

  const auto merge = step.horizontal ? InverseHorizontalSqueeze : InverseVerticalSqueeze;
  for (size_t i = 0; i < count; ++i) {
    ModularChannel& residuals = channels[first_residual + i];
    VORN_TRY(merge(image.memory, channels[step.begin_channel + i], residuals, runner));
    // Frees the residuals before the next merge allocates. The emptied entry stays in the list
    // until Erase, so the positions of the others hold.
    residuals = ModularChannel();
  }
  channels.Erase(first_residual, count);
  return Status::Ok();
}

}  // namespace

Status InverseSqueeze(ModularImage& image, Span<const SqueezeStep> steps, RunnerHandle runner) {
  ChannelListEditor channels(image.channels);
  // A step's positions refer to the list as it stood at that step, so later steps must be undone
  // before it.
  for (size_t i = steps.size(); i-- > 0;) VORN_TRY(UndoStep(steps[i], channels, image, runner));
  return Status::Ok();
}

}  // namespace vorn
