// The parts of a fast lossless frame that hold no pixels. Nearly every field is the same for all
// images, so they are spelled out bit by bit.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_writer.h"
#include "vorn/base/span.h"
#include "vorn/fast_lossless/fast_prefix_code.h"
#include "vorn/fast_lossless/group_coder.h"

namespace vorn {

// The tree, the entropy code, the transform and the palette. A lone group's samples follow without
// padding; any other frame's section is padded to a byte.
Status WriteGlobalSection(const FastCodingPlan& plan, const FastPrefixCodes& codes,
                          BitWriter* writer);

// Opens the section of a group that is not alone.
Status WriteFastGroupHeader(BitWriter* writer);

// Ends on a byte boundary.
Status WriteHeaderAndToc(bool has_alpha, bool is_last, Span<const uint32_t> section_sizes,
                         BitWriter* writer);

// Where a frame that is written before its section sizes are known puts its groups.
struct StreamedLayout {
  // Enough for header, TOC and global section; the last is padded to fill the rest.
  size_t first_group_offset = 0;
  // A size whose TOC entry is as long as that of the padded global section will be.
  uint32_t global_size_floor = 0;
};

StreamedLayout PlanStreamedLayout(uint32_t global_size, size_t num_lf_groups, size_t num_groups);

}  // namespace vorn
