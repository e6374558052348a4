/*
 * Builds ICC data front to back: wider numbers are cut into bytes, high byte first, and the tag
 * writers open with PutTagType before their content. Nothing is patched or aligned later, so calls
 * must follow the byte order of the result, and padding is up to the caller. A call that fails
 * leaves what it had already appended.
 */
#include "vorn/headers/icc_writer.h"

#include <cmath>

namespace vorn {

void IccWriter::PutU16(uint16_t value) {
  PutU8(static_cast<uint8_t>(value >> 8));
  PutU8(static_cast<uint8_t>(value));
}

void IccWriter::PutU32(uint32_t value) {
  PutU16(static_cast<uint16_t>(value >> 16));
  PutU16(static_cast<uint16_t>(value));
}

void IccWriter::PutBytes(ByteSpan bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void IccWriter::PutSignature(std::string_view signature) {
  VORN_ASSERT(signature.size() == 4);
  for (const char letter : signature) PutU8(static_cast<uint8_t>(letter));
}

// The limit lies 3/512 below 32768, so the rounded product stays under 2^31; NaN fails the
// comparison too. 0.9642 becomes 63190, and -0.5 becomes -32768, stored in two's complement as
// FFFF8000.
Status IccWriter::PutS15Fixed16(float value) {
  constexpr float kLimit = 32767.994140625f;
  VORN_REQUIRE(std::abs(value) <= kLimit);
  PutU32(static_cast<uint32_t>(std::lround(value * 65536.0f)));
  return Status::Ok();
}

Status IccWriter::PutMatrix(const Matrix3x3& matrix) {
  for (const Vector3& row : matrix) {
    for (const float value : row) VORN_TRY(PutS15Fixed16(value));
  }
  return Status::Ok();
}

void IccWriter::PutTagType(std::string_view signature) {
  PutSignature(signature);
  PutU32(0);
}

void IccWriter::PutMlucText(std::string_view ascii) {
  constexpr uint32_t kNumRecords = 1;
  constexpr uint32_t kRecordSize = 12;
  // Counted from the tag's first byte: 8 for the type, 4 each for record count and record size, 12
  // for the record.
  constexpr uint32_t kTextOffset = 28;
  PutTagType("mluc");
  PutU32(kNumRecords);
  PutU32(kRecordSize);
  PutSignature("enUS");
  PutU32(static_cast<uint32_t>(2 * ascii.size()));
  PutU32(kTextOffset);
  for (const char letter : ascii) PutU16(static_cast<uint8_t>(letter));
}

Status IccWriter::PutXyzTag(const Vector3& xyz) {
  PutTagType("XYZ ");
  for (const float value : xyz) VORN_TRY(PutS15Fixed16(value));
  return Status::Ok();
}

// The type tells a reader how many parameters follow: g alone for kPower, and g, a, b, c, d in
// that order for kPowerWithToe.
Status IccWriter::PutParaCurve(IccCurveType type, std::initializer_list<float> parameters) {
  PutTagType("para");
  PutU16(static_cast<uint16_t>(type));
  PutU16(0);
  for (const float value : parameters) VORN_TRY(PutS15Fixed16(value));
  return Status::Ok();
}

void IccWriter::PutCurvTable(Span<const uint16_t> values) {
  PutTagType("curv");
  PutU32(static_cast<uint32_t>(values.size()));
  for (const uint16_t value : values) PutU16(value);
}

}  // namespace vorn
