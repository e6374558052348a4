/*
 * Grows a byte buffer by moving its content to a larger allocation; a failed one leaves the old
 * content in place.
 */
#include "vorn/base/padded_bytes.h"

#include <algorithm>

namespace vorn {
namespace {

constexpr uint64_t kMinCapacity = 64;
constexpr uint64_t kSpareBytes = 8;

}  // namespace

Status PaddedBytes::Grow(uint64_t needed) {
  VORN_REQUIRE(needed <= kMaxAllocationBytes);
  // At capacity 64, a need of 65 gives 96.
  const uint64_t capacity = std::max({needed, uint64_t{capacity_} * 3 / 2, kMinCapacity});
  VORN_TRY_ASSIGN(AlignedBuffer grown, AllocateAligned(memory_, capacity + kSpareBytes));
  *std::copy(begin(), end(), grown.data()) = 0;
  storage_ = std::move(grown);
  capacity_ = static_cast<size_t>(capacity);
  return Status::Ok();
}

Status PaddedBytes::Append(ByteSpan bytes) {
  // Growing releases the old storage, so `bytes` must not lie in it, and end() is read only
  // afterwards.
  VORN_TRY(Reserve(uint64_t{size_} + bytes.size()));
  std::copy(bytes.begin(), bytes.end(), end());
  size_ += bytes.size();
  return Status::Ok();
}

ValueOrStatus<PaddedBytes> CreatePaddedBytes(const VornMemoryManager* memory, uint64_t size) {
  PaddedBytes bytes(memory);
  VORN_TRY(bytes.Resize(size));
  return bytes;
}

}  // namespace vorn
