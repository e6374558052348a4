#include "vorn/frame/group_lf_smoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "support/double_plane.h"
#include "support/expect_status.h"
#include "vorn/frame/vardct/lf_smoothing.h"

namespace vorn::test {
namespace {

FloatImage ImageOf(const DoublePlanes& planes) {
  FloatImage image =
      Must(FloatImage::Create(DefaultMemoryManager(), planes[0].xsize, planes[0].ysize));
  for (size_t c = 0; c < 3; ++c) {
    for (int y = 0; y < planes[c].ysize; ++y) {
      for (int x = 0; x < planes[c].xsize; ++x)
        image.Row(c, y)[x] = static_cast<float>(planes[c].samples[y * planes[c].xsize + x]);
    }
  }
  return image;
}

// The LF groups of the group's blocks and of those around them, found block by block.
std::vector<bool> NeededLfGroups(const FrameSizes& sizes, size_t group) {
  std::vector<bool> needed(sizes.num_lf_groups);
  const Rect blocks =
      sizes.GroupBlockRect(group).Grown(1).ClippedTo(sizes.xsize_blocks, sizes.ysize_blocks);
  for (size_t y = blocks.y0; y < blocks.y1(); ++y) {
    for (size_t x = blocks.x0; x < blocks.x1(); ++x) {
      needed[y / sizes.group_dim * sizes.xsize_lf_groups + x / sizes.group_dim] = true;
    }
  }
  return needed;
}

bool AreEqual(const FloatImage& a, const FloatImage& b) {
  for (size_t c = 0; c < 3; ++c) {
    for (size_t y = 0; y < a.ysize(); ++y) {
      if (!std::equal(a.Row(c, y), a.Row(c, y) + a.xsize(), b.Row(c, y))) return false;
    }
  }
  return true;
}

// Groups smoothed one by one in place, last first and each as soon as the LF groups that it needs
// are there, give what the whole image smoothed at once gives. Four LF groups meet at a corner; the
// last row of groups is one block high, the last column nineteen blocks wide.
TEST(GroupLfSmoothing, SmoothsInPlaceAsTheWholeImageIsSmoothed) {
  const FrameSizes sizes = FillFrameSizes(2200, 2056, 1, 0, 0, /*is_modular=*/false, 1);
  ASSERT_EQ(sizes.num_lf_groups, 4u);
  // These steps leave some values alone, smooth some partly, and some fully.
  const DoublePlanes planes = RandomPlanes(3, sizes.xsize_blocks, sizes.ysize_blocks);
  const std::array<float, 3> steps = {0.5f, 0.625f, 0.75f};
  FloatImage expected = ImageOf(planes);
  ASSERT_OK(SmoothDcAdaptively(steps, RunnerHandle(), &expected));

  FloatImage lf = ImageOf(planes);
  GroupLfSmoothing smoothing;
  ASSERT_OK(smoothing.Init(DefaultMemoryManager(), sizes));
  GroupLfSmoothing::Scratch scratch;
  std::vector<bool> lf_group_kept(sizes.num_lf_groups);
  std::vector<bool> smoothed(sizes.num_groups);
  for (size_t lf_group = 0; lf_group < sizes.num_lf_groups; ++lf_group) {
    smoothing.KeepEdges(lf, sizes.LfGroupBlockRect(lf_group));
    lf_group_kept[lf_group] = true;
    for (size_t group = sizes.num_groups; group-- > 0;) {
      const std::vector<bool> needed = NeededLfGroups(sizes, group);
      bool is_ready = !smoothed[group];
      for (size_t i = 0; i < needed.size(); ++i) is_ready &= !needed[i] || lf_group_kept[i];
      if (!is_ready) continue;
      ASSERT_OK(smoothing.Smooth(steps, group, scratch, &lf));
      smoothed[group] = true;
    }
  }
  EXPECT_TRUE(AreEqual(lf, expected));
}

}  // namespace
}  // namespace vorn::test
