// The header-field framework. A record lists its fields once, in stream order, in AcceptVisitor;
// defaulting, sizing, reading and writing are visitors of that list, so they cannot disagree.
//
//   Status Example::AcceptVisitor(FieldVisitor& visitor) {
//     if (visitor.VisitAllDefaultFlag(*this, &all_default)) return Status::Ok();
//     VORN_TRY(visitor.VisitBool(false, &has_level));
//     if (visitor.When(has_level)) {
//       VORN_TRY(visitor.VisitU32({Val(1), Val(2), Bits(4), BitsOffset(8, 16)}, 1, &level));
//       VORN_REQUIRE(level != 0);
//     }
//     return Status::Ok();
//   }
//
// Every visit also refreshes a record's derived members, which is why even writing takes the record
// by mutable reference.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "vorn/base/bit_reader.h"
#include "vorn/base/bit_writer.h"
#include "vorn/base/status.h"
#include "vorn/headers/field_coders.h"

namespace vorn {

class FieldVisitor;

class FieldBundle {
 public:
  virtual ~FieldBundle() = default;

  virtual Status AcceptVisitor(FieldVisitor& visitor) = 0;

 protected:
  FieldBundle() = default;
  FieldBundle(const FieldBundle&) = default;
  FieldBundle& operator=(const FieldBundle&) = default;
};

// Each Visit function takes the field's coding, then its default, then the field.
class FieldVisitor {
 public:
  FieldVisitor() = default;
  FieldVisitor(const FieldVisitor&) = delete;
  FieldVisitor& operator=(const FieldVisitor&) = delete;
  virtual ~FieldVisitor() = default;

  // Fails when records nest more than 64 deep.
  Status Visit(FieldBundle& bundle);
  virtual Status VisitNested(FieldBundle& bundle) { return Visit(bundle); }

  Status VisitBool(bool default_value, bool* value);
  virtual Status VisitBits(size_t count, uint32_t default_value, uint32_t* value) = 0;
  virtual Status VisitU32(const U32Coding& coding, uint32_t default_value, uint32_t* value) = 0;
  virtual Status VisitU64(uint64_t default_value, uint64_t* value) = 0;
  virtual Status VisitF16(float default_value, float* value) = 0;

  // A signed value as a U32 field of its zig-zag form.
  Status VisitS32(const U32Coding& coding, int32_t default_value, int32_t* value);

  template <size_t N>
  Status VisitF16Array(const std::array<float, N>& defaults, std::array<float, N>* values) {
    for (size_t i = 0; i < N; ++i) VORN_TRY(VisitF16(defaults[i], &(*values)[i]));
    return Status::Ok();
  }

  // A U32 field held in an enumeration. The caller checks the range, if the coding exceeds it.
  template <typename Enum>
  Status VisitU32As(const U32Coding& coding, Enum default_value, Enum* value) {
    uint32_t number = static_cast<uint32_t>(*value);
    VORN_TRY(VisitU32(coding, static_cast<uint32_t>(default_value), &number));
    *value = static_cast<Enum>(number);
    return Status::Ok();
  }

  // A field in the standard's coding for enumerations. Fails unless IsValid(*value).
  template <typename Enum>
  Status VisitEnum(Enum default_value, Enum* value) {
    VORN_TRY(
        VisitU32As({Val(0), Val(1), BitsOffset(4, 2), BitsOffset(6, 18)}, default_value, value));
    VORN_REQUIRE(IsValid(*value));
    return Status::Ok();
  }

  // Guards fields that are in the stream only when `condition` holds. The visitors that set
  // defaults never skip, so what a record does *instead* of such a field must test the condition
  // itself.
  virtual bool SkipUnless(bool condition) { return !condition; }
  bool When(bool condition) { return !SkipUnless(condition); }

  // The leading flag of most records. Returns true when the record is all default, and is done.
  virtual bool VisitAllDefaultFlag(FieldBundle& bundle, bool* all_default) = 0;

  // Enclose a record's extension fields. A reader skips those that the record does not visit.
  virtual Status OpenExtensions(uint64_t* mask) { return VisitU64(0, mask); }
  virtual Status CloseExtensions() { return Status::Ok(); }

  virtual bool IsReader() const { return false; }

  // Whether the visit replaces the record's contents, by reading or by defaulting.
  virtual bool OverwritesFields() const { return false; }

  // Lets a record see that `count` bits remain before it allocates for them. Fails unless IsReader.
  virtual Status CheckReaderHasBits(uint64_t count);

 private:
  size_t depth_ = 0;
};

inline constexpr size_t kMaxNameLength = 1071;

// A length and that many bytes: the name of a frame or of an extra channel.
Status VisitNameField(FieldVisitor& visitor, std::string* name);

// For constructors: nested records are left as their own constructors made them.
void SetFieldDefaults(FieldBundle& bundle);

// Returns a record in use to its defaults, with all the records nested in it.
void SetNestedFieldDefaults(FieldBundle& bundle);

bool AllFieldsDefault(FieldBundle& bundle);

struct FieldBits {
  size_t extension_bits = 0;
  size_t total_bits = 0;
};

// What writing the record would take. Fails when it holds a value that cannot be written.
ValueOrStatus<FieldBits> CountFieldBits(FieldBundle& bundle);

// Tells input that ends inside the record from an invalid value. Fields that are not in the stream
// keep the values they had.
Status ReadFieldBundle(BitReader& reader, FieldBundle& bundle);

// Opens its own reservation, and writes nothing when a value is invalid. `stats` may be null.
Status WriteFieldBundle(FieldBundle& bundle, BitWriter& writer, StatsLayer layer,
                        EncoderStatsRecord* stats);

}  // namespace vorn
