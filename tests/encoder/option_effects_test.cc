// Each option reaches the code that it steers. What that code does is tested where it lives.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "frame_checks.h"
#include "support/jpeg_files.h"
#include "support/tracking_memory.h"
#include "vorn/encoder/frame_settings.h"

namespace vorn::test {
namespace {

bool IsFloatOption(VornOptionId option) {
  return option == VORN_OPTION_PHOTON_NOISE_ISO || option == VORN_OPTION_TREE_SAMPLE_PERCENT ||
         option == VORN_OPTION_GLOBAL_CHANNEL_PALETTE_PERCENT ||
         option == VORN_OPTION_GROUP_CHANNEL_PALETTE_PERCENT;
}

// Takes the settings by value, so the caller's copy stays as it was and calls can be nested. The
// option goes to the end of its list. The row that puts LF_FRAME_LEVELS 2 on top of 1 needs the
// later value to win.
EncodeSettings With(EncodeSettings settings, VornOptionId option, int value) {
  if (IsFloatOption(option)) {
    settings.float_options.emplace_back(option, static_cast<float>(value));
  } else {
    settings.options.emplace_back(option, value);
  }
  return settings;
}

// Encodes each picture with and without the option. Different bytes show that the option arrived,
// and the bounded error shows that the file still holds the picture.
TEST(OptionEffects, EachChangesAFileThatStillDecodes) {
  const Picture photo = MakePhoto(40, 24, 3);
  // Group order matters only with several groups. A group is 256 pixels wide and an LF group 2048,
  // so 270 makes two groups and 2050 two LF groups.
  const Picture wide = MakePhoto(270, 9, 3);
  const Picture tall = MakePhoto(9, 270, 3);
  const Picture large = MakePhoto(2050, 2, 3);
  Picture holed = MakePhoto(40, 24, 4);
  // Transparent pixels, without which keeping or dropping invisible colour would make no
  // difference.
  for (size_t x = 5; x < 30; ++x) holed.Set(x, 10, 3, 0);
  Picture sparse = MakePhoto(270, 24, 1);
  // Leaves at most 16 levels, 0 to 240 in steps of 16, so a channel palette has gaps to close.
  for (uint8_t& sample : sparse.bytes) sample &= 0xF0;

  const EncodeSettings lossy = Lossy(5, 2);
  const EncodeSettings lossless = Lossless(5, {{VORN_OPTION_MODULAR_GROUP_SIZE_SHIFT, 0}});
  // With the colour palette out of the way, the effect of the channel palettes can show.
  const EncodeSettings no_palette = With(lossless, VORN_OPTION_PALETTE_MAX_COLORS, 0);
  EncodeSettings original_profile = lossy;
  original_profile.info = BasicInfoOf(photo, /*xyb=*/false);

  // A value must differ from what the row's settings lead to by themselves, or both files come out
  // equal. That is why streaming is turned off at effort 3 but on at effort 7. The pictures are
  // held by reference and have to outlive the table.
  const struct {
    VornOptionId option;
    int value;
    const Picture& picture;
    EncodeSettings settings;
  } cases[] = {
      {VORN_OPTION_DECODE_SPEED, 4, photo, lossy},
      {VORN_OPTION_RESAMPLING_FACTOR, 2, photo, lossy},
      {VORN_OPTION_EXTRA_CHANNEL_RESAMPLING_FACTOR, 4, holed, lossy},
      {VORN_OPTION_PHOTON_NOISE_ISO, 3200, photo, lossy},
      {VORN_OPTION_EPF_ITERATIONS, 0, photo, lossy},
      {VORN_OPTION_EPF_ITERATIONS, 3, photo, Lossy(5, 2, {{VORN_OPTION_MODULAR_MODE, 1}})},
      {VORN_OPTION_GABOR_SMOOTHING, 0, photo, lossy},
      {VORN_OPTION_GABOR_SMOOTHING, 1, photo, Lossy(5, 2, {{VORN_OPTION_MODULAR_MODE, 1}})},
      {VORN_OPTION_MODULAR_MODE, 1, photo, lossy},
      {VORN_OPTION_KEEP_INVISIBLE_COLOR, 1, holed, lossy},
      {VORN_OPTION_CENTER_FIRST_GROUP_ORDER, -1, wide, lossy},
      {VORN_OPTION_GROUP_ORDER_CENTER_X, 260, wide, lossy},
      {VORN_OPTION_GROUP_ORDER_CENTER_Y, 260, tall, lossy},
      {VORN_OPTION_AC_PASSES_BY_FREQUENCY, 1, photo, lossy},
      {VORN_OPTION_AC_PASSES_BY_PRECISION, 1, photo, lossy},
      {VORN_OPTION_LF_FRAME_LEVELS, 1, photo, lossy},
      {VORN_OPTION_LF_FRAME_LEVELS, 2, photo, With(lossy, VORN_OPTION_LF_FRAME_LEVELS, 1)},
      {VORN_OPTION_GLOBAL_CHANNEL_PALETTE_PERCENT, 0, sparse, no_palette},
      {VORN_OPTION_GROUP_CHANNEL_PALETTE_PERCENT, 0, sparse,
       With(no_palette, VORN_OPTION_GLOBAL_CHANNEL_PALETTE_PERCENT, 0)},
      {VORN_OPTION_LOSSY_PALETTE, 1, photo, lossless},
      {VORN_OPTION_MODULAR_GROUP_SIZE_SHIFT, 3, wide, lossless},
      {VORN_OPTION_TREE_SAMPLE_PERCENT, 0, photo, lossless},
      {VORN_OPTION_STREAMING, 0, large, Lossy(3, 2)},
      {VORN_OPTION_STREAMING, 1, large, Lossy(7, 3)},
      {VORN_OPTION_NO_PERCEPTUAL_TUNING, 1, photo, original_profile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "option " << c.option << " = " << c.value);
    const EncodeResult plain = EncodeImage(c.picture, c.settings);
    const EncodeResult changed = EncodeImage(c.picture, With(c.settings, c.option, c.value));
    ASSERT_TRUE(plain.ok() && changed.ok());
    EXPECT_NE(changed.bytes, plain.bytes);
    const DecodedFile decoded = DecodeLike(c.picture, changed.bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_LT(RmsError(c.picture, decoded.frames[0].color, 0), 8);
  }
}

// Covers parameters that are set directly in the frame's EncodingParams, not through an option.
TEST(OptionEffects, InternalSettingsChangeAFileThatStillDecodes) {
  const Picture photo = MakePhoto(40, 24, 3);
  const ProgressivePassList passes = {2, {{{4, 0, 2}, {8, 0, 1}}}};
  // The tree is built with this manager, so the manager is declared first and destroyed last.
  TrackingMemory memory;
  MaTree tree(memory.manager());
  ASSERT_TRUE(tree.PushBack(MaTreeNode::Leaf(Predictor::kSelect)).ok());
  const struct {
    EncodeSettings settings;
    std::function<void(EncodingParams&)> change;
  } cases[] = {
      {Lossless(5), [&](EncodingParams& p) { p.custom_tree = &tree; }},
      {Lossy(3, 1), [&](EncodingParams& p) { p.custom_progressive_passes = &passes; }},
      {Lossy(3, 1), [](EncodingParams& p) { p.manual_noise.emplace().fill(0.02f); }},
      {Lossy(4, 1, {{VORN_OPTION_MODULAR_MODE, 1}}),
       [](EncodingParams& p) {
         p.manual_xyb_factors = {{65536, 8192, 8192}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const EncoderPtr enc = MakeEncoder();
    VornEncoderFrameSettings* const frame = Configure(enc.get(), photo, c.settings);
    // This must come after Configure, which creates the frame settings, and before AddPicture,
    // which encodes with them.
    c.change(frame->values.params);
    ASSERT_TRUE(AddPicture(frame, photo));
    VornEncoderCloseInput(enc.get());
    const Bytes file = CollectOutput(enc.get()).value();
    EXPECT_NE(file, EncodeImage(photo, c.settings).bytes);
    EXPECT_LT(RmsError(photo, DecodeLike(photo, file).frames.at(0).color, 1), 8);
  }
}

TEST(OptionEffects, ThoseDocumentedToHaveNoneHaveNone) {
  const Picture photo = MakePhoto(20, 12, 3);
  for (const EncodeSettings& settings : {Lossy(3, 1), Lossless(3)}) {
    const EncodeSettings changed =
        With(With(settings, VORN_OPTION_COLOR_TRANSFORM, 2), VORN_OPTION_RESERVED_38, 0);
    const EncodeResult plain = EncodeImage(photo, settings);
    // Two failed encodes could compare equal as well, so success is checked first.
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(EncodeImage(photo, changed).bytes, plain.bytes);
  }
}

TEST(OptionEffects, TheLowestEffortHasItsOwnEncoderForHalfFloatsToo) {
  Picture picture = MakePhoto(20, 12, 4, VORN_SAMPLE_UINT16, 16);
  // Changes the format and leaves the bytes alone, so the 16-bit integers are now read as the bit
  // patterns of half floats.
  picture.format.data_type = VORN_SAMPLE_FLOAT16;
  EXPECT_TRUE(ComesBackExactly(picture, Lossless(1)));
  // Effort 1 could come back exactly through the general encoder too. Only the difference from
  // effort 2 tells the two apart.
  EXPECT_NE(EncodeImage(picture, Lossless(1)).bytes, EncodeImage(picture, Lossless(2)).bytes);
}

// Repeats a tag 300 times with small varying numbers, such as "<item>3" for i = 10 (100 % 97).
// Text this long and regular lets the compression settings show in the file's bytes.
Bytes JpegWithMetadata() {
  Bytes text;
  for (int i = 0; i < 300; ++i) {
    for (const char letter : "<item>" + std::to_string(i * i % 97)) text.push_back(letter);
  }
  return WithSegments(MakeJpeg({}), {ExifSegment(text), XmpSegment(text)});
}

TEST(OptionEffects, TheJpegOptionsChangeTheFileButNotWhatIsRestored) {
  const Bytes jpeg = JpegWithMetadata();
  const Bytes plain = EncodeJpeg(jpeg).bytes;
  DecodeOptions restore;
  restore.restore_jpeg = true;
  for (const VornOptionId option : {VORN_OPTION_JPEG_CHROMA_FROM_LUMA, VORN_OPTION_BROTLI_QUALITY,
                                    VORN_OPTION_COMPRESS_JPEG_METADATA}) {
    // All three options are tested at 0, so each needs a default that acts differently on this
    // file.
    const Bytes changed = EncodeJpeg(jpeg, With({}, option, 0)).bytes;
    EXPECT_NE(changed, plain) << option;
    EXPECT_EQ(DecodeFile(changed, restore).jpeg, jpeg) << option;
  }
}

TEST(OptionEffects, JpegMetadataIsDroppedOnRequestUnlessRestoringNeedsIt) {
  const Bytes jpeg = JpegWithMetadata();
  const struct {
    VornOptionId option;
    const char* remaining;
  } cases[] = {{VORN_OPTION_JPEG_KEEP_EXIF, "xml "}, {VORN_OPTION_JPEG_KEEP_XMP, "Exif"}};
  for (const auto& c : cases) {
    // EncodeJpeg asks for a file that the JPEG can be restored from, which rules out dropping
    // metadata. The same option is accepted below, where the frame is added without that request.
    EXPECT_EQ(EncodeJpeg(jpeg, With({}, c.option, 0)).error, VORN_ENC_ERR_MISUSE);

    const EncoderPtr enc = MakeEncoder();
    VornEncoderFrameSettings* const frame = VornEncoderFrameSettingsCreate(enc.get(), nullptr);
    VornEncoderFrameSettingsSetOption(frame, c.option, 0);
    ASSERT_EQ(VornEncoderAddJPEGFrame(frame, jpeg.data(), jpeg.size()), VORN_ENC_SUCCESS);
    VornEncoderCloseInput(enc.get());
    DecodeOptions options;
    options.boxes = true;
    std::string metadata;
    for (const DecodedBox& box : DecodeFile(CollectOutput(enc.get()).value(), options).boxes) {
      // Other boxes are passed over. Since the types are joined into one string, a second copy of
      // the remaining box would fail the comparison too.
      if (box.type == "Exif" || box.type == "xml ") metadata += box.type;
    }
    EXPECT_EQ(metadata, c.remaining);
  }
}

}  // namespace
}  // namespace vorn::test
