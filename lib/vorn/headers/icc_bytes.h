// The bytes of an ICC profile. They never change and are shared between copies, so that a colour
// encoding can be copied freely, and without failing, however large a profile a file brings.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "vorn/base/memory.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"

namespace vorn {

class IccBytes {
 public:
  IccBytes() = default;

  // Takes over any container of bytes: PaddedBytes, ManagedVector, std::vector. A container's
  // memory manager must outlive every copy of the result.
  template <typename Container>
  static IccBytes Take(Container bytes) {
    const auto owner = std::make_shared<const Container>(std::move(bytes));
    return IccBytes(std::shared_ptr<const uint8_t>(owner, owner->data()), owner->size());
  }

  static ValueOrStatus<IccBytes> Copy(const VornMemoryManager* memory_manager, ByteSpan bytes);

  // Owns nothing: `bytes` must outlive every copy of the result.
  static IccBytes Borrow(ByteSpan bytes) {
    return IccBytes(std::shared_ptr<const uint8_t>(std::shared_ptr<void>(), bytes.data()),
                    bytes.size());
  }

  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return data_ ? size_ : 0; }
  bool empty() const { return size() == 0; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size(); }
  ByteSpan span() const { return {data(), size()}; }

  friend bool operator==(const IccBytes& a, const IccBytes& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  IccBytes(std::shared_ptr<const uint8_t> data, size_t size)
      : data_(std::move(data)), size_(size) {}

  std::shared_ptr<const uint8_t> data_;
  size_t size_ = 0;
};

}  // namespace vorn
