// A frame's sections, and the table of contents that says where each one lies.

#pragma once

#include <vorn/memory_manager.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/bit_reader.h"
#include "vorn/base/status.h"
#include "vorn/headers/field_coders.h"
#include "vorn/headers/frame_sizes.h"

namespace vorn {

// The ids of a frame's sections: LF global, the LF groups, HF global, then all groups pass after
// pass. A frame of one group and one pass has a single section with all four in that order.
class SectionLayout {
 public:
  SectionLayout() = default;
  SectionLayout(const FrameSizes& sizes, size_t num_passes)
      : num_lf_groups_(sizes.num_lf_groups),
        num_groups_(sizes.num_groups),
        num_passes_(num_passes),
        is_single_section_(sizes.num_groups == 1 && num_passes == 1) {}

  // For a part of a larger frame, whose sections stay apart however small it is.
  static SectionLayout Separate(const FrameSizes& sizes, size_t num_passes) {
    SectionLayout layout(sizes, num_passes);
    layout.is_single_section_ = false;
    return layout;
  }

  bool IsSingleSection() const { return is_single_section_; }

  uint64_t NumSections() const {
    return IsSingleSection() ? 1 : uint64_t{num_groups_} * num_passes_ + num_lf_groups_ + 2;
  }

  size_t LfGlobal() const { return 0; }
  size_t LfGroup(size_t lf_group) const { return IsSingleSection() ? 0 : 1 + lf_group; }
  size_t HfGlobal() const { return LfGroup(num_lf_groups_); }
  size_t PassGroup(size_t pass, size_t group) const {
    return IsSingleSection() ? 0 : HfGlobal() + 1 + pass * num_groups_ + group;
  }

 private:
  size_t num_lf_groups_ = 0;
  size_t num_groups_ = 0;
  size_t num_passes_ = 0;
  bool is_single_section_ = false;
};

inline constexpr size_t kMaxTocEntries = 65536;

inline constexpr U32Coding kTocSizeCoding{Bits(10), BitsOffset(14, 1024), BitsOffset(22, 17408),
                                          BitsOffset(30, 4211712)};

// The permutation flag, the sizes, and the padding before and after them; not the permutation.
constexpr uint64_t MaxTocBits(uint64_t num_entries) {
  return 1 + 8 + num_entries * U32MaxBits(kTocSizeCoding) + 8;
}

struct TocEntry {
  // In bytes.
  uint32_t size;
  uint32_t id;
};

// Returns the entries in stream order, and leaves the reader at the first section.
ValueOrStatus<std::vector<TocEntry>> ReadFrameToc(const VornMemoryManager* memory,
                                                  uint64_t num_entries, BitReader& reader);

}  // namespace vorn
