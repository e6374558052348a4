// The codestream as one run of bytes, however it is cut into boxes and into input windows.
//
// A structure that lies whole in the window is read from there. Only when one straddles a cut are
// its bytes gathered in a copy, which is dropped again as soon as reading has caught up with the
// window.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/function_ref.h"
#include "vorn/base/managed_vector.h"
#include "vorn/decoder/input_window.h"

namespace vorn {

class CodestreamInput {
 public:
  CodestreamInput(const VornMemoryManager* memory, InputWindow& window)
      : window_(window), copy_(memory) {}

  // The window holds codestream bytes from its position up to this one.
  void BeginPart(uint64_t end) { part_end_ = end; }

  // All bytes at hand from the reading position on. They are valid until the next call.
  ValueOrStatus<ByteSpan> GetCodestreamBytes();

  // Moves the reading position, if need be beyond the bytes at hand.
  void AdvanceInput(uint64_t count);

  // Runs `read` from the reading position, which need not be at a byte boundary, and moves that
  // behind what was read. Needs input, and moves nothing, if the bytes at hand were too few.
  Status ReadStructure(FunctionRef<Status(BitReader&)> read);

  // Takes the part's bytes out of the window before more input is asked for.
  Status BufferCodestreamInput();

 private:
  ByteSpan WindowBytes() const { return window_.BytesBefore(part_end_); }
  void ApplyPendingSkip();

  InputWindow& window_;
  uint64_t part_end_ = 0;

  ManagedVector<uint8_t> copy_;
  size_t copy_position_ = 0;
  // This many bytes at the end of the copy are still at the start of the window too.
  size_t unconsumed_ = 0;

  // Without a copy: how far the reading position is ahead of the window.
  uint64_t pending_skip_ = 0;
  // How much of the byte at the reading position has been read.
  size_t bits_ahead_ = 0;
};

}  // namespace vorn
