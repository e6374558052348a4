/*
 * Checks the codestream's size, metadata and transform records against bit sequences worked out by
 * hand, since a reader and a writer that share a mistake would still agree with each other. A
 * HandBits value lists the expected fields in stream order, as pieces of a width and a value, and
 * the helpers read it into a record or compare it with what a record writes. RichMetadata supplies
 * one long sequence to three tests: one checks the fields, one resets a record filled from it, and
 * one flips its bits. The remaining tests probe limits and defaults.
 */
#include <gmock/gmock.h>

#include <functional>
#include <utility>

#include "headers/hand_bits.h"
#include "support/random.h"
#include "vorn/headers/codestream_headers.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;

TEST(CodestreamHeaders, OfADefaultImageAreFourBytes) {
  CodestreamHeaders headers;
  ASSERT_OK(headers.size.Set(256, 256));
  BitWriter writer(DefaultMemoryManager());
  ASSERT_OK(WriteCodestreamHeaders(headers, writer, nullptr));
  // After the first two bytes, bits count from the lowest. 0x7F holds 1 for the short size form,
  // then 31 for 256 / 8 - 1, then the low two bits of ratio 1. 0x06 holds that ratio's last bit,
  // 0, then a set bit each for metadata and transform data that are all default.
  EXPECT_THAT(writer.Bytes(), ElementsAre(0xFF, 0x0A, 0x7F, 0x06));
}

TEST(SizeHeader, TakesTheShortestForm) {
  // The general form codes the height less 1; the short form, marked by a leading kYes, codes the
  // height / 8 less 1 in 5 bits. Three bits then name a ratio that gives the width, rounded down:
  // ratio 3 is 4:3, and 256 * 4 / 3 makes 341. Ratio 0 means that the width follows. Both sides of
  // 10000 x 8 are multiples of 8, but 10000 / 8 - 1 = 1249 does not fit in 5 bits, so the general
  // form is due.
  const struct {
    uint32_t xsize;
    uint32_t ysize;
    HandBits bits;
  } kCases[] = {
      {257, 257, {kNo, Choice(0, 9, 256), {3, 1}}},
      {6, 5, {kNo, Choice(0, 9, 4), {3, 2}}},
      {341, 256, {kYes, {5, 31}, {3, 3}}},
      {7, 5, {kNo, Choice(0, 9, 4), {3, 4}}},
      {1920, 1080, {kNo, Choice(1, 13, 1079), {3, 5}}},
      {1280, 1024, {kNo, Choice(1, 13, 1023), {3, 6}}},
      {1u << 31, 1u << 30, {kNo, Choice(3, 30, (1u << 30) - 1), {3, 7}}},
      {8, 256, {kYes, {5, 31}, {3, 0}, {5, 0}}},
      {10000, 8, {kNo, Choice(0, 9, 7), {3, 0}, Choice(2, 18, 9999)}},
  };
  for (const auto& c : kCases) {
    SizeHeader written, read;
    ASSERT_OK(written.Set(c.xsize, c.ysize));
    // This checks the form that Set chose; the next call starts from the bits, so it checks the
    // reader without relying on Set.
    ExpectWritten(written, c.bits);
    ExpectReadAndWritten(c.bits, read);
    EXPECT_EQ(read.XSize(), c.xsize);
    EXPECT_EQ(read.YSize(), c.ysize);
  }
  EXPECT_ERROR(SizeHeader().Set(0, 5));
  // Cut to 32 bits this width would be 8, a valid size, so the range has to be checked before any
  // narrowing.
  EXPECT_ERROR(SizeHeader().Set((uint64_t{1} << 32) + 8, 8));
}

HandBits RichMetadata() {
  HandBits bits = {kNo, kYes, {3, 5}};                                    // Orientation 6.
  bits.Add({kYes, kYes, {5, 1}, {3, 7}});                                 // Intrinsic size 32 x 16.
  bits.Add({kYes, kYes, Choice(0), {3, 0}, Choice(2, 5, 7)});             // Preview 64 x 128.
  bits.Add({kYes, Choice(2, 10, 29), Choice(1), Choice(1, 3, 4), kYes});  // Animation.
  bits.Add({kYes, Choice(1), {4, 4}, kNo});                               // Half floats.
  bits.Add({Choice(2, 4, 2), kYes});                                      // Four channels: alpha,
  bits.Add({kNo, Choice(0), kNo, Choice(2), Choice(0), Choice(0), kYes});  // premultiplied alpha,
  bits.Add({kNo, Choice(2, 4, 0), kNo, Choice(3, 6, 0), Choice(1)});       // a spot colour,
  bits.Add({Choice(1, 4, 2), {8, 'a'}, {8, 0xE9}});
  bits.Add({{16, 0x3C00}, {16, 0x3800}, {16, 0}, {16, 0x3400}});
  bits.Add({kNo, Choice(2, 4, 3), kNo, Choice(0), Choice(0), Choice(0), Choice(2, 4, 4)});  // CFA.
  bits.Add({kNo, kNo, kNo, Choice(0)});                                      // Not XYB; RGB,
  // White coordinates are signed millionths: 524288 + 75712 = 600000, the zigzag code of 300000,
  // is 0.3, and 524288 + 175712 = 700000 likewise gives 0.35.
  bits.Add({Choice(2, 4, 0), Choice(1, 19, 75712), Choice(1, 19, 175712)});  // a custom white,
  bits.Add({Choice(2, 4, 9), kYes, {24, 4545500}, Choice(2, 4, 1)});         // P3, gamma, absolute.
  // 0x63D0 is a 16-bit float: 2^9 * (1 + 976 / 1024) = 1000.
  bits.Add({kNo, {16, 0x63D0}, {16, 0x3800}, kYes, {16, 0x3400}});           // Tone mapping.
  return bits.Add({Choice(0)});
}

TEST(ImageMetadata, MatchesBitsWorkedByHand) {
  ImageMetadata m;
  ExpectReadAndWritten(RichMetadata(), m);
  EXPECT_EQ(m.orientation, 6u);
  EXPECT_EQ(m.intrinsic_size.XSize(), 32u);
  EXPECT_EQ(m.preview.XSize(), 64u);
  EXPECT_EQ(m.preview.YSize(), 128u);
  EXPECT_EQ(m.animation.tps_numerator, 30u);
  EXPECT_EQ(m.animation.tps_denominator, 1001u);
  EXPECT_EQ(m.animation.num_loops, 4u);
  EXPECT_EQ(m.bit_depth.bits_per_sample, 16u);
  EXPECT_EQ(m.bit_depth.exponent_bits, 5u);
  ASSERT_EQ(m.extra_channels.size(), 4u);
  EXPECT_FALSE(m.extra_channels[0].alpha_associated);
  EXPECT_TRUE(m.extra_channels[1].alpha_associated);
  EXPECT_EQ(m.extra_channels[1].bit_depth.bits_per_sample, 12u);
  EXPECT_EQ(m.extra_channels[2].dim_shift, 3u);
  EXPECT_EQ(m.extra_channels[2].name, "a\xE9");
  EXPECT_THAT(m.extra_channels[2].spot_color, ElementsAre(1, 0.5, 0, 0.25));
  EXPECT_EQ(m.FindExtraChannel(ExtraChannelType::kCfa), 3u);
  EXPECT_EQ(m.extra_channels[3].cfa_channel, 7u);
  EXPECT_NEAR(m.color_encoding.WhitePointXy().x, 0.3, 1e-9);
  EXPECT_NEAR(m.color_encoding.WhitePointXy().y, 0.35, 1e-9);
  EXPECT_EQ(m.color_encoding.primaries, Primaries::kP3);
  EXPECT_NEAR(m.color_encoding.Gamma(), 0.45455, 1e-9);
  EXPECT_EQ(m.color_encoding.rendering_intent, RenderingIntent::kAbsolute);
  EXPECT_EQ(m.IntensityTarget(), 1000);
  EXPECT_EQ(m.tone_mapping.min_nits, 0.5);
  EXPECT_EQ(m.tone_mapping.linear_below, 0.25);
}

TEST(ImageMetadata, AllDefaultBitResetsARecordInUse) {
  ImageMetadata m;
  ASSERT_OK(Read(RichMetadata(), m));
  // The record still holds the rich values, so a reader that merely skipped the absent fields
  // would leave four channels and 1000 nits behind.
  ExpectReadAndWritten({kYes}, m);
  EXPECT_TRUE(m.extra_channels.empty());
  EXPECT_TRUE(m.xyb_encoded);
  EXPECT_EQ(m.bit_depth.bits_per_sample, 8u);
  EXPECT_EQ(m.IntensityTarget(), 255);
  EXPECT_EQ(m.color_encoding.icc, SrgbColorEncoding().icc);
}

TEST(ImageMetadata, BasicInfoEndsBeforeTheExtensions) {
  ImageMetadata m;
  m.basic_info_only = true;
  // The bits stop after the colour encoding; the extensions field, which ends RichMetadata as
  // Choice(0), is absent.
  EXPECT_OK(Read({kNo, kNo, kNo, Choice(1), kYes, Choice(0), kYes, kYes}, m));
}

TEST(ImageMetadata, DefaultIntensityTargetFollowsTheCurve) {
  ImageMetadata m;
  const std::pair<TransferFunction, float> kCases[] = {{TransferFunction::kPq, 10000},
                                                       {TransferFunction::kHlg, 1000},
                                                       {TransferFunction::kDci, 255}};
  // One record serves all the curves, so the last case also shows that 1000 falls back to 255.
  for (const auto& [curve, nits] : kCases) {
    m.color_encoding.SetTransferFunction(curve);
    m.SetDefaultIntensityTarget();
    EXPECT_EQ(m.IntensityTarget(), nits);
  }
}

TEST(ImageMetadata, RefusesValuesOutOfRange) {
  // Besides the sign and the exponent, 2 to 23 bits must remain for the mantissa: 11 - 1 - 8 = 2
  // passes and 10 bits leave 1; 32 - 1 - 8 = 23 passes and a 7-bit exponent leaves 24. The 16-bit
  // cases keep the mantissa in range, so that the exponent's own limits, 2 and 8, decide.
  const auto set_float = [](ImageMetadata& m, uint32_t bits, uint32_t exponent_bits) {
    m.bit_depth.floating_point = true;
    m.bit_depth.bits_per_sample = bits;
    m.bit_depth.exponent_bits = exponent_bits;
  };
  // Each makes the record valid with 0 and invalid with 1.
  const std::function<void(ImageMetadata&, uint32_t)> kCases[] = {
      [](auto& m, auto over) { m.orientation = 8 + over; },
      [](auto& m, auto over) { m.bit_depth.bits_per_sample = 31 + over; },
      [&](auto& m, auto over) { set_float(m, 11 - over, 8); },
      [&](auto& m, auto over) { set_float(m, 32, 8 - over); },
      [&](auto& m, auto over) { set_float(m, 16, 8 + over); },
      [&](auto& m, auto over) { set_float(m, 16, 2 - over); },
      [](auto& m, auto over) { m.extra_channels[0].dim_shift = 3 + over; },
      [](auto& m, auto over) {
        // Type 7 here and type 15 in the next case lie in a gap between the valid types 6 and 16.
        m.extra_channels[0].type = static_cast<ExtraChannelType>(6 + over);
      },
      [](auto& m, auto over) {
        m.extra_channels[0].type = static_cast<ExtraChannelType>(16 - over);
      },
      [](auto& m, auto over) { m.extra_channels[0].name.resize(1071 + over); },
      [](auto& m, auto over) { m.extra_channels.resize(4096 + over); },
      [](auto& m, auto over) { m.tone_mapping.intensity_target = over ? 1e-8f : 1e-7f; },
      [](auto& m, auto over) { m.tone_mapping.min_nits = 255 + over; },
      [](auto& m, auto over) {
        // As an absolute level 1.5 is acceptable; relative to the display's maximum it exceeds the
        // whole.
        m.tone_mapping.linear_below = 1.5;
        m.tone_mapping.relative_to_max_display = over;
      },
  };
  for (const auto& change : kCases) {
    for (const uint32_t over : {0, 1}) {
      ImageMetadata m;
      // The channel cases change extra_channels[0], which a default record does not have.
      m.extra_channels.resize(1);
      change(m, over);
      // The loop variable is a reference into kCases, so the pointer difference is the index of
      // the case.
      EXPECT_EQ(CountFieldBits(m).ok(), over == 0) << "case " << &change - kCases;
    }
  }
}

TEST(ImageMetadata, WhateverIsReadCanBeWrittenAndReadAgain) {
  Random random(1);
  int accepted = 0;
  for (int i = 0; i < 500; ++i) {
    std::vector<uint8_t> bytes = RichMetadata().bytes;
    for (int flips = 0; flips < 2; ++flips)
      bytes[random.Below(bytes.size())] ^= 1 << random.Below(8);
    BitReader reader(bytes);
    ImageMetadata first, second;
    // Many flips make an invalid record, which the reader may refuse. The count checked at the end
    // keeps the test from passing with hardly anything accepted.
    if (!ReadFieldBundle(reader, first).ok()) continue;
    ++accepted;
    BitWriter writer(DefaultMemoryManager());
    // A flip can turn want_icc on; the record then gets a profile to go with the flag before it is
    // written.
    if (first.color_encoding.want_icc) first.color_encoding.icc = SrgbColorEncoding().icc;
    ASSERT_OK(WriteFieldBundle(first, writer, StatsLayer::kHeaders, nullptr));
    BitReader again(writer.Bytes());
    ASSERT_OK(ReadFieldBundle(again, second));
    // The fields themselves are not compared: equal lengths show that the second read took the
    // same path through the optional fields as the writing did.
    EXPECT_EQ(again.BitsConsumed(), writer.BitsWritten());
  }
  EXPECT_GT(accepted, 100);
}

TEST(TransformDataHeader, HasTheOpsinMatrixOnlyForXyb) {
  HandBits xyb = {kNo, kNo};
  // The 16 values fill the matrix row by row, then three opsin biases, then four quantisation
  // biases. So [1][2] is value 5, the first opsin bias value 9 and the last quantisation bias
  // value 15.
  for (uint64_t i = 0; i < 16; ++i) xyb.Add({{16, 0x6400 + i}});  // 1024 + i.
  TransformDataHeader header;
  header.xyb_encoded = true;
  ExpectReadAndWritten(xyb.Add({{3, 0}}), header);
  EXPECT_EQ(header.opsin_inverse_matrix.inverse_matrix[1][2], 1029);
  EXPECT_EQ(header.opsin_inverse_matrix.opsin_biases[0], 1033);
  EXPECT_EQ(header.opsin_inverse_matrix.quant_biases[3], 1039);

  // The 3-bit mask tells which weight tables follow; 2 selects the one for factor 4, with 10 * 11
  // / 2 = 55 weights. No matrix bits precede it, because xyb_encoded, which the caller sets and
  // these bits do not carry, is false.
  HandBits weights = {kNo, {3, 2}};
  for (uint64_t i = 0; i < 55; ++i) weights.Add({{16, 0x6400 + i}});
  header.xyb_encoded = false;
  ExpectReadAndWritten(weights, header);
  EXPECT_EQ(header.upsampling4_weights[54], 1078);
}

// The weights are the upper triangle of a symmetric matrix, each 5 x 5 block of which is a kernel.
void ExpectKernelsSumToOne(Span<const float> weights, size_t factor) {
  // Factors 2, 4 and 8 give sides of 5, 10 and 20, so the caller has to pass 15, 55 or 210
  // weights.
  const size_t side = 5 * factor / 2;
  std::vector<double> sums(factor * factor / 4);
  size_t next = 0;
  for (size_t row = 0; row < side; ++row) {
    for (size_t column = row; column < side; ++column, ++next) {
      sums[row / 5 * factor / 2 + column / 5] += weights[next];
      // A weight off the diagonal stands for two matrix entries. With factor 4, row 3 and column 7
      // add to kernel 0 * 2 + 1 = 1, and the mirrored entry adds to kernel 1 * 2 + 0 = 2.
      if (column != row) sums[column / 5 * (factor / 2) + row / 5] += weights[next];
    }
  }
  EXPECT_THAT(sums, testing::Each(testing::DoubleNear(1, 3e-7))) << factor;
}

TEST(TransformDataHeader, DefaultUpsamplingKeepsFlatAreasFlat) {
  const TransformDataHeader header;
  ExpectKernelsSumToOne(header.upsampling2_weights, 2);
  ExpectKernelsSumToOne(header.upsampling4_weights, 4);
  ExpectKernelsSumToOne(header.upsampling8_weights, 8);
}

}  // namespace
}  // namespace vorn::test
