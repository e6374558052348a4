/*
 * Keeps the buffers of group decoding large enough for the biggest transform kind in the mask,
 * reusing them between calls.
 */
#include "vorn/frame/group_decode_cache.h"

#include <algorithm>

#include "vorn/frame/vardct/transform_kind.h"

namespace vorn {
namespace {

template <typename T>
Status Grow(const VornMemoryManager* memory, size_t size, ManagedArray<T>& array) {
  // Never shrinks; a larger array replaces the old one without copying its contents.
  if (array.size() >= size) return Status::Ok();
  VORN_TRY_ASSIGN(array, ManagedArray<T>::Create(memory, size));
  return Status::Ok();
}

}  // namespace

Status GroupDecodeCache::Prepare(const VornMemoryManager* memory, uint32_t kinds_mask) {
  size_t size = 0;
  ForEachKind(kinds_mask,
              [&](TransformKind kind) { size = std::max(size, CoefficientCount(kind)); });
  VORN_TRY(Grow(memory, std::max(size, kMinCodedCoefficients), coded));
  // If the largest kind has 64 coefficients, this makes 192 entries.
  VORN_TRY(Grow(memory, 3 * size, quantized));
  VORN_TRY(Grow(memory, 3 * size, dequantized));
  return Grow(memory, size, transform_scratch);
}

}  // namespace vorn
