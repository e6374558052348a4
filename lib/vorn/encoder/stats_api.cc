// The public functions on statistics records.

#include <vorn/encode.h>

#include <algorithm>
#include <new>

#include "vorn/base/encoder_stats.h"
#include "vorn/encoder/frame_settings.h"

namespace vorn {
namespace {

// Keys below VORN_STAT_BLOCKS_SMALL index the layers directly; those from there up to
// VORN_STAT_UNUSED_25 go through the class table. Any other key gives 0.
uint64_t Counter(const EncoderStatsRecord& record, VornEncoderStatsKey key) {
  using Class = StatsBlockClass;
  // In key order from VORN_STAT_BLOCKS_SMALL on. Two neighboring keys share k32x64 and so report
  // the same count.
  constexpr Class kClassOfKey[] = {Class::kSmall, Class::k4x8,   Class::kAfv,   Class::k8x8,
                                   Class::k16x16, Class::k16x32, Class::k32x32, Class::k32x64,
                                   Class::k32x64, Class::k64x64};
  if (key < 0 || key >= VORN_STAT_UNUSED_25) return 0;
  if (key < VORN_STAT_BLOCKS_SMALL) return record.layers[key].total_bits;
  return record.blocks(kClassOfKey[key - VORN_STAT_BLOCKS_SMALL]);
}

}  // namespace
}  // namespace vorn

VornEncoderStats* VornEncoderStatsCreate() { return new (std::nothrow) VornEncoderStats; }

void VornEncoderStatsDestroy(VornEncoderStats* stats) { delete stats; }

void VornEncoderCollectStats(VornEncoderFrameSettings* settings, VornEncoderStats* stats) {
  // The settings keep a pointer into `stats`, which must therefore outlive its use by them. A null
  // `stats` leaves an earlier choice in place.
  if (stats != nullptr) settings->values.stats = &stats->record;
}

size_t VornEncoderStatsGet(const VornEncoderStats* stats, VornEncoderStatsKey key) {
  if (stats == nullptr) return 0;
  // Saturates instead of wrapping where size_t is narrower than the 64-bit counter.
  return static_cast<size_t>(std::min<uint64_t>(vorn::Counter(stats->record, key), SIZE_MAX));
}

void VornEncoderStatsMerge(VornEncoderStats* stats, const VornEncoderStats* other) {
  if (stats != nullptr && other != nullptr) stats->record.Add(other->record);
}
