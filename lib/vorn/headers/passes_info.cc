/*
 * Reads or writes how a frame is divided into passes, and derives from it which channel shifts a
 * pass carries. The visitor first settles the number of passes, as later fields are checked
 * against it.
 */
#include "vorn/headers/passes_info.h"

#include "vorn/base/integer_math.h"

namespace vorn {

Status PassesInfo::AcceptVisitor(FieldVisitor& visitor) {
  VORN_TRY(visitor.VisitU32({Val(1), Val(2), Val(3), BitsOffset(3, 4)}, 1, &num_passes));
  VORN_REQUIRE(num_passes >= 1 && num_passes <= kMaxNumPasses);
  // Not in the stream, so it is set here for reader and writer alike.
  shift[num_passes - 1] = 0;
  if (num_passes == 1) {
    num_downsample = 0;
    return Status::Ok();
  }
  VORN_TRY(visitor.VisitU32({Val(0), Val(1), Val(2), BitsOffset(1, 3)}, 0, &num_downsample));
  VORN_REQUIRE(num_downsample <= kMaxNumDownsampledPasses && num_downsample <= num_passes);
  for (size_t i = 0; i + 1 < num_passes; ++i) VORN_TRY(visitor.VisitBits(2, 0, &shift[i]));
  return VisitDownsampling(visitor);
}

Status PassesInfo::VisitDownsampling(FieldVisitor& visitor) {
  for (size_t i = 0; i < num_downsample; ++i) {
    VORN_TRY(visitor.VisitU32({Val(1), Val(2), Val(4), Val(8)}, 1, &downsample[i]));
    // Resolution must rise from entry to entry, and so must the passes below.
    VORN_REQUIRE(i == 0 || downsample[i] < downsample[i - 1]);
  }
  for (size_t i = 0; i < num_downsample; ++i) {
    VORN_TRY(visitor.VisitU32({Val(0), Val(1), Val(2), Bits(3)}, 0, &last_pass[i]));
    VORN_REQUIRE(i == 0 || last_pass[i] > last_pass[i - 1]);
    VORN_REQUIRE(last_pass[i] < num_passes);
  }
  return Status::Ok();
}

// With two passes and downsample 2 complete after pass 0, pass 0 gets shifts 1 to 2 and pass 1
// gets 0. A pass that completes no resolution gets an empty range.
PassShiftRange GetPassShiftRange(const PassesInfo& passes, size_t pass) {
  // Shifts of 3 and more are in the LF groups, so the range starts empty below them.
  PassShiftRange range = {3, 2};
  for (size_t i = 0; i <= pass; ++i) {
    range.max_shift = range.min_shift - 1;
    for (size_t j = 0; j < passes.num_downsample; ++j) {
      if (passes.last_pass[j] == i)
        range.min_shift = static_cast<int>(FloorLog2(passes.downsample[j]));
    }
    if (i + 1 == passes.num_passes) range.min_shift = 0;
  }
  return range;
}

}  // namespace vorn
