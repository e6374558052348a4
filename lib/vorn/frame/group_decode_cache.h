// The scratch space of one thread for reconstructing VarDCT groups.

#pragma once

#include <vorn/memory_manager.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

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
  // Makes room for the largest varblock of these kinds. Allocates only to grow.
  Status Prepare(const VornMemoryManager* memory, uint32_t kinds_mask);

  // The non-zero coefficients of one channel of a varblock.
  ManagedArray<CodedCoefficient> coded;
  // The three channels of a varblock, before and after dequantisation.
  ManagedArray<int32_t> quantized;
  ManagedArray<float> dequantized;
  ManagedArray<float> transform_scratch;
};

// Gives each task of a parallel run over groups a slot of scratch space: its thread's, or its own
// when there are fewer groups than threads.
class GroupDecodeCaches {
 public:
  // Returns the number of slots.
  size_t Prepare(size_t num_threads, size_t num_groups) {
    slot_per_group_ = num_groups < num_threads;
    const size_t num_slots = std::min(num_threads, num_groups);
    if (caches_.size() < num_slots) caches_.resize(num_slots);
    return num_slots;
  }

  size_t SlotOf(size_t group, size_t thread) const { return slot_per_group_ ? group : thread; }
  GroupDecodeCache& operator[](size_t slot) { return caches_[slot]; }

 private:
  std::vector<GroupDecodeCache> caches_;
  bool slot_per_group_ = false;
};

}  // namespace vorn
