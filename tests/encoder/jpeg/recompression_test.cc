// Whatever the encoder accepts must come back identical.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "support/decode_file.h"
#include "support/encode_image.h"
#include "support/expect_status.h"
#include "support/jpeg_files.h"
#include "support/thread_pool.h"
#include "support/tracking_memory.h"
#include "vorn/decoder/jpeg/jpeg_writer.h"
#include "vorn/encoder/jpeg/exif_orientation.h"
#include "vorn/encoder/jpeg/jpeg_parser.h"
#include "vorn/headers/color_encoding.h"

namespace vorn::test {
namespace {

// A 512-byte output buffer means that a JPEG file longer than that cannot be handed over in one
// go, so a restore also exercises the refilling of the buffer.
DecodeOptions Restoring() {
  DecodeOptions options;
  options.restore_jpeg = true;
  options.boxes = true;
  options.jpeg_buffer_size = 512;
  return options;
}

// An empty result stands for failure. The files compared against it have content, so a failed
// decode can never pass for a successful restore.
Bytes Restore(ByteSpan file, const DecodeOptions& options = Restoring()) {
  const DecodedFile decoded = DecodeFile(file, options);
  return decoded.ok() ? decoded.jpeg : Bytes();
}

// The first box of the type wins. A missing box and an empty one give the same result.
Bytes ContentOf(const std::string& type, const DecodedFile& decoded) {
  for (const DecodedBox& box : decoded.boxes) {
    if (box.type == type) return box.content;
  }
  return {};
}

EncodeSettings AtEffort(int effort, std::vector<std::pair<VornOptionId, int64_t>> options = {}) {
  EncodeSettings settings;
  settings.effort = effort;
  settings.options = std::move(options);
  return settings;
}

EncodeSettings WithoutChromaFromLuma() {
  return AtEffort(7, {{VORN_OPTION_JPEG_CHROMA_FROM_LUMA, 0}});
}

// Success needs identical bytes, and the message tells which stage went wrong: the encoder
// refused, the decoder gave nothing, or the two files differ. An empty `jpeg` would match a failed
// restore, so callers pass files with content.
testing::AssertionResult ComesBack(const Bytes& jpeg, const EncodeSettings& settings = {}) {
  const EncodeResult encoded = EncodeJpeg(jpeg, settings);
  if (!encoded.ok()) return testing::AssertionFailure() << "refused with " << encoded.error;
  const Bytes restored = Restore(encoded.bytes);
  if (restored == jpeg) return testing::AssertionSuccess();
  return testing::AssertionFailure() << (restored.empty() ? "not restored" : "restored wrongly");
}

// Starts from the default recipe and lets `change` overwrite single fields, so that a case names
// just what sets it apart.
template <typename Change>
Bytes JpegWith(Change change) {
  JpegRecipe recipe;
  change(recipe);
  return MakeJpeg(recipe);
}

// The sampling factors mean something only relative to other components, so a grey file with 2x2
// holds the same blocks as one with 1x1 but has a different header to bring back.
struct Layout {
  JpegColors colors;
  int h_sampling;
  int v_sampling;
};

// Failure messages give a position in this table, and the test of damaged files picks its layouts
// by index.
constexpr Layout kLayouts[] = {
    {JpegColors::kGray, 1, 1},  {JpegColors::kGray, 2, 2},  {JpegColors::kRgb, 1, 1},
    {JpegColors::kYCbCr, 1, 1}, {JpegColors::kYCbCr, 2, 2}, {JpegColors::kYCbCr, 2, 1},
    {JpegColors::kYCbCr, 1, 2},
};

JpegRecipe RecipeOf(const Layout& layout, size_t xsize, size_t ysize) {
  JpegRecipe recipe;
  recipe.colors = layout.colors;
  recipe.h_sampling = layout.h_sampling;
  recipe.v_sampling = layout.v_sampling;
  recipe.xsize = xsize;
  recipe.ysize = ysize;
  return recipe;
}

// The sizes leave partly filled blocks at the edges: 17 and 33 are one past a multiple of 16, 9 is
// one past a block, and 263 also goes 7 beyond 256.
TEST(JpegRecompression, EveryLayoutAndScanKindComesBack) {
  for (const Layout& layout : kLayouts) {
    for (const auto& [xsize, ysize] : {std::pair{1, 1}, {17, 33}, {263, 9}}) {
      for (const bool progressive : {false, true}) {
        JpegRecipe recipe = RecipeOf(layout, xsize, ysize);
        recipe.progressive = progressive;
        // Only the 17x33 files get restart markers, one after every coded unit. The others have an
        // interval of 0, which means none.
        recipe.restart_interval = xsize == 17 ? 1 : 0;
        // Tying the effort to the scan kind covers two efforts without another loop.
        EXPECT_TRUE(ComesBack(MakeJpeg(recipe), AtEffort(progressive ? 3 : 7)))
            << "layout " << &layout - kLayouts << ", width " << xsize << ", " << progressive;
      }
    }
  }
}

// Input that arrives in pieces brings a group's passes one after another. The file gets their sum,
// turned into its own block layout once.
TEST(JpegRecompression, PassesThatArriveApartComeBackAsOne) {
  // The second file is wider than 256 pixels and has subsampled chroma, so blocks of luma and
  // chroma do not correspond one to one.
  const Bytes files[] = {MakeJpeg({}), MakeJpeg(RecipeOf({JpegColors::kYCbCr, 2, 2}, 270, 20))};
  for (const Bytes& jpeg : files) {
    for (const VornOptionId option :
         {VORN_OPTION_AC_PASSES_BY_FREQUENCY, VORN_OPTION_AC_PASSES_BY_PRECISION}) {
      const EncodeResult encoded = EncodeJpeg(jpeg, AtEffort(7, {{option, 1}}));
      ASSERT_TRUE(encoded.ok());
      // Without this check the test could pass for nothing: an option without effect would give
      // the ordinary file, with no separate passes to sum.
      EXPECT_NE(encoded.bytes, EncodeJpeg(jpeg, AtEffort(7)).bytes) << "a single pass";
      EXPECT_EQ(Restore(encoded.bytes, Restoring().Pieces(1)), jpeg)
          << "file " << &jpeg - files << ", option " << option;
    }
  }
}

// Gives the peak signal-to-noise ratio in dB, from the mean squared difference of all samples. A
// mean of 1 gives 48.1, and the bounds of 45 and 42 allow means of about 2.1 and 4.1. A failure
// gives 0, which misses every lower bound.
double PsnrAgainstLibjpeg(const Bytes& jpeg, const EncodeSettings& settings) {
  const Bytes expected = DecodeWithLibjpeg(jpeg);
  const DecodedFile decoded =
      DecodeFile(EncodeJpeg(jpeg, settings).bytes, DecodeOptions().Format(0, VORN_SAMPLE_UINT8));
  // The sizes must match before samples are paired up. This also catches a grey file that decodes
  // to three channels. It returns before the division below, so an empty picture from both
  // decoders is not singled out here.
  if (!decoded.ok() || decoded.frames.at(0).color.bytes.size() != expected.size()) return 0;
  const Bytes& actual = decoded.frames[0].color.bytes;
  double squares = 0;
  // The bytes are promoted to int before the subtraction, so a negative difference does not wrap.
  for (size_t i = 0; i < actual.size(); ++i) squares += std::pow(actual[i] - expected[i], 2);
  return 10 * std::log10(255.0 * 255.0 * actual.size() / squares);
}

// The one check of our DCT, coefficient order and colour conventions against another decoder.
TEST(JpegRecompression, PixelsAgreeWithLibjpegTurbo) {
  for (const Layout& layout : kLayouts) {
    // Neither side is a multiple of 8: 277 is 34 blocks and 5 pixels, 45 is 5 blocks and 5 pixels.
    // Cropping at both edges is therefore compared too.
    const Bytes jpeg = MakeJpeg(RecipeOf(layout, 277, 45));
    EXPECT_GT(PsnrAgainstLibjpeg(jpeg, WithoutChromaFromLuma()), 45) << &layout - kLayouts;
    // A JPEG file gets its chroma back from a prediction rounded to whole steps, but pixels from
    // the unrounded one. This picture was made to be predicted, which makes that error the largest.
    EXPECT_GT(PsnrAgainstLibjpeg(jpeg, {}), 42) << &layout - kLayouts;
  }
}

// With ordinary picture content the stricter bound of 45 holds even with the chroma prediction
// left on, unlike with the default picture above.
TEST(JpegRecompression, PixelsOfAPhotographAgreeWithLibjpegTurbo) {
  for (const Layout& layout : kLayouts) {
    JpegRecipe recipe = RecipeOf(layout, 200, 90);
    // The recipe needs as many channels as its layout has components: one for grey, three
    // otherwise.
    const Picture photo = MakePhoto(200, 90, layout.colors == JpegColors::kGray ? 1 : 3);
    recipe.samples = photo.bytes;
    EXPECT_GT(PsnrAgainstLibjpeg(MakeJpeg(recipe), {}), 45) << &layout - kLayouts;
  }
}

// Here the factors 1/4 and -1/2 predict whole steps, so a wrong scale is all that could do harm.
TEST(JpegRecompression, APredictionThatNeedsNoRoundingCostsPixelsNothing) {
  const Bytes jpeg = JpegWith([](JpegRecipe& r) {
    // Luma has steps of 2 and chroma of 1. The amplitudes below thus stand for 100 * 2 = 200 in
    // luma, 50 = 200 / 4 in the second component and -100 = -200 / 2 in the third.
    r.quant_value = [](size_t table, size_t) { return table == 0 ? 2 : 1; };
    r.coefficient = [](size_t c, size_t block, size_t i) {
      constexpr int kAmplitudes[] = {100, 50, -100};
      // Each block has a single coefficient, at an index from 1 to 63, so never the DC. Block 13
      // has it at 1 + 65 % 63 = 3. Since 5 and 63 share no factor, 63 successive blocks visit
      // every AC position. The index does not depend on the component, which lets luma predict
      // chroma.
      return i == 1 + block * 5 % 63 ? kAmplitudes[c] : 0;
    };
  });
  // Shows that the prediction was used at all. Otherwise the comparison below would set two equal
  // encodings side by side.
  EXPECT_LT(EncodeJpeg(jpeg).bytes.size(), EncodeJpeg(jpeg, WithoutChromaFromLuma()).bytes.size());
  EXPECT_NEAR(PsnrAgainstLibjpeg(jpeg, {}), PsnrAgainstLibjpeg(jpeg, WithoutChromaFromLuma()), 0.2);
  EXPECT_GT(PsnrAgainstLibjpeg(jpeg, {}), 50);
}

TEST(JpegRecompression, ExtremeValuesComeBack) {
  // The seed is made from the position, so a coefficient has the same value however often and in
  // whatever order it is asked for. A magnitude of 1023 is the largest that baseline coding has
  // for AC, and DC differences reach at most 2046, within their limit of 2047.
  const auto noise = [](size_t c, size_t block, size_t i) {
    return Random(c + 3 * block + 999 * i).Int(-1023, 1023);
  };
  const auto extreme_dc = [](size_t c, size_t block, size_t i) {
    constexpr int kValues[] = {2047, 1117, 646, -1, -2047, -646};
    // Each component walks along the list and stays at an entry of its own: the first at -646 from
    // block 5, the second at -2047 from block 4, the third at -1 from block 3. Every other
    // coefficient is 0.
    return i == 0 ? kValues[std::min(block, 5 - c)] : 0;
  };
  const std::pair<const char*, Bytes> cases[] = {
      {"16-bit tables", JpegWith([](JpegRecipe& r) { r.quality = 3; })},
      {"full-range noise", JpegWith([&](JpegRecipe& r) { r.coefficient = noise; })},
      {"progressive noise", JpegWith([&](JpegRecipe& r) {
         r.coefficient = noise;
         r.progressive = true;
       })},
      {"steps far apart", JpegWith([&](JpegRecipe& r) {
         r.coefficient = noise;
         // The steps differ by the greatest ratio that 16-bit tables can express.
         r.quant_value = [](size_t table, size_t) { return table == 0 ? 65535 : 1; };
       })},
      {"steps just close enough to predict", JpegWith([&](JpegRecipe& r) {
         r.coefficient = [&](size_t c, size_t block, size_t i) {
           // Luma is 1 step of 255 and chroma 255 steps of 1, so both stand for 255 and chroma
           // equals luma. Only the last coefficient has noise, to leave something that the
           // prediction misses.
           return i == 63 ? noise(c, block, i) : c == 0 ? 1 : 255;
         };
         r.quant_value = [](size_t table, size_t) { return table == 0 ? 255 : 1; };
       })},
      {"large DC at steps that are no half floats", JpegWith([&](JpegRecipe& r) {
         r.coefficient = extreme_dc;
         r.quant_value = [](size_t table, size_t) { return table == 0 ? 159 : 9; };
       })},
      {"large DC in RGB", JpegWith([&](JpegRecipe& r) {
         r.coefficient = extreme_dc;
         r.colors = JpegColors::kRgb;
       })},
  };
  for (const auto& [name, jpeg] : cases) EXPECT_TRUE(ComesBack(jpeg)) << name;
}

// Compares sizes only. That such files come back whole is left to the tests above.
TEST(JpegRecompression, ChromaFromLumaSavesBytes) {
  const Bytes jpeg = JpegWith([](JpegRecipe& r) { r.xsize = r.ysize = 100; });
  EXPECT_LT(EncodeJpeg(jpeg).bytes.size(), EncodeJpeg(jpeg, WithoutChromaFromLuma()).bytes.size());
}

// Entropy-coded data, from bits written out. Spaces are ignored; the bits fill whole bytes.
Bytes Coded(std::string bits) {
  bits.erase(std::remove(bits.begin(), bits.end(), ' '), bits.end());
  // This records a failure but does not stop the loop, which would read a short last group as a
  // smaller number. A hand-written string therefore has to bring its own padding bits.
  EXPECT_EQ(bits.size() % 8, 0u) << bits;
  Bytes bytes;
  for (size_t i = 0; i < bits.size(); i += 8) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
    // JPEG wants a zero byte after 0xFF in coded data, since a decoder would otherwise take the
    // 0xFF for the start of a marker.
    if (bytes.back() == 0xFF) bytes.push_back(0);
  }
  return bytes;
}

// The header names one component with id 1 and table 0 for both DC and AC. In `approximation`, the
// high four bits are the previous bit position and the low four the current one, so 0x10 refines
// from bit 1 to bit 0. The coded data follows the segment and is not counted in its length.
Bytes Scan(uint8_t start, uint8_t end, uint8_t approximation, const std::string& bits) {
  return Join({JpegSegment(0xDA, Bytes{1, 1, 0, start, end, approximation}), Coded(bits)});
}

// All 64 entries are equal, so their zigzag order does not matter. An id below 16 also says that
// entries have 8 bits.
Bytes QuantTable(uint8_t id, uint8_t value) {
  return JpegSegment(0xDB, Join({Bytes{id}, Bytes(64, value)}));
}

// A grey file of three blocks, for the liberties that libjpeg-turbo never takes. The DC codes are
// 00 for no difference and 01 for one bit. The AC codes are 000 for the end of the block, 001 for a
// value of one bit, 010 for sixteen zeros and 011 for a run of 2 or 3 blocks.
Bytes HandMadeJpeg(uint8_t sof, std::initializer_list<ByteSpan> body, uint32_t xsize = 24,
                   uint32_t ysize = 8) {
  // The default 24x8 pixels make the three blocks. Canonical codes count upwards in the order of
  // the listed symbols: two DC codes of 2 bits for 0 and 1, four AC codes of 3 bits for 0, 1, 0xF0
  // and 0x10. AC codes from 100 on stay unassigned. `body` comes after the tables, so a table in
  // it redefines one that is already there.
  return Join({Bytes{0xFF, 0xD8}, QuantTable(0, 3),
               JpegSegment(sof, Join({Bytes{8}, BigEndian(ysize, 2), BigEndian(xsize, 2),
                                      Bytes{1, 1, 0x11, 0}})),
               JpegSegment(0xC4, Join({Bytes{0x00, 0, 2}, Bytes(14), Bytes{0, 1}})),
               JpegSegment(0xC4, Join({Bytes{0x10, 0, 0, 4}, Bytes(13), Bytes{0, 1, 0xF0, 0x10}})),
               Join(body), Bytes{0xFF, 0xD9}});
}

// Three blocks of 5 bits make 15, and a single 1 pads them to two bytes.
Bytes PlainScan() { return Scan(0, 63, 0, "00 000  00 000  00 000  1"); }
// The differences are +1, 0 and -1, so the DC values are 1, 1 and 0. That is exactly 8 bits,
// without padding.
Bytes DcScan() { return Scan(0, 0, 0, "011 00 010"); }

TEST(JpegRecompression, AnEncodersLibertiesComeBack) {
  // An interval of one block, so that each block ends with padding of its own.
  const Bytes restart_every_block = JpegSegment(0xDD, Bytes{0, 1});
  // In the first case the second block has a 1 at index 1 and then four runs of sixteen zeros.
  // These reach index 65, past the last one at 63, so no end code follows. In the split runs,
  // block 0 ends by itself and a run of 2 covers the others, though one run of 3 would have done
  // for all.
  const std::pair<const char*, Bytes> cases[] = {
      {"needless zero runs",
       HandMadeJpeg(0xC0, {Scan(0, 63, 0, "00 010 000  00 0011 010 010 010 010  00 000  1")})},
      {"zeros in the padding",
       HandMadeJpeg(0xC1, {restart_every_block, Scan(0, 63, 0, "00 000 111"), Bytes{0xFF, 0xD0},
                           Coded("00 000 010"), Bytes{0xFF, 0xD1}, Coded("011 000 01")})},
      {"a band in a sequential scan's header",
       HandMadeJpeg(0xC0, {Scan(5, 9, 0xFF, "00 000  00 0010 000  00 000  11111")})},
      {"stray bytes", Join({HandMadeJpeg(0xC0, {Text("ab"), JpegSegment(0xFE, Text("hi")),
                                                PlainScan(), Bytes{0, 0xFF, 0xFF, 0xFF, 0xD3}}),
                            Text("trailer")})},
      {"split runs of blocks", HandMadeJpeg(0xC2, {DcScan(), Scan(1, 9, 1, "000  011 0  1"),
                                                   Scan(1, 9, 0x10, "0011 000  000  000  111")})},
      {"needless zero runs in a band",
       HandMadeJpeg(0xC2, {DcScan(), Scan(1, 40, 0, "000  010 011 0  111111")})},
      {"a band that begins with DC",
       HandMadeJpeg(0xC2, {Scan(0, 2, 1, "011 0011 000  00 000  00 0010 0011  1111111"),
                           Scan(0, 2, 0x10, "1 000 1  0 000  1 000 0 1  1")})},
      {"a table defined again alike", HandMadeJpeg(0xC0, {QuantTable(0, 3), PlainScan()})},
      {"no scan", HandMadeJpeg(0xC0, {})},
  };
  for (const auto& [name, jpeg] : cases) EXPECT_TRUE(ComesBack(jpeg)) << name;
}

// Each refusal must come with the right error code, and before much memory has been taken.
TEST(JpegRecompression, WhatCouldNotComeBackIsRefused) {
  constexpr VornEncoderError kInvalid = VORN_ENC_ERR_INVALID_INPUT;
  constexpr VornEncoderError kUnstorable = VORN_ENC_ERR_JPEG_DATA;
  // Some cases miss by a little. "Too little data" has 8 bits and stops one bit into an AC code.
  // "No such code" uses the unassigned 101. "A run beyond the scan" ends block 0 and then asks for
  // 3 blocks where 2 are left. The table defined again has steps of 4 instead of 3, while the same
  // table twice is accepted above.
  const std::tuple<const char*, VornEncoderError, Bytes> cases[] = {
      {"empty", kInvalid, {}},
      {"CMYK", kInvalid, MakeJpeg(RecipeOf({JpegColors::kCmyk, 1, 1}, 8, 8))},
      {"4:1:1", kInvalid, MakeJpeg(RecipeOf({JpegColors::kYCbCr, 4, 1}, 8, 8))},
      {"subsampled RGB", kInvalid, MakeJpeg(RecipeOf({JpegColors::kRgb, 2, 2}, 8, 8))},
      {"arithmetic coding", kInvalid, JpegWith([](JpegRecipe& r) { r.arithmetic = true; })},
      {"a huge size", kInvalid, HandMadeJpeg(0xC0, {PlainScan()}, 65535, 65535)},
      {"too little data", kInvalid, HandMadeJpeg(0xC0, {Scan(0, 63, 0, "00 000  00 0")})},
      {"no such code", kInvalid, HandMadeJpeg(0xC0, {Scan(0, 63, 0, "00 000  00 000  00 101 1")})},
      {"a scan repeated", kInvalid, HandMadeJpeg(0xC2, {DcScan(), DcScan()})},
      {"a run beyond the scan", kInvalid, HandMadeJpeg(0xC2, {Scan(1, 9, 0, "000 011 1 1")})},
      {"a needless zero run in a refinement", kInvalid,
       HandMadeJpeg(0xC2, {Scan(1, 40, 0x10, "010 011 1 1")})},
      {"a table defined again", kInvalid, HandMadeJpeg(0xC0, {QuantTable(0, 4), PlainScan()})},
      {"an unused table", kUnstorable, HandMadeJpeg(0xC0, {QuantTable(1, 4), PlainScan()})},
      {"too many stray bytes", kUnstorable, HandMadeJpeg(0xC0, {Bytes(65536), PlainScan()})},
      {"a missing ICC chunk", kUnstorable, HandMadeJpeg(0xC0, {IccSegment(1, 2, {}), PlainScan()})},
      {"a DC value of 2048", kUnstorable, JpegWith([](JpegRecipe& r) {
         r.coefficient = [](size_t, size_t block, size_t i) {
           // The first DC value is 999, so the step up to 2048 is 1049, which a file can code.
           // Only the value itself is out of range. The neighbouring 2047 is among the extreme
           // values that come back.
           return i > 0 ? 0 : block ? 2048 : 999;
         };
       })},
  };
  for (const auto& [name, error, jpeg] : cases) {
    TrackingMemory memory;
    EncodeSettings settings;
    settings.memory = memory.manager();
    EXPECT_EQ(EncodeJpeg(jpeg, settings).error, error) << name;
    // The limit is 1 MiB. A file that claims 65535x65535 pixels has over four thousand million
    // samples, so it must be turned down before anything is allocated by its size.
    EXPECT_LT(memory.peak_bytes(), 1u << 20) << name;
  }
}

TEST(JpegRecompression, RunsOfMoreThan32767BlocksAreWrittenAgain) {
  // This makes 182 * 182 = 33124 blocks. One code covers at most 32767 empty blocks, but blocks 0
  // to 33000 are empty, so their run of 33001 has to be split.
  JpegRecipe recipe = RecipeOf({JpegColors::kGray, 1, 1}, 8 * 182, 8 * 182);
  recipe.progressive = true;
  // The last blocks have nothing but correction bits, all ones.
  recipe.coefficient = [](size_t, size_t block, size_t) { return block > 33000 ? 7 : 0; };
  const Bytes file = MakeJpeg(recipe);
  // Parser and writer are joined directly, without a Vorn file between them, so a failure here
  // lies in one of the two.
  JpegReconstructionData jpeg(DefaultMemoryManager());
  ASSERT_OK(ReadJpegFile(file, jpeg));
  // The buffer has exactly the size of the original. Output that is too short leaves zeros at the
  // end, where the file has its end marker, and so compares unequal.
  Bytes written(file.size());
  JpegByteSink sink(written);
  ASSERT_OK(WriteJpeg(jpeg, sink));
  EXPECT_EQ(written, file);
}

TEST(JpegRecompression, DamagedFilesAreRefusedOrComeBack) {
  Random random(1);
  size_t accepted = 0;
  // Each layout comes up twice, first sequential and then progressive, with restart intervals
  // running through 0, 1 and 2. For example, i = 7 is layout 3, progressive, with an interval of
  // 1.
  for (size_t i = 0; i < 2 * std::size(kLayouts); ++i) {
    JpegRecipe recipe = RecipeOf(kLayouts[i / 2], 17, 9);
    recipe.progressive = i % 2;
    recipe.restart_interval = i % 3;
    const Bytes original = MakeJpeg(recipe);
    for (int trial = 0; trial < 25; ++trial) {
      Bytes jpeg = original;
      // One bit is flipped in a fresh copy, so damage does not add up. The seed is fixed, which
      // makes every trial repeatable.
      jpeg[random.Below(jpeg.size())] ^= 1 << random.Below(8);
      const EncodeResult encoded = EncodeJpeg(jpeg, AtEffort(3));
      // Refusal is a proper outcome. What must not happen is that a file is accepted and comes
      // back different.
      if (!encoded.ok()) continue;
      ++accepted;
      EXPECT_EQ(Restore(encoded.bytes), jpeg) << i << " " << trial;
    }
  }
  // Of the 14 * 25 = 350 trials, more than 50 must get through, or the comparison above would
  // hardly have been made.
  EXPECT_GT(accepted, 50u);
}

TEST(JpegRecompression, TheBoxHasTheFieldsWorkedOutByHand) {
  Bytes box = ContentOf("jbrd", DecodeFile(EncodeJpeg(TinyJpeg()).bytes, Restoring()));
  // Only the leading fields are compared, and whatever follows them in the box is cut off. A box
  // that is too short gets zeros appended.
  box.resize(TinyJpegJbrdFields().size());
  EXPECT_EQ(box, TinyJpegJbrdFields());
}

// Offers one JPEG file in two forms: `plain`, and `jpeg` with an Exif segment, an ICC profile in
// two chunks and an XMP segment. Most tests check that `jpeg` survives some circumstance.
class JpegMetadataTest : public testing::Test {
 protected:
  static Bytes ProfileOf(const ColorEncoding& encoding) {
    return Bytes(encoding.icc.begin(), encoding.icc.end());
  }

  // Recompresses `jpeg` after `prepare` has had its way with the encoder.
  template <typename Prepare>
  EncodeResult EncodeAfter(Prepare prepare) const {
    const EncoderPtr enc = MakeEncoder();
    VornEncoderFrameSettings* frame = VornEncoderFrameSettingsCreate(enc.get(), nullptr);
    // Storing metadata and opening the boxes come before `prepare`, so that it can undo or compete
    // with them. The JPEG frame comes after, so that anything `prepare` sets is there first.
    VornEncoderStoreJPEGMetadata(enc.get(), VORN_TRUE);
    VornEncoderUseBoxes(enc.get());
    prepare(enc.get(), frame);
    if (VornEncoderAddJPEGFrame(frame, jpeg.data(), jpeg.size()) != VORN_ENC_SUCCESS) {
      return {VornEncoderGetError(enc.get()), {}};
    }
    VornEncoderCloseInput(enc.get());
    // If no output can be collected, the error is still NONE but the bytes are empty. Callers
    // notice because nothing can be restored from them.
    return {VORN_ENC_ERR_NONE, CollectOutput(enc.get()).value_or(Bytes())};
  }

  // Members are initialised in the order in which they are declared. `icc_chunks` reads `icc`, and
  // `jpeg` reads the others, so this order has to stay.
  const Bytes icc = ProfileOf(LinearSrgbColorEncoding());
  // The header of an ICC profile alone takes 128 bytes, so the cut at 100 leaves something for
  // both chunks.
  const Bytes icc_chunks = Join(
      {IccSegment(1, 2, ByteSpan(icc).first(100)), IccSegment(2, 2, ByteSpan(icc).subspan(100))});
  // One entry: orientation 6.
  const Bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 1, 18, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0};
  const Bytes xmp = Text("<x:xmpmeta/>");
  const Bytes plain = MakeJpeg({});
  const Bytes jpeg = WithSegments(plain, {ExifSegment(exif), icc_chunks, XmpSegment(xmp)});
};

TEST_F(JpegMetadataTest, MovesToWhereOtherReadersFindIt) {
  const DecodedFile decoded = DecodeFile(EncodeJpeg(jpeg).bytes, Restoring().Pieces(1));
  EXPECT_EQ(decoded.jpeg, jpeg);
  EXPECT_EQ(decoded.original_icc, icc);
  // Orientation 6 turns the picture by a quarter, so the width reported is the height of the JPEG
  // file.
  EXPECT_EQ(decoded.info.xsize, JpegRecipe().ysize);
  // The content of an Exif box starts with a 4-byte offset to the TIFF header, which the segment
  // does not have.
  EXPECT_EQ(ContentOf("Exif", decoded), Join({Bytes(4), exif}));
  EXPECT_EQ(ContentOf("xml ", decoded), xmp);
  // Of each of the four segments, only the marker, the type and the length remain.
  EXPECT_LE(ContentOf("jbrd", decoded).size(),
            ContentOf("jbrd", DecodeFile(EncodeJpeg(plain).bytes, Restoring())).size() + 4 * 4);
}

TEST(ExifOrientation, IsReadOnlyFromAWellFormedEntry) {
  // Little-endian, with the orientation as the second of two entries.
  const Bytes tiff = Join({Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0}, Bytes(12),
                           Bytes{18, 1, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0}});
  // The entries take 12 bytes each, from 10 and from 22. The second has its tag at 22, type at 24,
  // count at 26 and value at 30.
  EXPECT_EQ(ReadExifOrientation(tiff), 7u);
  // Every shorter prefix must be refused, even those of 31 to 33 bytes, which hold the 7 but not
  // the whole entry.
  for (size_t size = 0; size < tiff.size(); ++size) {
    EXPECT_FALSE(ReadExifOrientation(Bytes(tiff.begin(), tiff.begin() + size))) << size;
  }
  // Each change spoils one field of the layout above. The offset becomes 0xFFFFFFFE, where adding
  // the 2 bytes of the entry count in 32 bits would wrap to 0. A count of 1 puts the orientation
  // entry outside the directory. The value 9 is just above the valid range of 1 to 8.
  const std::tuple<const char*, size_t, Bytes> changes[] = {
      {"no TIFF header", 2, {43}},
      {"an offset that wraps 32 bits", 4, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"beyond the entry count", 8, {1}},
      {"type LONG", 24, {4}},
      {"two values", 26, {2}},
      {"orientation 9", 30, {9}},
  };
  for (const auto& [name, position, bytes] : changes) {
    Bytes changed = tiff;
    std::copy(bytes.begin(), bytes.end(), &changed[position]);
    EXPECT_FALSE(ReadExifOrientation(changed)) << name;
  }
}

TEST_F(JpegMetadataTest, OddSegmentsComeBack) {
  // The largest segments reach the limit of the 16-bit length: 2 bytes of length, 6 of Exif
  // identifier and 65527 of content make 65535, as do 2 and 65533 for the comment. The ICC stub
  // ends after its identifier, where the chunk number and count would be.
  const std::pair<const char*, Bytes> cases[] = {
      {"two of each",
       Join({ExifSegment(exif), XmpSegment(xmp), ExifSegment(xmp), XmpSegment(exif)})},
      {"empty ones first",
       Join({ExifSegment({}), XmpSegment({}), ExifSegment(exif), XmpSegment(xmp)})},
      {"the largest", Join({ExifSegment(Bytes(65527, 'x')), JpegSegment(0xFE, Bytes(65533))})},
      {"a repeated ICC chunk", Join({icc_chunks, IccSegment(2, 2, xmp)})},
      {"an ICC stub", Join({icc_chunks, JpegSegment(0xE2, Join({Text("ICC_PROFILE"), Bytes(1)}))})},
      {"no content", Join({JpegSegment(0xE2, {}), JpegSegment(0xFE, {})})},
  };
  for (const auto& [name, segments] : cases) {
    EXPECT_TRUE(ComesBack(WithSegments(plain, {segments}))) << name;
  }
}

TEST_F(JpegMetadataTest, AColorProfileSuitsAGreyFileButNotTheReverse) {
  const Bytes gray = MakeJpeg(RecipeOf({JpegColors::kGray, 1, 1}, 8, 8));
  EXPECT_TRUE(ComesBack(WithSegments(gray, {icc_chunks})));
  const Bytes gray_chunk = IccSegment(1, 1, ProfileOf(SrgbColorEncoding(/*is_gray=*/true)));
  // The grey profile cannot describe the three components of `plain`, so this is refused. The
  // colour profile on a grey file above is kept.
  EXPECT_EQ(EncodeJpeg(WithSegments(plain, {gray_chunk})).error, VORN_ENC_ERR_INVALID_INPUT);
}

TEST_F(JpegMetadataTest, NoSettingChangesWhatComesBack) {
  EncodeSettings far = AtEffort(7);
  // A large distance must not make the coefficients coarser, since any change to them would show
  // in the restored file.
  far.distance = 25;
  EncodeSettings lossless = AtEffort(10);
  lossless.lossless = true;
  // These are options about pixels, passes, group order and metadata compression. They may change
  // the Vorn file but not the JPEG file that comes out of it.
  const EncodeSettings cases[] = {
      AtEffort(1),
      AtEffort(9),
      far,
      lossless,
      AtEffort(7, {{VORN_OPTION_RESAMPLING_FACTOR, 2}}),
      AtEffort(7, {{VORN_OPTION_AC_PASSES_BY_FREQUENCY, 1}}),
      AtEffort(7, {{VORN_OPTION_AC_PASSES_BY_PRECISION, 1}, {VORN_OPTION_LF_FRAME_LEVELS, 1}}),
      AtEffort(7, {{VORN_OPTION_NOISE_SYNTHESIS, 1}, {VORN_OPTION_PATCH_DICTIONARY, 1}}),
      AtEffort(7, {{VORN_OPTION_MODULAR_MODE, 1}, {VORN_OPTION_DECODE_SPEED, 4}}),
      AtEffort(7, {{VORN_OPTION_CENTER_FIRST_GROUP_ORDER, 1}, {VORN_OPTION_STREAMING, 2}}),
      AtEffort(7, {{VORN_OPTION_BROTLI_QUALITY, 0}, {VORN_OPTION_COMPRESS_JPEG_METADATA, 0}}),
  };
  const Bytes subsampled = MakeJpeg(RecipeOf({JpegColors::kYCbCr, 2, 2}, 270, 20));
  for (const EncodeSettings& settings : cases) {
    EXPECT_TRUE(ComesBack(jpeg, settings)) << &settings - cases;
    EXPECT_TRUE(ComesBack(subsampled, settings)) << &settings - cases;
  }
}

TEST_F(JpegMetadataTest, SurvivesTheExhaustiveLosslessSearch) {
  const EncodeResult encoded = EncodeAfter([](VornEncoder* enc, VornEncoderFrameSettings* frame) {
    // Has to come before the effort is set, since effort 11 is open to experts only.
    VornEncoderAllowExpertOptions(enc);
    EXPECT_EQ(VornEncoderSetFrameLossless(frame, VORN_TRUE), VORN_ENC_SUCCESS);
    EXPECT_EQ(VornEncoderFrameSettingsSetOption(frame, VORN_OPTION_EFFORT, 11), VORN_ENC_SUCCESS);
  });
  EXPECT_EQ(Restore(encoded.bytes), jpeg);
}

TEST_F(JpegMetadataTest, WhatTheApplicationSetFirstDoesNotReplaceIt) {
  const EncodeResult with_boxes = EncodeAfter([&](VornEncoder* enc, VornEncoderFrameSettings*) {
    // The content is as long as the real Exif box, 4 + 22 bytes, so the length cannot tell the two
    // apart. The XMP box below takes the first 12 of these bytes.
    const Bytes other(exif.size() + 4, 0);
    EXPECT_EQ(VornEncoderAddBox(enc, "Exif", other.data(), other.size(), VORN_TRUE), 0);
    EXPECT_EQ(VornEncoderAddBox(enc, "xml ", other.data(), xmp.size(), VORN_FALSE), 0);
  });
  EXPECT_EQ(Restore(with_boxes.bytes), jpeg);

  const EncodeResult with_profile = EncodeAfter([&](VornEncoder* enc, VornEncoderFrameSettings*) {
    const VornBasicInfo info = BasicInfoOf(Picture(45, 29, 3), /*xyb=*/false);
    Bytes other = icc;
    // One bit differs in a header field that has no bearing on colour. The profile keeps its
    // length, so mixing up the two would show only in the restored bytes.
    other[80] ^= 1;
    EXPECT_EQ(VornEncoderSetBasicInfo(enc, &info), VORN_ENC_SUCCESS);
    EXPECT_EQ(VornEncoderSetICCProfile(enc, other.data(), other.size()), VORN_ENC_SUCCESS);
  });
  EXPECT_EQ(Restore(with_profile.bytes), jpeg);
}

TEST_F(JpegMetadataTest, IsRefusedWhereItCouldNotBeStored) {
  // Once the boxes are closed, there is nowhere to put the Exif and XMP data, so adding the frame
  // has to fail.
  EXPECT_EQ(EncodeAfter([](VornEncoder* enc, auto) { VornEncoderCloseBoxes(enc); }).error,
            VORN_ENC_ERR_MISUSE);
  // The plain file goes in first and is accepted. The one with metadata then comes as a second
  // frame and is refused.
  const auto add_first = [&](VornEncoder*, VornEncoderFrameSettings* frame) {
    EXPECT_EQ(VornEncoderAddJPEGFrame(frame, plain.data(), plain.size()), VORN_ENC_SUCCESS);
  };
  EXPECT_EQ(EncodeAfter(add_first).error, VORN_ENC_ERR_MISUSE);
}

TEST_F(JpegMetadataTest, ItsBoxesMayStandAnywhereButMustFit) {
  // Keeps the codestream and the reconstruction data in their order and drops the metadata boxes,
  // which the cases put back in other places and forms.
  Bytes image;
  for (const DecodedBox& box : DecodeFile(EncodeJpeg(jpeg).bytes, Restoring()).boxes) {
    if (box.type == "jxlp" || box.type == "jbrd") image = Join({image, Box(box.type, box.content)});
  }
  const Bytes exif_content = Join({Bytes(4), exif});
  const Bytes exif_box = Box("Exif", exif_content);
  // A small box that expands to 1 MiB. It does no harm after a matching XMP box, but makes the
  // restore fail when it is the first one.
  const Bytes bomb = BrotliBox("xml ", Bytes(1 << 20));
  // The flag says whether the JPEG file can be restored. It cannot if the XMP box is missing, or
  // if the first one has another length than the segment had, such as 22 bytes instead of 12. An
  // unbounded box runs to the end of the file and so comes last.
  const std::pair<bool, Bytes> cases[] = {
      {true, Container({exif_box, BrotliBox("xml ", xmp), image, bomb})},
      {true, Container({image, exif_box, UnboundedBox("xml ", xmp)})},
      {true, Container({Box("xml ", xmp), image,
                        UnboundedBox("brob", Join({Text("Exif"), Brotli(exif_content)}))})},
      {false, Container({image, exif_box})},
      {false, Container({image, exif_box, Box("xml ", exif)})},
      {false, Container({bomb, image, exif_box})},
  };
  for (const auto& entry : cases) {
    // Pieces of 3 cut through the box headers, whose length and type take 8 bytes.
    for (const size_t piece_size : {0, 3}) {
      DecodeOptions options = Restoring().Pieces(piece_size);
      // The metadata must find its way into the JPEG file even when the caller does not ask for
      // boxes.
      options.boxes = false;
      EXPECT_EQ(Restore(entry.second, options), entry.first ? jpeg : Bytes()) << &entry - cases;
    }
  }
}

TEST_F(JpegMetadataTest, EveryFailedAllocationGivesAnErrorAndLeaksNothing) {
  const Bytes small = WithSegments(TinyJpeg(), {ExifSegment(exif), JpegSegment(0xFE, xmp)});
  // Each round lets a later allocation fail, until a round ends without any refusal. That round
  // has to restore the file.
  for (size_t call = 0;; ++call) {
    TrackingMemory memory;
    memory.FailCall(call);
    EncodeSettings settings = AtEffort(3);
    settings.memory = memory.manager();
    const EncodeResult encoded = EncodeJpeg(small, settings);
    // The decoder goes on with the same memory manager, so the count of calls runs through
    // encoding and decoding, and later rounds fail inside the decoder.
    const Bytes restored =
        encoded.ok() ? Restore(encoded.bytes, Restoring().Memory(memory.manager())) : Bytes();
    EXPECT_EQ(memory.live_blocks(), 0u) << call;
    // After a refusal nothing may come back, not even a part of the file.
    EXPECT_EQ(restored, memory.refusals() == 0 ? small : Bytes()) << call;
    if (memory.refusals() == 0) break;
  }
}

TEST(JpegRecompression, ThreadsChangeNothingAcrossLfGroups) {
  const ThreadPool pool(3);
  for (const int sampling : {1, 2}) {
    // A width of 2070 is 22 pixels beyond 2048, or 8 groups of 256, so the file spans two LF
    // groups in both samplings.
    const Bytes jpeg = MakeJpeg(RecipeOf({JpegColors::kYCbCr, sampling, sampling}, 2070, 17));
    EncodeSettings threaded;
    threaded.runner = pool.runner();
    const Bytes file = EncodeJpeg(jpeg, threaded).bytes;
    EXPECT_EQ(file, EncodeJpeg(jpeg).bytes);
    EXPECT_EQ(Restore(file, Restoring().Runner(pool.runner())), jpeg);
  }
}

}  // namespace
}  // namespace vorn::test
