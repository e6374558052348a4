// The distinct colours of an image, numbered in the order in which they are first seen.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_vector.h"
#include "vorn/base/span.h"

namespace vorn {

// A colour is one sample from each of several channels.
class ColorTable {
 public:
  static constexpr uint32_t kNotFound = UINT32_MAX;

  ColorTable(const VornMemoryManager* memory, size_t num_components)
      : num_components_(num_components), components_(memory), uses_(memory), slots_(memory) {}

  // Returns the colour's number, which for a new colour is the size before the call.
  ValueOrStatus<uint32_t> Add(const int32_t* color, uint64_t uses);
  uint32_t Find(const int32_t* color) const;

  size_t size() const { return uses_.size(); }
  size_t num_components() const { return num_components_; }
  Span<const int32_t> Color(size_t id) const {
    return {components_.data() + id * num_components_, num_components_};
  }
  uint64_t Uses(size_t id) const { return uses_[id]; }

 private:
  // The slot that holds the colour, or the empty one where it belongs.
  size_t SlotOf(const int32_t* color) const;
  Status GrowSlots();

  size_t num_components_;
  ManagedVector<int32_t> components_;
  ManagedVector<uint64_t> uses_;
  // Open addressing, at most a quarter full. The size is a power of two.
  ManagedVector<uint32_t> slots_;
};

}  // namespace vorn
