/*
 * Checks that an image refuses planes whose size or encoding disagrees with its metadata or with
 * the planes it already has. One image goes through the whole test, so each step builds on what
 * the earlier ones were allowed to store.
 */
#include "vorn/headers/image_with_metadata.h"

#include <memory>

#include "support/expect_status.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn::test {
namespace {

FloatImage Colors(size_t xsize, size_t ysize) {
  return Must(FloatImage::Create(DefaultMemoryManager(), xsize, ysize));
}

std::vector<FloatPlane> Planes(std::initializer_list<size_t> widths) {
  std::vector<FloatPlane> planes;
  for (const size_t xsize : widths)
    planes.push_back(Must(FloatPlane::Create(DefaultMemoryManager(), xsize, 4)));
  return planes;
}

TEST(ImageWithMetadata, KeepsItsPlanesConsistent) {
  ImageMetadata metadata;
  metadata.extra_channels.resize(2);
  // The second channel keeps the default type, alpha, so its plane is the one that AlphaPlane
  // finds once planes are set.
  metadata.extra_channels[0].type = ExtraChannelType::kDepth;
  ImageWithMetadata image(DefaultMemoryManager(), &metadata);
  EXPECT_EQ(image.AlphaPlane(), nullptr);
  EXPECT_ERROR(image.SetColorImage(Colors(0, 4), SrgbColorEncoding()));
  EXPECT_ERROR(image.SetColorImage(Colors(5, 4), SrgbColorEncoding(/*is_gray=*/true)));
  EXPECT_ERROR(image.SetExtraChannels(Planes({5, 6})));

  ASSERT_OK(image.SetExtraChannels(Planes({5, 5})));
  // No colour image has been accepted yet, so this width comes from the extra channels.
  EXPECT_EQ(image.xsize(), 5u);
  EXPECT_EQ(image.AlphaPlane(), &image.extra_channels[1]);
  EXPECT_EQ(image.BlackPlane(), nullptr);
  EXPECT_OK(image.SetColorImage(Colors(5, 4), SrgbColorEncoding()));
  EXPECT_ERROR(image.SetColorImage(Colors(8, 4), SrgbColorEncoding()));

  // The size of JPEG data overrules that of the colour planes.
  image.jpeg_data = std::make_unique<JpegReconstructionData>(DefaultMemoryManager());
  image.jpeg_data->width = 5;
  image.jpeg_data->height = 4;
  EXPECT_OK(image.CheckSizes());
}

}  // namespace
}  // namespace vorn::test
