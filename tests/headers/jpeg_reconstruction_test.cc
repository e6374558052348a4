// One field list both reads and writes a 'jbrd' box, so no round trip can show a mistake in it.

#include <gmock/gmock.h>

#include "headers/hand_bits.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;

// Six bits cover 0xC0 to 0xFF; 0xE2, for example, is stored as 34.
constexpr Piece Marker(uint8_t marker) { return {6, marker - 0xC0u}; }

// A row of Huffman code counts that are all 0.
constexpr Piece NoCodes(size_t num_lengths) { return {2 * num_lengths, 0}; }

// The fields that the tests spoil, with valid values.
struct Variable {
  Piece app_type = Choice(2, 1, 1);
  // The field holds the size less 1. A comment takes at least 3 bytes, its marker byte and a
  // two-byte length, so 2 is the smallest valid value.
  Piece com_length = {16, 2};
  // The other two components use table 1. With 1 here table 0 would go unused, and 2 would be
  // beyond the two tables; both are errors.
  Piece first_quant_index = {2, 0};
  Piece dc_symbol = Choice(2, 4, 3);
  Piece sentinel = Choice(3, 8, 255);
  Piece scan_component = {2, 2};
  Piece ac_table = {2, 3};
  Piece reset_gap = Choice(3, 28, 1000);
};

// clang-format off
HandBits BoxWithEveryField(const Variable& v = {}) {
  // The marker list settles how many of the later fields there are: the two APP markers bring two
  // sizes with types, 0xFE one comment, 0xDD the restart interval, each 0xDA a scan, and 0xFF the
  // stray bytes. Changing a marker therefore means changing the fields below to match.
  return {
      kNo,
      Marker(0xE2), Marker(0xE1), Marker(0xFE), Marker(0xDB), Marker(0xC1), Marker(0xC4),
      Marker(0xDD), Marker(0xDA), Marker(0xFF), Marker(0xDA), Marker(0xD9),
      Choice(1), {16, 500}, v.app_type, {16, 40}, v.com_length,
      // Two quantisation tables; three components with their own identifiers.
      Choice(1), {1, 1}, {2, 3}, kNo, {1, 0}, {2, 2}, kYes,
      {2, 3}, Choice(2), {8, 7}, {8, 8}, {8, 200}, v.first_quant_index, {2, 1}, {2, 1},
      // Two Huffman codes.
      Choice(1, 3, 0),
      kNo, {2, 1}, kNo, NoCodes(2), Choice(1), Choice(2, 3, 1), NoCodes(13),
      Choice(0, 2, 3), Choice(1, 2, 1), v.dc_symbol, v.sentinel,
      kYes, {2, 3}, kYes, NoCodes(16), Choice(3, 8, 10),
      Choice(3, 8, 0xEF), Choice(0, 2, 0), Choice(0, 2, 1), Choice(0, 2, 2), Choice(0, 2, 3),
      Choice(1, 2, 0), Choice(1, 2, 1), Choice(1, 2, 2), Choice(1, 2, 3), Choice(3, 8, 255),
      // Two scans, and the restart interval.
      Choice(1), {6, 4}, {6, 50}, {4, 1}, {4, 2},
      v.scan_component, v.ac_table, {2, 1}, {2, 0}, {2, 3}, {2, 1}, Choice(3, 3, 2),
      Choice(0), {6, 0}, {6, 63}, {4, 0}, {4, 0}, {2, 1}, {2, 3}, {2, 1}, Choice(2),
      {16, 777},
      // For each scan, the blocks that split a run, and those with needless zero runs.
      Choice(2, 4, 1), Choice(1, 3, 4), Choice(0), Choice(0), Choice(2, 5, 0), v.reset_gap,
      Choice(1, 2, 1), Choice(0), Choice(1, 3, 1), Choice(1, 2, 1), Choice(0),
      Choice(0),
      Choice(1, 2, 1), Choice(2, 4, 1), Choice(0), Choice(3, 8, 5), Choice(1, 3, 7),
      // Stray bytes, trailing bytes, padding bits.
      {16, 9}, Choice(3, 22, 7), kYes, {24, 3}, kYes, kYes, kNo,
  };
}
// clang-format on

TEST(JbrdFields, MatchTheBitsWorkedOutByHand) {
  JpegReconstructionData jpeg(DefaultMemoryManager());
  ASSERT_OK(Read(BoxWithEveryField(), jpeg));
  // The record comes from the bits alone, so this holds only if reading kept everything that
  // writing needs.
  ExpectWritten(jpeg, BoxWithEveryField());

  EXPECT_THAT(jpeg.marker_sequence,
              ElementsAre(0xE2, 0xE1, 0xFE, 0xDB, 0xC1, 0xC4, 0xDD, 0xDA, 0xFF, 0xDA, 0xD9));
  const auto sized = [](size_t size) { return testing::Field(&JpegString::size, size); };
  EXPECT_THAT(jpeg.app_markers, ElementsAre(FieldsAre(sized(501), JpegAppMarkerType::kIcc),
                                            FieldsAre(sized(41), JpegAppMarkerType::kXmp)));
  EXPECT_THAT(jpeg.com_markers, ElementsAre(sized(3)));
  EXPECT_THAT(jpeg.inter_marker_bytes, ElementsAre(sized(9)));
  EXPECT_THAT(jpeg.trailing_bytes, sized(65800));
  EXPECT_THAT(jpeg.scan_padding_bits, ElementsAre(1, 1, 0));
  EXPECT_EQ(jpeg.restart_interval, 777u);

  EXPECT_THAT(jpeg.quant_tables,
              ElementsAre(FieldsAre(testing::_, 1, 3, false), FieldsAre(testing::_, 0, 2, true)));
  EXPECT_EQ(jpeg.components.at(2).component_id, 200u);
  EXPECT_EQ(jpeg.components.at(2).quant_table_index, 1u);

  const JpegHuffmanCode& dc = jpeg.huffman_codes.at(0);
  const JpegHuffmanCode& ac = jpeg.huffman_codes.at(1);
  // AC tables count from slot 16, so AC table 3 is slot 19. The AC code's first symbol is stored
  // as 0xEF + 1.
  EXPECT_THAT(std::tie(dc.slot, dc.counts[2], dc.counts[3], ac.slot, ac.counts[16], ac.symbols[0]),
              FieldsAre(1, 1, 3, 19, 10, 0xF0));
  // Choices 0 to 3 add 0, 4, 8 and 1 to their bits, which gives 3, 4 + 1, 8 + 3 and 1 + 255. The
  // sentinel 256 is no byte value, so it cannot clash with a real symbol.
  EXPECT_THAT(Span<const uint32_t>(dc.symbols).first(4), ElementsAre(3, 5, 11, 256));

  const JpegScanInfo& scan = jpeg.scans.at(0);
  EXPECT_THAT(std::tie(scan.spectral_start, scan.spectral_end, scan.approx_high, scan.approx_low,
                       scan.needed_pass),
              FieldsAre(4, 50, 2, 1, 5));
  // In the bits the AC table comes before the DC table; the record has them the other way round.
  EXPECT_THAT(scan.Components(), ElementsAre(FieldsAre(2, 1, 3), FieldsAre(0, 1, 3)));
  // Each block is stored as its distance from the one before, less 1. The last gap is 41 + 1000 =
  // 1041, so the block is 17 + 1041 + 1 = 1059.
  EXPECT_THAT(scan.eob_reset_blocks, ElementsAre(5, 6, 7, 17, 1059));
  // Here the number of runs precedes the gap. In the second scan 20 + 5 = 25 runs go with gap 1 +
  // 7 = 8, which leads from block 0 to block 9.
  EXPECT_THAT(scan.trailing_zero_runs, ElementsAre(FieldsAre(2, 1), FieldsAre(3, 3)));
  EXPECT_THAT(jpeg.scans.at(1).trailing_zero_runs, ElementsAre(FieldsAre(0, 6), FieldsAre(9, 25)));
}

TEST(JbrdFields, InvalidValuesAreErrors) {
  // Each case replaces one member and leaves the others valid, so the error can only come from
  // that value. In the last case the gap is 3 * 2^26 - 59 + 41, and adding 17 + 1 makes the block
  // exactly 3 * 2^26, the first one refused here.
  const std::tuple<const char*, Piece Variable::*, Piece> cases[] = {
      {"an unknown APP type", &Variable::app_type, Choice(3, 2, 0)},
      {"a segment shorter than its length field", &Variable::com_length, {16, 1}},
      {"no such quantisation table", &Variable::first_quant_index, {2, 2}},
      {"an unused first table", &Variable::first_quant_index, {2, 1}},
      {"DC symbol 12", &Variable::dc_symbol, Choice(2, 4, 4)},
      {"a repeated symbol", &Variable::dc_symbol, Choice(0, 2, 3)},
      {"no sentinel", &Variable::sentinel, Choice(0, 2, 0)},
      {"no such component", &Variable::scan_component, {2, 3}},
      {"an undefined Huffman table", &Variable::ac_table, {2, 2}},
      {"a block beyond any image", &Variable::reset_gap, Choice(3, 28, (3 << 26) - 59)},
  };
  for (const auto& [name, member, piece] : cases) {
    Variable variable;
    variable.*member = piece;
    JpegReconstructionData jpeg(DefaultMemoryManager());
    EXPECT_TRUE(Read(BoxWithEveryField(variable), jpeg).is_error()) << name;
  }
}

}  // namespace
}  // namespace vorn::test
