// The piece of the file that the application has lent to the decoder.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "vorn/base/span.h"
#include "vorn/base/status.h"

namespace vorn {

// The end position of whatever runs to the end of the file.
inline constexpr uint64_t kEndOfFile = UINT64_MAX;

// Between two calls the application may exchange the window for a shorter one, so nobody may count
// on finding bytes again that they saw but did not consume.
class InputWindow {
 public:
  Status Set(ByteSpan bytes) {
    VORN_REQUIRE(bytes_.data() == nullptr && !closed_);
    VORN_REQUIRE(bytes.data() != nullptr || bytes.empty());
    bytes_ = bytes;
    return Status::Ok();
  }

  // Returns the number of bytes not consumed.
  size_t Release() { return std::exchange(bytes_, {}).size(); }

  void Close() { closed_ = true; }
  bool closed() const { return closed_; }

  // Of the first byte not consumed, from the start of the file.
  uint64_t position() const { return position_; }

  ByteSpan bytes() const { return bytes_; }
  ByteSpan BytesBefore(uint64_t end) const {
    VORN_ASSERT(position_ <= end);
    return bytes_.first(static_cast<size_t>(std::min<uint64_t>(bytes_.size(), end - position_)));
  }

  void Consume(size_t count) {
    bytes_ = bytes_.subspan(count);
    position_ += count;
  }

  // Consumes what it has of the bytes before `end`, and needs input unless that is all of them.
  Status SkipTo(uint64_t end) {
    if (position_ < end) Consume(BytesBefore(end).size());
    return position_ < end ? Status::NeedsInput() : Status::Ok();
  }

 private:
  ByteSpan bytes_;
  uint64_t position_ = 0;
  bool closed_ = false;
};

}  // namespace vorn
