/*
 * Checks what holds the sections of a frame together: the sizes in the table of contents, the
 * order in which sections are stored, the global VarDCT fields and the count of bits by kind.
 * Small parts are compared with values worked out by hand or read back with the decoder's classes.
 * Two tests encode whole pictures, one to see what a cut file shows and one to compare the
 * statistics with the file size.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "frame_checks.h"
#include "support/expect_status.h"
#include "vorn/encoder/frame/section_order.h"
#include "vorn/encoder/frame/toc_writer.h"
#include "vorn/encoder/frame/vardct_global_fields.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;

// The tests count on groups of 256 and LF groups of 2048 pixels: 768x768 has nine groups in one LF
// group, 2100x10 nine groups in two.
FrameSizes SizesOf(size_t xsize, size_t ysize) {
  return FillFrameSizes(xsize, ysize, 1, 0, 0, false, 1);
}

TEST(Toc, EntriesTakeTheShortestOfFourForms) {
  BitWriter writer(DefaultMemoryManager());
  // Each form starts where the one before ends: 1024, then 1024 + 2^14 = 17408, then 17408 + 2^22
  // = 4211712.
  const uint64_t sizes[] = {1023, 1024, 17408 + 5, 4211712 + 1};
  // The empty permutation accounts for the first byte. The entries take 12 + 16 + 24 + 32 = 84
  // bits, padded to the other eleven bytes.
  ASSERT_OK(WriteTocPermutation({}, writer, nullptr));
  ASSERT_OK(WriteTocEntries(sizes, writer, nullptr));
  // From the low bit up: 00 and ten ones, 10 and 14 zeros, 01 and 5 in 22 bits, 11 and 1 in 30.
  EXPECT_THAT(writer.Bytes(),
              ElementsAre(0x00, 0xFC, 0x1F, 0x00, 0x60, 0x01, 0x00, 0x70, 0x00, 0x00, 0x00, 0x00));

  const uint64_t too_large[] = {uint64_t{1} << 32};
  EXPECT_ERROR(WriteTocEntries(too_large, writer, nullptr));
}

// An element is the new place of the section with that index. Sections 0 to 2 stay in front, and
// section 7, the middle group, which holds (400, 386), moves to place 3.
TEST(SectionOrder, GroupsSpiralOutFromTheCentre) {
  // The ring runs clockwise, here from the lower left corner.
  EXPECT_THAT(Must(CenterFirstPermutation(SizesOf(768, 768), 1, 400, 386)), ElementsAre(0, 1, 2,  //
                                                                                        6, 7, 8,  //
                                                                                        5, 3, 9,  //
                                                                                        4, 11, 10));
  // Columns end at 767, so this centre lies just outside.
  EXPECT_FALSE(CenterFirstPermutation(SizesOf(768, 768), 1, 768, 0).ok());
}

// Places 1 to 17 go to the first LF group and its eight groups in both passes, and 18 to 20 to the
// second. Section 3 moves to the very end.
TEST(SectionOrder, RegionsKeepTheirSectionsTogether) {
  // Two LF groups, of eight groups and of one, in two passes.
  EXPECT_THAT(RegionByRegionPermutation(SizesOf(2100, 10), 2),
              ElementsAre(0, 1, 18, 21,                //
                          2, 3, 4, 5, 6, 7, 8, 9, 19,  //
                          10, 11, 12, 13, 14, 15, 16, 17, 20));
}

TEST(SectionOrder, ACutFileShowsTheCentreFirst) {
  const Picture picture = MakePhoto(768, 16, 3);
  std::vector<uint8_t> file =
      EncodeImage(picture, Lossy(3, 0.3f, {{VORN_OPTION_GROUP_ORDER_CENTER_X, 700}})).bytes;
  file.resize(file.size() * 6 / 10);
  DecodeOptions options = DecodeOptions().Format(3, VORN_SAMPLE_UINT8);
  options.flush_on_input = true;
  const DecodedFile decoded = DecodeFile(file, options);
  const Pixels& shown = decoded.frames.at(0).color;
  // The first strip lies in the group around x = 700, the second in the one farthest away. Both
  // stay 8 pixels clear of the next group, at 512 and 256.
  EXPECT_LT(2 * RmsError(picture, shown, 1, {520, 0, 248, 16}),
            RmsError(picture, shown, 1, {0, 0, 248, 16}));
}

TEST(VarDctGlobalFields, ReadBackAsWritten) {
  BlockContextMap contexts;
  contexts.lf_thresholds = {{{-70000}, {}, {-1, 300}}};
  contexts.quant_thresholds = {50};
  // The thresholds split the LF values into 2 * 1 * 3 = 6 cases and the quantiser into 2, which
  // makes 12 blocks of 39 entries.
  contexts.context_map.resize(39 * 12);
  for (size_t i = 0; i < contexts.context_map.size(); ++i) contexts.context_map[i] = i % 11;
  contexts.num_contexts = 11;
  ChromaFromLumaMap correlation;
  correlation.color_factor = 1000;
  correlation.base_x = -0.5f;
  correlation.lf_x = -128;
  correlation.lf_b = 127;

  BitWriter writer(DefaultMemoryManager());
  ASSERT_OK(WriteBlockContextMap(BlockContextMap(), writer, nullptr));
  ASSERT_OK(WriteLfChannelCorrelation(ChromaFromLumaMap(), writer, nullptr));
  ASSERT_OK(WriteBlockContextMap(contexts, writer, nullptr));
  ASSERT_OK(WriteLfChannelCorrelation(correlation, writer, nullptr));

  BitReader reader(writer.Bytes());
  // The default map and the default correlation each take a single set bit.
  EXPECT_EQ(reader.ReadBits(2), 3u);
  BlockContextMap read_contexts;
  ASSERT_OK(read_contexts.Decode(DefaultMemoryManager(), reader));
  EXPECT_EQ(read_contexts.lf_thresholds, contexts.lf_thresholds);
  EXPECT_EQ(read_contexts.quant_thresholds, contexts.quant_thresholds);
  EXPECT_EQ(read_contexts.context_map, contexts.context_map);
  ChromaFromLumaMap read_correlation;
  ASSERT_OK(read_correlation.DecodeHeader(reader));
  EXPECT_EQ(read_correlation.LfXFactor(), correlation.LfXFactor());
  EXPECT_EQ(read_correlation.LfBFactor(), correlation.LfBFactor());
}

// The width of 2060 gives two LF groups, and the fourth channel adds alpha. Every bit must be
// counted under exactly one key.
TEST(FrameStatistics, AccountForEveryBit) {
  const Picture picture = MakePhoto(2060, 9, 4);
  const Options whole = {{VORN_OPTION_STREAMING, 0}, {VORN_OPTION_LF_FRAME_LEVELS, 1}};
  for (EncodeSettings settings :
       {Lossless(3), Lossy(3, 1), Lossless(4, whole), Lossy(4, 1, whole)}) {
    settings.stats = VornEncoderStatsCreate();
    const size_t size = EncodeImage(picture, settings).bytes.size();
    size_t bits = 0;
    // Relies on the keys that count bits coming first in the enum, up to this one.
    for (int key = 0; key <= VORN_STAT_BITS_MODULAR_PASS_GROUPS; ++key) {
      bits += VornEncoderStatsGet(settings.stats, static_cast<VornEncoderStatsKey>(key));
    }
    VornEncoderStatsDestroy(settings.stats);
    EXPECT_EQ(bits, 8 * size) << settings.effort << settings.lossless;
  }
}

}  // namespace
}  // namespace vorn::test
