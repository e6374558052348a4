/*
 * Walks a record through its AcceptVisitor with one visitor per task: defaulting, comparing with
 * defaults, sizing, reading or writing. Writing takes two walks: the size visitor first settles
 * every all-default flag and measures the extensions, then the write visitor relies on both.
 * Reading is a single walk that checks the input's end as it goes and judges the floats last.
 * Visitors carry state such as depth, totals and extension positions, so the functions at the end
 * make a new one for each walk.
 */
#include "vorn/headers/fields.h"

#include <cmath>
#include <optional>

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

constexpr size_t kMaxNestingDepth = 64;

// Widened to 64 bits because a field may be 32 bits wide, and a 32-bit shift by 32 is undefined.
bool FitsInBits(uint32_t value, size_t count) { return uint64_t{value} >> count == 0; }

// Stores defaults in conditional fields too, so that a field missing from the stream later still
// holds a known value. The outermost record is entered through Visit, which is not virtual, so the
// empty VisitNested stops only the records inside it.
class FieldDefaultsVisitor : public FieldVisitor {
 public:
  Status VisitNested(FieldBundle&) override { return Status::Ok(); }
  Status VisitBits(size_t, uint32_t default_value, uint32_t* value) override {
    return Store(default_value, value);
  }
  Status VisitU32(const U32Coding&, uint32_t default_value, uint32_t* value) override {
    return Store(default_value, value);
  }
  Status VisitU64(uint64_t default_value, uint64_t* value) override {
    return Store(default_value, value);
  }
  Status VisitF16(float default_value, float* value) override {
    return Store(default_value, value);
  }
  bool SkipUnless(bool) override { return false; }
  bool VisitAllDefaultFlag(FieldBundle&, bool* all_default) override {
    *all_default = true;
    // False keeps the walk going: the fields below the flag still have to be given their defaults.
    return false;
  }
  bool OverwritesFields() const override { return true; }

 private:
  template <typename T>
  static Status Store(T default_value, T* value) {
    *value = default_value;
    return Status::Ok();
  }
};

class NestedFieldDefaultsVisitor final : public FieldDefaultsVisitor {
 public:
  Status VisitNested(FieldBundle& bundle) override { return Visit(bundle); }
};

// Collects the answer in `all_default_` instead of failing on the first difference, so an error
// from the walk means that the record itself rejected its contents. Nested records are visited
// with the same visitor, so a difference inside one also makes the outer record non-default.
// Conditional fields that are not in the stream do not count.
class DefaultCheckVisitor final : public FieldVisitor {
 public:
  Status VisitBits(size_t, uint32_t default_value, uint32_t* value) override {
    return Note(*value == default_value);
  }
  Status VisitU32(const U32Coding&, uint32_t default_value, uint32_t* value) override {
    return Note(*value == default_value);
  }
  Status VisitU64(uint64_t default_value, uint64_t* value) override {
    return Note(*value == default_value);
  }
  Status VisitF16(float default_value, float* value) override {
    constexpr float kTolerance = 1e-6f;
    // A NaN compares false and so counts as non-default. A difference under the tolerance is lost
    // in writing, as the reader of an all-default record restores the exact default.
    return Note(std::abs(*value - default_value) < kTolerance);
  }
  // The stored flag is neither trusted nor changed, because FieldSizeVisitor computes it from the
  // result of this walk.
  bool VisitAllDefaultFlag(FieldBundle&, bool*) override { return false; }

  bool all_default() const { return all_default_; }

 private:
  Status Note(bool is_default) {
    all_default_ &= is_default;
    return Status::Ok();
  }

  bool all_default_ = true;
};

// Also decides every all-default flag, for the writer to follow.
class FieldSizeVisitor final : public FieldVisitor {
 public:
  Status VisitBits(size_t count, uint32_t, uint32_t* value) override {
    // Bad values must fail in this walk, which runs before WriteFieldBundle asks for its
    // reservation.
    VORN_REQUIRE(FitsInBits(*value, count));
    return Add(count);
  }
  Status VisitU32(const U32Coding& coding, uint32_t, uint32_t* value) override {
    VORN_TRY_ASSIGN(const size_t count, U32FieldBits(coding, *value));
    return Add(count);
  }
  Status VisitU64(uint64_t, uint64_t* value) override { return Add(U64FieldBits(*value)); }
  Status VisitF16(float, float* value) override {
    // Slightly stricter than WriteF16Field, which would round 65510 down to 65504. A NaN fails the
    // comparison as well.
    VORN_REQUIRE(std::abs(*value) <= kMaxF16);
    return Add(kF16Bits);
  }
  bool VisitAllDefaultFlag(FieldBundle& bundle, bool* all_default) override {
    *all_default = AllFieldsDefault(bundle);
    // The flag costs one bit, and when it is true that bit is the whole record.
    ++bits_.total_bits;
    return *all_default;
  }

  // Only one record of a tree can have extensions, as the writer is told only one size.
  Status OpenExtensions(uint64_t* mask) override {
    VORN_TRY(VisitU64(0, mask));
    if (*mask == 0) return Status::Ok();
    VORN_REQUIRE(!has_extensions_);
    has_extensions_ = true;
    // Starts with the lowest set bit cleared, because the first extension's size is not known
    // until CloseExtensions. The others are written with size 0, which takes 2 bits each: a mask
    // of 5 leaves 4, so one such field is added.
    for (uint64_t rest = *mask & (*mask - 1); rest != 0; rest &= rest - 1) {
      VORN_TRY(Add(U64FieldBits(0)));
    }
    // Taken after the zero sizes, so that only the extension fields themselves are measured.
    extension_start_ = bits_.total_bits;
    return Status::Ok();
  }
  Status CloseExtensions() override {
    if (!extension_start_) return Status::Ok();
    bits_.extension_bits = bits_.total_bits - *extension_start_;
    // Cleared so that a later record without extensions adds nothing when it closes them.
    extension_start_.reset();
    return Add(U64FieldBits(bits_.extension_bits));
  }

  FieldBits bits() const { return bits_; }

 private:
  Status Add(size_t count) {
    VORN_REQUIRE(count <= SIZE_MAX - bits_.total_bits);
    bits_.total_bits += count;
    return Status::Ok();
  }

  FieldBits bits_;
  bool has_extensions_ = false;
  std::optional<size_t> extension_start_;
};

// Checks the bounds after each field, before the record can act on a value that was read past the
// end.
class FieldReadVisitor final : public FieldVisitor {
 public:
  explicit FieldReadVisitor(BitReader& reader) : reader_(reader) {}

  Status VisitBits(size_t count, uint32_t, uint32_t* value) override {
    *value = ReadBitsField(count, reader_);
    return reader_.RequireInBounds();
  }
  Status VisitU32(const U32Coding& coding, uint32_t, uint32_t* value) override {
    *value = ReadU32Field(coding, reader_);
    return reader_.RequireInBounds();
  }
  Status VisitU64(uint64_t, uint64_t* value) override {
    *value = ReadU64Field(reader_);
    return reader_.RequireInBounds();
  }
  Status VisitF16(float, float* value) override {
    // An infinity or NaN is only noted here. The walk goes on, so that input which also ends early
    // is reported as such, and ReadFieldBundle refuses the value afterwards.
    if (!ReadF16Field(reader_, value).ok()) all_floats_finite_ = false;
    return reader_.RequireInBounds();
  }

  // Past the end of the input the flag reads as false, and the next field reports that.
  bool VisitAllDefaultFlag(FieldBundle& bundle, bool* all_default) override {
    *all_default = ReadBitsField(1, reader_) != 0;
    if (!*all_default) return false;
    // Fields may hold values from earlier use, and no more bits follow for this record, so
    // everything in it is reset, nested records included.
    SetNestedFieldDefaults(bundle);
    return true;
  }

  Status OpenExtensions(uint64_t* mask) override {
    VORN_TRY(VisitU64(0, mask));
    if (*mask == 0) return Status::Ok();
    uint64_t total = 0;
    // One size follows for each set bit of the mask. Only their sum is kept, and it gives the
    // position at which the extensions end.
    for (uint64_t rest = *mask; rest != 0; rest &= rest - 1) {
      uint64_t count;
      VORN_TRY(VisitU64(0, &count));
      VORN_REQUIRE(count <= UINT64_MAX - total);
      total += count;
    }
    VORN_REQUIRE(total <= UINT64_MAX - reader_.BitsConsumed());
    extensions_end_ = reader_.BitsConsumed() + total;
    return Status::Ok();
  }
  Status CloseExtensions() override {
    if (!extensions_end_) return Status::Ok();
    const uint64_t end = *extensions_end_;
    extensions_end_.reset();
    // Reading beyond the declared sizes is an error. Without this test the subtraction below would
    // wrap.
    VORN_REQUIRE(reader_.BitsConsumed() <= end);
    const uint64_t unread = end - reader_.BitsConsumed();
    // The declared size comes from the stream, so it is compared with the remaining input before
    // the skip.
    VORN_TRY(CheckReaderHasBits(unread));
    reader_.SkipBits(unread);
    return Status::Ok();
  }

  bool IsReader() const override { return true; }
  bool OverwritesFields() const override { return true; }

  Status CheckReaderHasBits(uint64_t count) override {
    // Has to come first: once the reader is past the end, the difference below would wrap to a
    // huge count.
    VORN_TRY(reader_.RequireInBounds());
    return count <= reader_.InputBits() - reader_.BitsConsumed() ? Status::Ok()
                                                                 : Status::NeedsInput();
  }

  bool all_floats_finite() const { return all_floats_finite_; }

 private:
  BitReader& reader_;
  bool all_floats_finite_ = true;
  // Set only between opening a non-empty set of extensions and closing it.
  std::optional<uint64_t> extensions_end_;
};

class FieldWriteVisitor final : public FieldVisitor {
 public:
  FieldWriteVisitor(BitWriter& writer, size_t extension_bits)
      : writer_(writer), extension_bits_(extension_bits) {}

  Status VisitBits(size_t count, uint32_t, uint32_t* value) override {
    VORN_REQUIRE(FitsInBits(*value, count));
    writer_.Write(count, *value);
    return Status::Ok();
  }
  Status VisitU32(const U32Coding& coding, uint32_t, uint32_t* value) override {
    return WriteU32Field(coding, *value, writer_);
  }
  Status VisitU64(uint64_t, uint64_t* value) override {
    WriteU64Field(*value, writer_);
    return Status::Ok();
  }
  Status VisitF16(float, float* value) override { return WriteF16Field(*value, writer_); }
  bool VisitAllDefaultFlag(FieldBundle&, bool* all_default) override {
    // Follows the flag that the size walk stored. A different decision here would not match the
    // counted bits.
    writer_.Write(1, *all_default ? 1 : 0);
    return *all_default;
  }

  // All extension bits are booked on the first extension.
  Status OpenExtensions(uint64_t* mask) override {
    WriteU64Field(*mask, writer_);
    for (uint64_t rest = *mask; rest != 0; rest &= rest - 1) {
      WriteU64Field(rest == *mask ? extension_bits_ : 0, writer_);
    }
    return Status::Ok();
  }

 private:
  BitWriter& writer_;
  size_t extension_bits_;
};

// A record's defaults must pass its own checks, in AcceptVisitor and in the records nested in it,
// or this asserts.
void VisitDefaults(FieldVisitor&& visitor, FieldBundle& bundle) {
  [[maybe_unused]] const Status status = visitor.Visit(bundle);
  VORN_ASSERT(status.ok());
}

}  // namespace

Status FieldVisitor::Visit(FieldBundle& bundle) {
  VORN_REQUIRE(depth_ < kMaxNestingDepth);
  ++depth_;
  // The status is held back so that the depth is restored on failure too.
  const Status status = bundle.AcceptVisitor(*this);
  --depth_;
  return status;
}

Status FieldVisitor::VisitBool(bool default_value, bool* value) {
  // A record may hand a reader a variable that it has not set.
  uint32_t bit = !OverwritesFields() && *value ? 1 : 0;
  VORN_TRY(VisitBits(1, default_value ? 1 : 0, &bit));
  *value = bit != 0;
  return Status::Ok();
}

Status FieldVisitor::VisitS32(const U32Coding& coding, int32_t default_value, int32_t* value) {
  uint32_t zigzag = ZigZagEncode(*value);
  // Zig-zag puts small magnitudes of either sign in the cheap choices: 0, -1, 1, -2 become 0, 1,
  // 2, 3.
  VORN_TRY(VisitU32(coding, ZigZagEncode(default_value), &zigzag));
  *value = ZigZagDecode(zigzag);
  return Status::Ok();
}

Status FieldVisitor::CheckReaderHasBits(uint64_t) { return Status::Error(); }

Status VisitNameField(FieldVisitor& visitor, std::string* name) {
  // The longest length that the coding below can hold is 48 + 1023 = 1071. Visitors that overwrite
  // the name need no test of the old one.
  VORN_REQUIRE(visitor.OverwritesFields() || name->size() <= kMaxNameLength);
  uint32_t length = static_cast<uint32_t>(name->size());
  VORN_TRY(visitor.VisitU32({Val(0), Bits(4), BitsOffset(5, 16), BitsOffset(10, 48)}, 0, &length));
  // Gives a reader room for at most 1071 bytes, empties the name when defaulting, and changes
  // nothing for the other visitors.
  name->resize(length);
  for (char& character : *name) {
    uint32_t byte = static_cast<uint8_t>(character);
    VORN_TRY(visitor.VisitBits(8, 0, &byte));
    character = static_cast<char>(byte);
  }
  return Status::Ok();
}

void SetFieldDefaults(FieldBundle& bundle) { VisitDefaults(FieldDefaultsVisitor(), bundle); }

void SetNestedFieldDefaults(FieldBundle& bundle) {
  VisitDefaults(NestedFieldDefaultsVisitor(), bundle);
}

bool AllFieldsDefault(FieldBundle& bundle) {
  DefaultCheckVisitor visitor;
  // A record that fails its own checks counts as non-default, so the size walk goes on into its
  // fields, where the error can be reported.
  return visitor.Visit(bundle).ok() && visitor.all_default();
}

ValueOrStatus<FieldBits> CountFieldBits(FieldBundle& bundle) {
  FieldSizeVisitor visitor;
  VORN_TRY(visitor.Visit(bundle));
  return visitor.bits();
}

Status ReadFieldBundle(BitReader& reader, FieldBundle& bundle) {
  FieldReadVisitor visitor(reader);
  VORN_TRY(visitor.Visit(bundle));
  // Comes after the walk's own status, so that running out of input takes precedence over a bad
  // float.
  VORN_REQUIRE(visitor.all_floats_finite());
  return Status::Ok();
}

Status WriteFieldBundle(FieldBundle& bundle, BitWriter& writer, StatsLayer layer,
                        EncoderStatsRecord* stats) {
  // The size of the extensions stands in front of them in the stream, so it must be known before
  // the first bit is written.
  VORN_TRY_ASSIGN(const FieldBits bits, CountFieldBits(bundle));
  return writer.WriteWithBudget(bits.total_bits, layer, stats, [&] {
    return FieldWriteVisitor(writer, bits.extension_bits).Visit(bundle);
  });
}

}  // namespace vorn
