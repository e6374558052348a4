// Where every encoded byte goes: the application's buffer, its output processor, or memory.
//
// Writers may seek ahead and fill the gap later, as for a box header or a table of contents. Bytes
// go straight to their destination when it can take them, and otherwise wait here until everything
// before them is final.

#pragma once

#include <vorn/encode.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "vorn/base/padded_bytes.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"

namespace vorn {

using OutputWindow = Span<uint8_t>;

class OutputSink {
 public:
  // Without a buffer or a processor, the sink keeps all that it is given.
  explicit OutputSink(const VornMemoryManager* memory) : memory_(memory) {}

  // Starts over at position 0. All callbacks but `seek` are set.
  void SetProcessor(const VornEncoderOutputProcessor& processor);
  bool has_processor() const { return processor_.has_value(); }

  // From now on bytes go to *next_out, and both values move past them. Delivers what is waiting.
  // Fails with a processor.
  Status SetAvailOut(uint8_t** next_out, size_t* avail_out);
  bool has_caller_buffer() const { return avail_out_ != nullptr; }

  uint64_t position() const { return position_; }

  // Whether there are final bytes that the application has not received yet.
  bool HasPendingOutput() const { return output_position_ < finalized_position_; }

  Status Write(ByteSpan bytes);

  // Opens a window of at least `min` bytes at the position, and of `wanted` if it can. Until
  // ReleaseBuffer commits the first `count` of them, every other operation fails.
  ValueOrStatus<OutputWindow> GetBuffer(size_t min, size_t wanted);
  Status ReleaseBuffer(size_t count);

  // Fails below the finalized position.
  Status Seek(uint64_t position);

  // Promises that everything before the position is written for good, and delivers it.
  Status SetFinalizedPosition();

  // For a sink without buffer or processor: finalizes it and gives up all of its bytes.
  ValueOrStatus<PaddedBytes> TakeBytes();

 private:
  // Bytes that are committed but not delivered. Without `data` they already lie in the
  // application's buffer, beyond what it has been told about.
  struct OutputChunk {
    size_t count = 0;
    PaddedBytes data;
  };
  enum class WindowKind { kNone, kCallerBuffer, kProcessorBuffer, kInternal };

  bool CanSeek() const { return has_processor() && processor_->seek != nullptr; }
  OutputWindow OpenWindow(WindowKind kind, uint8_t* data, size_t size);
  size_t RoomBeforeNextChunk() const;
  ValueOrStatus<OutputWindow> AcquireFromProcessor(size_t wanted);
  Status WriteDirect(ByteSpan bytes);
  Status Deliver(const OutputChunk& chunk, size_t offset, size_t count);
  Status FlushPending();

  const VornMemoryManager* memory_;
  std::optional<VornEncoderOutputProcessor> processor_;
  uint8_t** next_out_ = nullptr;
  size_t* avail_out_ = nullptr;

  uint64_t position_ = 0;
  uint64_t finalized_position_ = 0;
  // Where the next delivered byte lands. With `seek` it is always the position.
  uint64_t output_position_ = 0;
  // The processor once gave no room. That is final.
  bool stopped_ = false;

  WindowKind window_ = WindowKind::kNone;
  size_t window_size_ = 0;
  PaddedBytes window_storage_;
  // By position. They do not overlap.
  std::map<uint64_t, OutputChunk> chunks_;
};

}  // namespace vorn
