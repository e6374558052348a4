// A view of consecutive elements that someone else owns.

#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "vorn/base/compiler.h"

namespace vorn {

// Holds only a pointer and a length, so copying it is cheap, the owner must outlive it, and a
// const Span<T> still gives write access when T is not const. The container constructor takes part
// only where array pointers convert, which lets a Span<uint8_t> become a Span<const uint8_t> but
// keeps an array of a derived class from passing as one of its base.
template <typename T>
class Span {
 public:
  using value_type = std::remove_cv_t<T>;
  using iterator = T*;
  using const_iterator = T*;

  constexpr Span() = default;
  constexpr Span(T* data, size_t size) : data_(data), size_(size) {}

  // From an array, another span, or any container with data() and size().
  template <
      typename Container,
      typename Element = std::remove_pointer_t<decltype(std::data(std::declval<Container&>()))>,
      typename = std::enable_if_t<std::is_convertible_v<Element (*)[], T (*)[]>>>
  constexpr Span(Container&& container) : Span(std::data(container), std::size(container)) {}

  constexpr T* data() const { return data_; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr T* begin() const { return data_; }
  constexpr T* end() const { return data_ + size_; }
  constexpr T& front() const { return (*this)[0]; }
  constexpr T& back() const { return (*this)[size_ - 1]; }

  constexpr T& operator[](size_t i) const {
    VORN_ASSERT(i < size_);
    return data_[i];
  }

  constexpr Span subspan(size_t offset, size_t count) const {
    // Compared by subtraction because offset + count could wrap: with offset 4 and count SIZE_MAX
    // the sum would be 3 and pass.
    VORN_ASSERT(offset <= size_ && count <= size_ - offset);
    return Span(data_ + offset, count);
  }
  constexpr Span subspan(size_t offset) const { return subspan(offset, size_ - offset); }
  constexpr Span first(size_t count) const { return subspan(0, count); }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

using ByteSpan = Span<const uint8_t>;

}  // namespace vorn
