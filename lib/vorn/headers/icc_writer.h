// Appends the number formats and simple tag types of ICC.1 to a growing byte string.

#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/headers/color_matrices.h"

namespace vorn {

// The function types of a 'para' tag that we write.
enum class IccCurveType : uint16_t {
  // y = x^g
  kPower = 0,
  // y = (a x + b)^g from x = d on, and c x below it
  kPowerWithToe = 3,
};

class IccWriter {
 public:
  void PutU8(uint8_t value) { bytes_.push_back(value); }
  void PutU16(uint16_t value);
  void PutU32(uint32_t value);
  void PutZeros(size_t count) { bytes_.resize(bytes_.size() + count); }
  void PutBytes(ByteSpan bytes);
  void PutSignature(std::string_view signature);

  // This and all that use it fail for a value that the format cannot hold.
  Status PutS15Fixed16(float value);
  Status PutMatrix(const Matrix3x3& matrix);

  // The first eight bytes of every tag.
  void PutTagType(std::string_view signature);

  void PutMlucText(std::string_view ascii);
  Status PutXyzTag(const Vector3& xyz);
  Status PutParaCurve(IccCurveType type, std::initializer_list<float> parameters);
  void PutCurvTable(Span<const uint16_t> values);

  size_t size() const { return bytes_.size(); }
  ByteSpan bytes() const { return {bytes_.data(), bytes_.size()}; }
  std::vector<uint8_t> TakeBytes() && { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace vorn
