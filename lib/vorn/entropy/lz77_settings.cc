/*
 * Visits the LZ77 fields in the order in which they are coded, with `enabled` first because it
 * decides whether the two minimums follow.
 */
#include "vorn/entropy/lz77_settings.h"

namespace vorn {

Status Lz77Settings::AcceptVisitor(FieldVisitor& visitor) {
  VORN_TRY(visitor.VisitBool(false, &enabled));
  if (visitor.SkipUnless(enabled)) return Status::Ok();
  VORN_TRY(visitor.VisitU32({Val(224), Val(512), Val(4096), BitsOffset(15, 8)}, kDefaultMinSymbol,
                            &min_symbol));
  return visitor.VisitU32({Val(3), Val(4), BitsOffset(2, 5), BitsOffset(8, 9)}, kDefaultMinLength,
                          &min_length);
}

}  // namespace vorn
