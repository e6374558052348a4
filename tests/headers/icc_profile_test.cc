// The structure of generated profiles. What they mean is tested with the CMS.

#include "vorn/headers/icc_profile.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <string>
#include <utility>

#include "support/color_descriptions.h"
#include "vorn/base/byte_order.h"
#include "vorn/headers/md5.h"

namespace vorn::test {
namespace {

std::string Hex(ByteSpan bytes) {
  std::string hex;
  for (const uint8_t byte : bytes) {
    // Two digits and the terminating null that snprintf writes.
    char digits[3];
    std::snprintf(digits, sizeof(digits), "%02x", byte);
    hex += digits;
  }
  return hex;
}

// The length is passed explicitly, so an empty string is hashed as zero bytes.
std::string Md5Hex(const std::string& text) {
  return Hex(Md5({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
}

TEST(Md5, MatchesKnownDigests) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
  // The last length whose padding fits its block, the first that does not, and several blocks.
  EXPECT_EQ(Md5Hex(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
  // Padding needs one marker byte and an 8-byte length: 55 + 9 = 64 fills a block exactly, and 56
  // + 9 spills into a second.
  EXPECT_EQ(Md5Hex(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
  // Exactly three blocks of 64, so the padding needs a block of its own.
  EXPECT_EQ(Md5Hex(std::string(192, 'a')), "234c07907df5019d5f40f03936939bce");
}

// Walks each generated profile by the fixed offsets of the ICC header, then the tag table, the
// description and the ID. The table of cases shows what changes with the encoding: sRGB and PQ
// have short names for well-known combinations, gray has a single curve and no primaries, and PQ
// and XYB use lookup tables in place of curves.
TEST(IccProfile, HasItsNameItsTagsAndItsId) {
  const ColorEncoding& srgb = SrgbColorEncoding();
  const std::string matrix = "chad cicp rXYZ gXYZ bXYZ ";
  const std::string curves = "rTRC gTRC bTRC ";
  const struct {
    ColorEncoding encoding;
    std::string name;
    std::string class_and_spaces;
    std::string tags;
  } kCases[] = {
      {srgb, "RGB_D65_SRG_Rel_SRG", "mntrRGB XYZ ", matrix + curves},
      {WithIntent(srgb, RenderingIntent::kPerceptual), "sRGB", "mntrRGB XYZ ", matrix + curves},
      {SrgbColorEncoding(true), "Gra_D65_Rel_SRG", "mntrGRAYXYZ ", "kTRC "},
      {Rgb(Primaries::kBt2100, TransferFunction::kPq), "Rec2100PQ", "mntrRGB Lab ",
       matrix + "A2B0 B2A0 "},
      {Rgb(Primaries::kBt2100, TransferFunction::kHlg, WhitePoint::kE), "RGB_EER_202_Rel_HLG",
       "mntrRGB XYZ ", "chad rXYZ gXYZ bXYZ " + curves},
      {WithGamma(WithGamut(srgb, {0.3, 0.35}, {{0.7, 0.3}, {0.2, 0.75}, {0.1, 0.05}}), 0.45),
       "RGB_0.3;0.35_0.7;0.3;0.2;0.75;0.1;0.05_Rel_g0.45", "mntrRGB XYZ ",
       "chad rXYZ gXYZ bXYZ " + curves},
      {Xyb(), "XYB_Per", "scnrRGB XYZ ", "chad A2B0 B2A0 "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A copy, because the ID check at the end has to clear some header bytes.
    std::vector<uint8_t> icc(c.encoding.icc.begin(), c.encoding.icc.end());
    const auto number = [&](size_t at) { return LoadBigEndian<uint32_t>(&icc.at(at)); };
    const auto text = [&](size_t at, size_t size) {
      return std::string(&icc[at], &icc[at + size]);
    };
    EXPECT_EQ(number(0), icc.size());
    EXPECT_EQ(text(12, 12), c.class_and_spaces);
    EXPECT_EQ(number(64), static_cast<uint32_t>(c.encoding.rendering_intent));
    // The D50 illuminant in 16.16 fixed point: 0xF6D6 / 65536 is 0.9642, then 1 and 0.8249.
    EXPECT_THAT((std::array{number(68), number(72), number(76)}),
                testing::ElementsAre(0xF6D6, 0x10000, 0xD32D));

    std::string tags;
    size_t end = 0;
    // The tag count is at 128, and each 12-byte entry holds a signature, an offset and a size. Tag
    // data must start at a multiple of 4.
    for (size_t entry = 132; entry < 132 + 12 * number(128); entry += 12) {
      tags += text(entry, 4) + ' ';
      EXPECT_EQ(number(entry + 4) % 4, 0u);
      end = number(entry + 4) + number(entry + 8);
    }
    EXPECT_EQ(tags, "desc cprt wtpt " + c.tags);
    // The last tag in the table has to end exactly at the end of the profile.
    EXPECT_EQ(end, icc.size());

    // 136 is the offset field of the first table entry, which the check of the tag order has shown
    // to be the description.
    const size_t desc = number(136);
    std::string name;
    // The text is big-endian UTF-16, with its byte length at 20 and its offset from the start of
    // the tag at 24. Starting at 1 and stepping by 2 picks the low byte of each character, which
    // is enough for these ASCII names.
    for (size_t i = 1; i < number(desc + 20); i += 2) name += text(desc + number(desc + 24) + i, 1);
    EXPECT_EQ(name, c.name);

    // Saved before the field is cleared. The ID is the MD5 of the profile with the rendering
    // intent and the ID itself set to zero.
    const std::vector<uint8_t> id(&icc[84], &icc[100]);
    std::fill(&icc[64], &icc[68], 0);
    std::fill(&icc[84], &icc[100], 0);
    EXPECT_THAT(Md5(icc), testing::ElementsAreArray(id));
  }
}

// Applications store and compare these profiles. The IDs come from a separate, plain generator.
TEST(IccProfile, HasTheSameBytesOnEveryTarget) {
  using Curve = TransferFunction;
  const std::pair<ColorEncoding, const char*> kCases[] = {
      {SrgbColorEncoding(), "c621cbd5e542b066998c54756dedb9e4"},
      {SrgbColorEncoding(/*is_gray=*/true), "8c7f9ec9c6f5e01ae89b17ea81205c8b"},
      {Gray(Curve::kPq), "e76a5ad0d40e1e849e3cc39788885084"},
      {Rgb(Primaries::kP3, Curve::kBt709), "c6709a7b15bd3983f309688f17dd3c4c"},
      {Rgb(Primaries::kP3, Curve::kDci, WhitePoint::kDci), "37f78db68d4873627112c9c67edb58dc"},
      {Rgb(Primaries::kP3, Curve::kHlg, WhitePoint::kDci), "4afe3f4491aab9a7177cfb330a3cc55d"},
      {Rgb(Primaries::kBt2100, Curve::kPq), "aae1e34108b7f4e83bcbef979b52e7e6"},
      {Rgb(Primaries::kBt2100, Curve::kHlg, WhitePoint::kE), "dad30a129daa49c79d2651482c730aaa"},
      {Xyb(), "1e91067f6c1a71b66e3be57172a4d727"},
  };
  // Bytes 84 to 99 are the ID, so one 16-byte comparison stands for the rest of the profile. The
  // rendering intent is zeroed for the digest, so a difference there would not show.
  for (const auto& [encoding, id] : kCases) EXPECT_EQ(Hex(encoding.icc.span().subspan(84, 16)), id);
}

TEST(IccProfile, NeedsPrimariesThatSpanAGamut) {
  ColorEncoding encoding;
  // All three points lie on the line y = x, so the triangle has no area and the matrix from RGB to
  // XYZ cannot be inverted. Each point is valid by itself, so setting them succeeds and only
  // building the profile fails.
  ASSERT_OK(encoding.SetPrimariesXy({{0.5, 0.5}, {0.25, 0.25}, {0.125, 0.125}}));
  EXPECT_ERROR(encoding.BuildIcc());
  EXPECT_TRUE(encoding.icc.empty());
}

}  // namespace
}  // namespace vorn::test
