/*
 * Keeps one reading position across windows. Without a copy it lies pending_skip_ bytes past the
 * window's start; with one it is copy_position_, and the copy's last unconsumed_ bytes are also
 * the window's first.
 */
#include "vorn/decoder/codestream_input.h"

#include <algorithm>

namespace vorn {

void CodestreamInput::ApplyPendingSkip() {
  const auto count = static_cast<size_t>(std::min<uint64_t>(pending_skip_, WindowBytes().size()));
  window_.Consume(count);
  pending_skip_ -= count;
}

ValueOrStatus<ByteSpan> CodestreamInput::GetCodestreamBytes() {
  ApplyPendingSkip();
  const ByteSpan window = WindowBytes();
  if (copy_.empty()) return window;
  if (window.size() > unconsumed_) {
    // Only the bytes past those already copied are added, or they would appear twice.
    VORN_TRY(copy_.Append(window.subspan(unconsumed_)));
    unconsumed_ = window.size();
  }
  return ByteSpan(copy_).subspan(copy_position_);
}

void CodestreamInput::AdvanceInput(uint64_t count) {
  // With 10 bytes copied, 4 of them read and 3 still in the window, 3 are only in the copy.
  // Advancing by 5 then drops the copy and skips 2 bytes of the window.
  const size_t only_in_copy = copy_.size() - unconsumed_ - copy_position_;
  if (count < only_in_copy) {
    copy_position_ += static_cast<size_t>(count);
    return;
  }
  copy_.Clear();
  copy_position_ = 0;
  unconsumed_ = 0;
  pending_skip_ += count - only_in_copy;
  ApplyPendingSkip();
}

Status CodestreamInput::ReadStructure(FunctionRef<Status(BitReader&)> read) {
  VORN_TRY_ASSIGN(const ByteSpan bytes, GetCodestreamBytes());
  BitReader reader(bytes);
  reader.SkipBits(bits_ahead_);
  const Status status = read(reader);
  // The zeros beyond the end may have looked invalid.
  if (reader.HasOverrun()) return Status::NeedsInput();
  VORN_TRY(status);
  // At bit 13 the position moves one byte and 5 bits stay ahead.
  bits_ahead_ = reader.BitsConsumed() % 8;
  AdvanceInput(reader.BitsConsumed() / 8);
  return Status::Ok();
}

Status CodestreamInput::BufferCodestreamInput() {
  ApplyPendingSkip();
  const ByteSpan window = WindowBytes();
  const size_t already_copied = std::min(unconsumed_, window.size());
  VORN_TRY(copy_.Append(window.subspan(already_copied)));
  unconsumed_ -= already_copied;
  window_.Consume(window.size());
  return Status::Ok();
}

}  // namespace vorn
