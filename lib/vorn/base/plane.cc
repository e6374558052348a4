/*
 * Chooses a plane's row stride, allocates its rows as one block, and records the layout only once
 * that has succeeded.
 */
#include "vorn/base/plane.h"

#include "vorn/base/integer_math.h"

namespace vorn {

uint64_t BytesPerRow(size_t xsize, size_t bytes_per_sample) {
  if (xsize == 0) return 0;
  // A vector that starts at the last sample must still end inside the row: 5 floats and 16-byte
  // vectors need 4 * 4 + 16 = 32 bytes.
  const uint64_t last_vector_end = (uint64_t{xsize} - 1) * bytes_per_sample + SimdVectorBytes();
  const uint64_t stride = RoundUpTo(last_vector_end, AlignedBuffer::kAlignment);
  // Rows a whole alias window apart would compete for the same cache sets.
  return stride % AlignedBuffer::kAliasWindow == 0 ? stride + AlignedBuffer::kAlignment : stride;
}

Status PlaneStorage::Allocate(const VornMemoryManager* memory, size_t xsize, size_t ysize,
                              size_t bytes_per_sample, size_t pre_padding) {
  VORN_REQUIRE(xsize == static_cast<uint32_t>(xsize));
  const uint64_t stride = BytesPerRow(xsize, bytes_per_sample);
  VORN_REQUIRE(stride <= kMaxAllocationBytes);
  VORN_TRY_ASSIGN(const uint64_t bytes, CheckedMul<uint64_t>(stride, ysize));
  // A plane without rows or columns gets no storage, yet keeps its size and manager.
  if (bytes != 0) {
    VORN_TRY_ASSIGN(storage_, AllocateAligned(memory, bytes, pre_padding * bytes_per_sample));
  }
  layout_ = {xsize, ysize, xsize, ysize, static_cast<size_t>(stride), memory};
  return Status::Ok();
}

Status PlaneStorage::SetSize(size_t xsize, size_t ysize) {
  // Measured against the allocated size, so a plane that was shrunk can grow back.
  VORN_REQUIRE(xsize <= allocated_xsize() && ysize <= allocated_ysize());
  layout_.xsize = xsize;
  layout_.ysize = ysize;
  return Status::Ok();
}

}  // namespace vorn
