/*
 * Checks row strides, size limits, rectangle copies, downsampling and padding of planes, mostly on
 * a small ramp whose sample values reveal the position they came from.
 */
#include "vorn/base/plane.h"

#include <gmock/gmock.h>

#include "support/expect_status.h"
#include "support/tracking_memory.h"
#include "vorn/base/plane_ops.h"
#include "vorn/base/span.h"

namespace vorn {
namespace {

using ::testing::ElementsAre;

// Sample (x, y) is x + 10 y.
FloatImage Ramp(size_t xsize, size_t ysize) {
  FloatImage image = test::Must(FloatImage::Create(DefaultMemoryManager(), xsize, ysize));
  for (FloatPlane& plane : image) {
    for (size_t y = 0; y < ysize; ++y) {
      for (size_t x = 0; x < xsize; ++x) plane.Row(y)[x] = x + 10 * y;
    }
  }
  return image;
}

Span<const float> RowOf(const FloatPlane& plane, size_t y) { return {plane.Row(y), plane.xsize()}; }

TEST(Plane, StridesLeaveRoomForAVectorAndAvoidCacheAliasing) {
  // 29 floats take 116 of 128 bytes; 30 take 120, which leaves too little room, so the row grows
  // to 256. 480 floats fill 1920 bytes, and the next step, 2048, is passed over for 2176.
  EXPECT_EQ(BytesPerRow(1, 1), 128u);
  EXPECT_EQ(BytesPerRow(29, 4), 128u);
  EXPECT_EQ(BytesPerRow(30, 4), 256u);
  EXPECT_EQ(BytesPerRow(480, 4), 2176u);
}

TEST(Plane, SizesThatWouldWrapAreRefused) {
  test::TrackingMemory memory(0);
  // 2^30 floats, and below 2^15 rows of 2^15 floats, both come to 2^32 bytes or more.
  EXPECT_FALSE(FloatPlane::Create(memory.manager(), 1 << 30, 1).ok());
  EXPECT_FALSE(FloatPlane::Create(memory.manager(), 1 << 15, 1 << 15).ok());
  EXPECT_FALSE(BytePlane::Create(memory.manager(), SIZE_MAX, SIZE_MAX).ok());
  EXPECT_TRUE(FloatPlane::Create(memory.manager(), 0, 7).ok());
  EXPECT_EQ(memory.calls(), 0u);
}

TEST(Plane, CopiesStayInsideBothPlanes) {
  FloatImage image = Ramp(4, 2);
  EXPECT_OK(CopyPlaneRect({2, 1, 2, 1}, image[0], {0, 0, 2, 1}, &image[1]));
  EXPECT_ERROR(CopyPlaneRect({3, 1, 2, 1}, image[0], {0, 0, 2, 1}, &image[1]));
  // SIZE_MAX + 2 wraps to 1, which a plain comparison with the width would accept.
  EXPECT_ERROR(CopyPlaneRect({0, 0, 2, 1}, image[0], {SIZE_MAX, 0, 2, 1}, &image[1]));
  EXPECT_THAT(RowOf(image[1], 0), ElementsAre(12, 13, 2, 3));
}

TEST(Plane, DownsamplingAveragesWhatExistsAndLeavesRoomToPad) {
  FloatImage small = test::Must(DownsampleThreePlaneImage(Ramp(5, 3), 2));
  // The first value is (0 + 1 + 10 + 11) / 4. The fifth column has no partner, so the last is (4 +
  // 14) / 2.
  EXPECT_THAT(RowOf(small[2], 0), ElementsAre(5.5f, 7.5f, 9));
  ASSERT_OK(PadThreePlaneImageToBlocks(&small, 4));
  // The 3x2 result grows to 4x4 by repeating its last column and row.
  EXPECT_THAT(RowOf(small[2], 3), ElementsAre(20.5f, 22.5f, 24, 24));

  // An image created at its exact size is not padded in place.
  FloatImage full = Ramp(5, 3);
  EXPECT_ERROR(PadThreePlaneImageToBlocks(&full, 4));
}

}  // namespace
}  // namespace vorn
