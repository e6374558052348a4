/*
 * Builds the two permutations that map each section to its position in the stream, numbering
 * sections through SectionLayout. The centre-first order starts from the identity, sorts the
 * groups by ring and angle, and moves the groups within each pass. The region order hands out
 * positions from one running counter, in the order in which the sections are to be stored.
 */
#include "vorn/encoder/frame/section_order.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <utility>

#include "vorn/base/rect.h"
#include "vorn/frame/frame_toc.h"

namespace vorn {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The groups' indices, ring by ring around the centre's group. The centre's place within that
// group decides at which corner the rings start.
std::vector<uint32_t> SortGroupsAround(const FrameSizes& sizes, size_t center_x, size_t center_y) {
  const auto from_middle = [&](size_t coordinate) {
    return static_cast<double>(coordinate % sizes.group_dim) -
           static_cast<double>(sizes.group_dim / 2);
  };
  const double direction = std::atan2(from_middle(center_y), from_middle(center_x));
  // The direction lies between -pi and pi, so the difference is positive and the result is 0 to 3.
  // A centre straight to the right of its group's middle has direction 0, and 5 pi / 4 becomes
  // 2.5, hence sector 2.
  const int start_sector = static_cast<int>(std::fmod(5 * kPi / 4 - direction, 2 * kPi) * 2 / kPi);

  std::vector<std::pair<int, double>> ring_and_angle(sizes.num_groups);
  for (size_t group = 0; group < sizes.num_groups; ++group) {
    const int dx =
        static_cast<int>(group % sizes.xsize_groups) - static_cast<int>(center_x / sizes.group_dim);
    const int dy =
        static_cast<int>(group / sizes.xsize_groups) - static_cast<int>(center_y / sizes.group_dim);
    const double angle = std::atan2(dy, dx) + kPi / 4 + start_sector * (kPi / 2);
    // The ring is the larger of the two distances: a group 2 to the right and 1 up is in ring 2.
    // The centre's group is alone in ring 0.
    ring_and_angle[group] = {std::max(std::abs(dx), std::abs(dy)), std::fmod(angle, 2 * kPi)};
  }

  std::vector<uint32_t> groups(sizes.num_groups);
  std::iota(groups.begin(), groups.end(), 0);
  // Pairs compare by ring first and by angle within a ring. Equal pairs keep the order of their
  // indices.
  std::stable_sort(groups.begin(), groups.end(),
                   [&](uint32_t a, uint32_t b) { return ring_and_angle[a] < ring_and_angle[b]; });
  return groups;
}

}  // namespace

ValueOrStatus<std::vector<uint32_t>> CenterFirstPermutation(const FrameSizes& sizes,
                                                            size_t num_passes, int32_t center_x,
                                                            int32_t center_y) {
  // A negative centre other than -1 becomes a huge number, as -2 becomes 4294967294, and then
  // fails the bounds check below.
  const size_t x = center_x == -1 ? sizes.xsize / 2 : static_cast<uint32_t>(center_x);
  const size_t y = center_y == -1 ? sizes.ysize / 2 : static_cast<uint32_t>(center_y);
  VORN_REQUIRE(x < sizes.xsize && y < sizes.ysize);

  const SectionLayout layout(sizes, num_passes);
  std::vector<uint32_t> permutation(static_cast<size_t>(layout.NumSections()));
  // Sections that are not pass groups keep these natural positions, because the loops below
  // overwrite just the entries of pass groups.
  std::iota(permutation.begin(), permutation.end(), 0);
  const std::vector<uint32_t> groups = SortGroupsAround(sizes, x, y);
  for (size_t pass = 0; pass < num_passes; ++pass) {
    for (size_t rank = 0; rank < groups.size(); ++rank) {
      // The entry belongs to the group, and its value is the place of its rank. If group 4 sorts
      // first, it takes the place that group 0 has in the natural order, in every pass.
      permutation[layout.PassGroup(pass, groups[rank])] =
          static_cast<uint32_t>(layout.PassGroup(pass, rank));
    }
  }
  return permutation;
}

std::vector<uint32_t> RegionByRegionPermutation(const FrameSizes& sizes, size_t num_passes) {
  // Groups along one side of an LF group: 2048 pixels over 256 would give 8.
  const size_t side = sizes.lf_group_dim / sizes.group_dim;
  const SectionLayout layout(sizes, num_passes);
  std::vector<uint32_t> permutation(static_cast<size_t>(layout.NumSections()));
  uint32_t position = 0;
  permutation[layout.LfGlobal()] = position++;
  for (size_t lf_group = 0; lf_group < sizes.num_lf_groups; ++lf_group) {
    permutation[layout.LfGroup(lf_group)] = position++;
    // In units of groups. Without the clipping, an LF group at the right edge would run on into
    // the next row's indices.
    const Rect groups = Rect{lf_group % sizes.xsize_lf_groups * side,
                             lf_group / sizes.xsize_lf_groups * side, side, side}
                            .ClippedTo(sizes.xsize_groups, sizes.ysize_groups);
    for (size_t pass = 0; pass < num_passes; ++pass) {
      for (size_t y = groups.y0; y < groups.y1(); ++y) {
        for (size_t x = groups.x0; x < groups.x1(); ++x) {
          permutation[layout.PassGroup(pass, y * sizes.xsize_groups + x)] = position++;
        }
      }
    }
  }
  // The counter now equals the number of sections placed before, so HF global gets the last
  // position.
  permutation[layout.HfGlobal()] = position;
  return permutation;
}

}  // namespace vorn
