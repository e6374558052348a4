// The scratch space of one thread for reconstructing VarDCT groups.

#pragma once

#include <vorn/memory_manager.h>

#include <cstdint>

#include "vorn/base/managed_array.h"
#include "vorn/base/status.h"

namespace vorn {

// A coefficient as it is read from a pass.
struct CodedCoefficient {
  // The index in the scan order.
  uint32_t scan_index;
  // In zig-zag form.
  uint32_t value;
};

struct GroupDecodeCache {
  // `coded` has room for at least this many, so that a run of small varblocks can be read before
  // they are drawn.
  static constexpr size_t kMinCodedCoefficients = 4096;

  // Makes room for the largest varblock of these kinds. Allocates only to grow.
  Status Prepare(const VornMemoryManager* memory, uint32_t kinds_mask);

  // The non-zero coefficients of one channel of a varblock, or of several varblocks.
  ManagedArray<CodedCoefficient> coded;
  // The three channels of a varblock, before and after dequantisation.
  ManagedArray<int32_t> quantized;
  ManagedArray<float> dequantized;
  ManagedArray<float> transform_scratch;
};

}  // namespace vorn
