/*
 * Cuts one zeroed allocation into equal strides of whole 128-byte blocks, after bounding each
 * product by division so that the checks themselves cannot overflow.
 */
#include "cms/thread_buffers.h"

#include <cstdint>
#include <new>

#include "vorn/base/integer_math.h"

namespace vorn {

Status ThreadBuffers::Allocate(size_t num_threads, size_t pixels_per_thread, size_t num_channels) {
  constexpr size_t kAlignment = 128;
  constexpr size_t kAlignmentFloats = kAlignment / sizeof(float);
  // Leaves room for the rounding, and keeps the size in bytes within ptrdiff_t.
  constexpr size_t kMaxFloats = PTRDIFF_MAX / sizeof(float) - 2 * kAlignmentFloats;
  // `num_channels` must not be zero.
  VORN_REQUIRE(pixels_per_thread <= kMaxFloats / num_channels);
  stride_ = RoundUpTo(pixels_per_thread * num_channels, kAlignmentFloats);
  VORN_REQUIRE(stride_ == 0 || num_threads <= kMaxFloats / stride_);

  storage_.reset(new (std::nothrow) float[stride_ * num_threads + kAlignmentFloats]());
  VORN_REQUIRE(storage_ != nullptr);
  const size_t misalignment = reinterpret_cast<uintptr_t>(storage_.get()) % kAlignment;
  // At 48 bytes past a boundary this skips 80 bytes, or 20 floats. The outer remainder makes the
  // skip 0 when the storage is aligned already.
  first_ = storage_.get() + (kAlignment - misalignment) % kAlignment / sizeof(float);
  return Status::Ok();
}

}  // namespace vorn
