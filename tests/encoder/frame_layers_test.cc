/*
 * Encodes several layers through the public API and checks what the decoder makes of them once
 * they are blended. Each test configures an encoder, sets a frame header before adding the picture
 * it applies to, closes the input and then collects the output. The header carries the crop and
 * the blending, so these tests cover placement outside the image, separate blending of extra
 * channels, and which slots a layer may be blended onto.
 */
#include <gtest/gtest.h>

#include "frame_checks.h"

namespace vorn::test {
namespace {

// An LF frame always has the size of the image, so only the first layer can have one.
TEST(FrameLayers, ACroppedLayerLandsOnTheOneBelow) {
  constexpr size_t kLeft = 5, kTop = 7, kHeight = 16;
  // The layer starts 5 columns left of the image. A width of 20 ends inside it, at column 15,
  // while 90 reaches past both edges.
  for (const size_t width : {20, 90}) {
    const Picture base = MakePhoto(64, 40, 4);
    const Picture layer = MakePhoto(width, kHeight, 4, VORN_SAMPLE_UINT8, 8, /*seed=*/60);
    Picture expected = base;
    for (size_t y = 0; y < kHeight; ++y) {
      // Counts in layer columns and skips the 5 that fall outside. For width 20 it copies columns
      // 5 to 19 to 0 to 14; for width 90 it stops at 69, which fills the image's 64 columns.
      for (size_t x = kLeft; x < std::min(width, base.xsize + kLeft); ++x) {
        for (size_t c = 0; c < 4; ++c) expected.Set(x - kLeft, y + kTop, c, layer.Get(x, y, c));
      }
    }
    for (const EncodeSettings& settings :
         {Lossless(3), Lossy(3, 1.0f, {{VORN_OPTION_LF_FRAME_LEVELS, 1}})}) {
      const EncoderPtr enc = MakeEncoder();
      VornEncoderFrameSettings* const frame = Configure(enc.get(), base, settings);
      ASSERT_TRUE(AddPicture(frame, base));
      VornFrameHeader header;
      VornEncoderInitFrameHeader(&header);
      header.layer.have_crop = VORN_TRUE;
      // Converted to a signed type before the negation, as negating a size_t would wrap around.
      header.layer.crop_x0 = -int32_t{kLeft};
      header.layer.crop_y0 = kTop;
      header.layer.xsize = width;
      header.layer.ysize = kHeight;
      ASSERT_EQ(VornEncoderSetFrameHeader(frame, &header), VORN_ENC_SUCCESS);
      ASSERT_TRUE(AddPicture(frame, layer));
      VornEncoderCloseInput(enc.get());

      const DecodedFile decoded = DecodeLike(base, CollectOutput(enc.get()).value());
      ASSERT_TRUE(decoded.ok());
      EXPECT_LE(RmsError(expected, decoded.frames[0].color, 1), settings.lossless ? 0 : 3) << width;
      // Channel 3 has to be exact even when the colour is coded with loss.
      EXPECT_EQ(RmsError(expected, decoded.frames[0].color, 3), 0) << width;
    }
  }
}

TEST(FrameLayers, AnExtraChannelBlendsAsItIsTold) {
  Picture picture(1, 1, 2);
  picture.bytes = {10, 100};
  const EncoderPtr enc = MakeEncoder();
  VornEncoderFrameSettings* const frame = Configure(enc.get(), picture, Lossless(2));
  ASSERT_TRUE(AddPicture(frame, picture));
  VornFrameHeader header;
  VornEncoderInitFrameHeader(&header);
  // Set after the first picture was added, so only the second one is added onto what lies below.
  header.layer.blend_info.blend_mode = VORN_BLEND_ADD;
  VornEncoderSetFrameHeader(frame, &header);
  const VornBlendInfo multiply = {VORN_BLEND_MULTIPLY, 0, 0, VORN_FALSE};
  ASSERT_EQ(VornEncoderSetExtraChannelBlendInfo(frame, 0, &multiply), VORN_ENC_SUCCESS);
  ASSERT_TRUE(AddPicture(frame, picture));
  VornEncoderCloseInput(enc.get());
  // Colour adds up to 20, and the extra channel is multiplied as a fraction of 255: 100 * 100 /
  // 255 is 39.
  EXPECT_EQ(DecodeLike(picture, CollectOutput(enc.get()).value()).frames.at(0).color.bytes,
            (Bytes{10 + 10, 100 * 100 / 255}));
}

TEST(FrameLayers, AreNeverBlendedOntoTheSourceOfPatches) {
  Picture page(66, 42, 3);
  for (size_t i = 0; i < page.bytes.size(); ++i) {
    const size_t x = i / 3 % page.xsize, y = i / 3 / page.xsize;
    // Draws the same E-like shape, 7 wide and 9 high, in cells of 11x14: six in a row and two rows
    // below a blank strip. Such repetition is what patches are made for.
    const bool is_inked = y >= 14 && x % 11 < 7 && y % 14 < 9 && (x % 11 == 0 || y % 14 % 4 == 0);
    page.bytes[i] = is_inked ? 20 : 240;
  }
  const auto encode = [&](std::initializer_list<uint32_t> sources) {
    const EncoderPtr enc = MakeEncoder();
    VornEncoderFrameSettings* const frame = Configure(enc.get(), page, Lossless(5));
    for (const uint32_t source : sources) {
      VornFrameHeader header;
      VornEncoderInitFrameHeader(&header);
      header.layer.blend_info = {VORN_BLEND_ADD, source, 0, VORN_FALSE};
      VornEncoderSetFrameHeader(frame, &header);
      EXPECT_TRUE(AddPicture(frame, page));
    }
    VornEncoderCloseInput(enc.get());
    return CollectOutput(enc.get());
  };
  const DecodedFile onto_empty_slot = DecodeLike(page, encode({3, 3}).value());
  ASSERT_TRUE(onto_empty_slot.ok());
  // Adding onto an empty slot leaves the page as it is. Anything stored in slot 3 would show up in
  // the sum.
  EXPECT_EQ(onto_empty_slot.frames[0].color.bytes, page.bytes);
  EXPECT_TRUE(encode({2, 2}));
  // The order matters: slot 3 is accepted when the first layer already names it, but not after a
  // layer that named slot 2.
  EXPECT_FALSE(encode({2, 3}));
}

}  // namespace
}  // namespace vorn::test
