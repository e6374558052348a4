/*
 * Visits the three channel modes, two bits each, and derives them from JPEG sampling factors.
 */
#include "vorn/headers/chroma_subsampling.h"

namespace vorn {

Status ChromaSubsampling::AcceptVisitor(FieldVisitor& visitor) {
  for (uint32_t& mode : modes) VORN_TRY(visitor.VisitBits(2, 0, &mode));
  return Status::Ok();
}

Status ChromaSubsampling::SetFromFactors(const std::array<uint32_t, 3>& horizontal,
                                         const std::array<uint32_t, 3>& vertical) {
  constexpr size_t kComponentOfChannel[3] = {1, 0, 2};
  // Indexed by [h - 1][v - 1]: in 4:2:0, luma at 2x2 gets mode 1 and chroma at 1x1 gets mode 0.
  constexpr uint32_t kModeOfFactors[2][2] = {{0, 3}, {2, 1}};
  for (size_t c = 0; c < 3; ++c) {
    const uint32_t h = horizontal[kComponentOfChannel[c]];
    const uint32_t v = vertical[kComponentOfChannel[c]];
    VORN_REQUIRE((h == 1 || h == 2) && (v == 1 || v == 2));
    modes[c] = kModeOfFactors[h - 1][v - 1];
  }
  return Status::Ok();
}

}  // namespace vorn
