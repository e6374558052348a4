/*
 * Checks the codings of single fields and the rules that hold for a whole record: sizing before
 * writing, nesting depth and extensions. Each test wraps a lambda in an ad hoc record, and the
 * same lambda serves for reading, sizing and writing. The lambdas capture local variables by
 * reference, so a test sets those variables before writing and inspects them after reading.
 */
#include "vorn/headers/fields.h"

#include <cmath>
#include <functional>
#include <utility>

#include "headers/hand_bits.h"

namespace vorn::test {
namespace {

// A record whose fields are whatever a test needs.
struct AdHoc : FieldBundle {
  explicit AdHoc(std::function<Status(FieldVisitor&)> visit) : fields(std::move(visit)) {}
  Status AcceptVisitor(FieldVisitor& visitor) override { return fields(visitor); }

  // Called anew for every pass over the record, so whatever it captures by reference must outlive
  // the record's use.
  std::function<Status(FieldVisitor&)> fields;
};

TEST(U32Field, TakesTheCheapestChoiceAndTheFirstAmongEquals) {
  // The ranges are 33 to 544, 1 to 32, just 16, and 20 to 51. 16 takes the bare value at 2 bits
  // instead of 7. 32 fits selectors 1 and 3 at 7 bits each, so the lower one wins. 33 takes
  // selector 3 at 7 bits over selector 0 at 11.
  constexpr U32Coding kOverlapping(BitsOffset(9, 33), BitsOffset(5, 1), Val(16), BitsOffset(5, 20));
  const struct {
    U32Coding coding;
    uint32_t value;
    Piece bits;
  } kCases[] = {
      {kOverlapping, 16, Choice(2)},
      {kOverlapping, 1, Choice(1, 5, 0)},
      {kOverlapping, 32, Choice(1, 5, 31)},
      {kOverlapping, 33, Choice(3, 5, 13)},
      {kOverlapping, 544, Choice(0, 9, 511)},
      {{Val(0), Bits(3), Bits(16), Bits(32)}, UINT32_MAX, Choice(3, 32, UINT32_MAX)},
  };
  for (const auto& c : kCases) {
    uint32_t value = 0;
    AdHoc record([&](FieldVisitor& v) { return v.VisitU32(c.coding, 0, &value); });
    ExpectReadAndWritten({c.bits}, record);
    EXPECT_EQ(value, c.value);
  }
  // 0 and 545 lie just outside the union of the four ranges.
  EXPECT_FALSE(ChooseU32Selector(kOverlapping, 0).ok());
  EXPECT_FALSE(ChooseU32Selector(kOverlapping, 545).ok());
}

TEST(U64Field, HasTheStandardsForms) {
  // A continuation bit of 1 followed by eight zero bits; the next constant is the same with eight
  // ones.
  constexpr Piece kZeros = {9, 1};
  constexpr Piece kOnes = {9, 511};
  const struct {
    uint64_t value;
    HandBits bits;
  } kCases[] = {
      {0, {Choice(0)}},
      {16, {Choice(1, 4, 15)}},
      {17, {Choice(2, 8, 0)}},
      {272, {Choice(2, 8, 255)}},
      {273, {Choice(3, 12, 273), kNo}},
      {4096, {Choice(3, 12, 0), kYes, {8, 1}, kNo}},
      {uint64_t{1} << 59,
       {Choice(3, 12, 0), kZeros, kZeros, kZeros, kZeros, kZeros, kYes, {8, 128}, kNo}},
      {UINT64_MAX, {Choice(3, 12, 4095), kOnes, kOnes, kOnes, kOnes, kOnes, kOnes, kYes, {4, 15}}},
  };
  for (const auto& c : kCases) {
    // Starts at 1 so that reading a 0 has a visible effect.
    uint64_t value = 1;
    AdHoc record([&](FieldVisitor& v) { return v.VisitU64(0, &value); });
    ExpectReadAndWritten(c.bits, record);
    EXPECT_EQ(value, c.value);
  }
}

TEST(F16Field, IsBinary16RoundedTowardZero) {
  float value = 0;
  AdHoc record([&](FieldVisitor& v) { return v.VisitF16(0, &value); });
  // Includes the largest finite half, the smallest normal one, and the largest and smallest
  // subnormal ones.
  const std::pair<float, uint64_t> kExact[] = {{1.0f, 0x3C00},        {-2.5f, 0xC100},
                                               {65504.0f, 0x7BFF},    {0x1p-14f, 0x0400},
                                               {-0x3FFp-24f, 0x83FF}, {0x1p-24f, 0x0001}};
  for (const auto& [expected, half] : kExact) {
    ExpectReadAndWritten({{16, half}}, record);
    EXPECT_EQ(value, expected);
  }
  // Rounding to nearest would turn 1.9999 into 2, which is 0x4000. A negative value that truncates
  // to zero loses its sign as well.
  const std::pair<float, uint64_t> kTruncated[] = {
      {1.9999f, 0x3FFF}, {-0x1.fp-24f, 0x8001}, {-0x1.fp-25f, 0}, {1e-9f, 0}};
  for (const auto& [given, half] : kTruncated) {
    // Only written, because reading first would replace the value with an exact half.
    value = given;
    ExpectWritten(record, {{16, half}});
  }
  // 65505 is past the largest half, 65504, and is refused instead of being truncated to it.
  for (const float unwritable : {65505.0f, -INFINITY, NAN}) {
    value = unwritable;
    EXPECT_FALSE(CountFieldBits(record).ok()) << unwritable;
  }
  EXPECT_ERROR(Read({{16, 0x7C00}}, record));
  EXPECT_ERROR(Read({{16, 0xFC01}}, record));
}

TEST(FieldBundle, WritesNothingWhenAValueDoesNotFit) {
  // 7 fits in 3 bits and 8 does not, so the failure comes after a field that could have been
  // written.
  uint32_t values[2] = {7, 8};
  AdHoc record([&](FieldVisitor& v) {
    VORN_TRY(v.VisitBits(3, 0, &values[0]));
    return v.VisitBits(3, 0, &values[1]);
  });
  BitWriter writer(DefaultMemoryManager());
  EXPECT_ERROR(WriteFieldBundle(record, writer, StatsLayer::kHeaders, nullptr));
  EXPECT_EQ(writer.BitsWritten(), 0u);
}

TEST(FieldBundle, NestsAtMost64Deep) {
  int levels = 0;
  // The record visits itself until the counter reaches 0. The outermost visit counts too, so 64
  // levels are 63 nested visits. The counter must be set again before each read.
  AdHoc record(
      [&](FieldVisitor& v) { return --levels == 0 ? Status::Ok() : v.VisitNested(record); });
  levels = 64;
  EXPECT_OK(Read({}, record));
  levels = 65;
  EXPECT_ERROR(Read({}, record));
}

TEST(Extensions, AreSkippedByAReaderThatDoesNotKnowThem) {
  // Bits 0 and 2 are set, so two extensions are announced and two sizes follow the mask.
  uint64_t mask = 5;
  uint32_t extra = 21;
  uint32_t after = 3;
  bool knows_extra = true;
  AdHoc record([&](FieldVisitor& v) {
    VORN_TRY(v.OpenExtensions(&mask));
    if (knows_extra) VORN_TRY(v.VisitBits(5, 0, &extra));
    VORN_TRY(v.CloseExtensions());
    return v.VisitBits(2, 0, &after);
  });
  // The mask 5 is 1 + 4. The first size is 5 bits, which is everything visited between opening and
  // closing, and the second is 0.
  const HandBits bits = {Choice(1, 4, 4), Choice(1, 4, 4), Choice(0), {5, 21}, {2, 3}};
  ExpectWritten(record, bits);

  knows_extra = false;
  after = 0;
  EXPECT_OK(Read(bits, record));
  EXPECT_EQ(after, 3u);

  // 2^32 bits would be none at all in 32-bit arithmetic.
  const Piece zeros = {9, 1};
  EXPECT_NEEDS_INPUT(
      Read({Choice(1, 4, 0), Choice(3, 12, 0), zeros, zeros, kYes, {8, 16}, kNo, {8, 0}}, record));
  // Six full groups and the last four bits make a size of 2^64 - 1. No further input could satisfy
  // it, so this is an error and not a request for more.
  const Piece ones = {54, (uint64_t{1} << 54) - 1};
  EXPECT_ERROR(Read({Choice(1, 4, 0), Choice(3, 12, 4095), ones, {5, 31}}, record));

  knows_extra = true;
  // The size says 4 bits, but the known field reads 5, so the reader has run past the end of its
  // extension.
  EXPECT_ERROR(Read({Choice(1, 4, 0), Choice(1, 4, 3), {5, 21}, {2, 3}}, record));
}

}  // namespace
}  // namespace vorn::test
