/*
 * Passes a stream of bytes to a processor's callbacks or a caller's buffer, or holds it until
 * TakeBytes collects it. Writers open a window with GetBuffer and close it with ReleaseBuffer, one
 * at a time, which moves `position_` on. Bytes that cannot go out yet wait in `chunks_`, keyed by
 * their start. They leave in order once `finalized_position_` has passed them, and
 * `output_position_` tells how far delivery has come. Seek may go back to fill in earlier bytes,
 * but not behind the finalized position.
 */
#include "vorn/encoder/state/output_sink.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vorn {

// Starts over with an empty sink, so bytes still waiting are dropped.
void OutputSink::SetProcessor(const VornEncoderOutputProcessor& processor) {
  *this = OutputSink(memory_);
  processor_ = processor;
}

// The sink keeps both pointers and advances what they point to on later calls, so they must stay
// valid until replaced. Waiting bytes fill the new buffer at once.
Status OutputSink::SetAvailOut(uint8_t** next_out, size_t* avail_out) {
  VORN_REQUIRE(!has_processor() && window_ == WindowKind::kNone);
  next_out_ = next_out;
  avail_out_ = avail_out;
  return FlushPending();
}

// A window may be smaller than asked for, hence the loop.
Status OutputSink::Write(ByteSpan bytes) {
  while (!bytes.empty()) {
    VORN_TRY_ASSIGN(const OutputWindow window, GetBuffer(1, bytes.size()));
    const size_t count = std::min(window.size(), bytes.size());
    std::memcpy(window.data(), bytes.data(), count);
    VORN_TRY(ReleaseBuffer(count));
    bytes = bytes.subspan(count);
  }
  return Status::Ok();
}

// Tries the caller's buffer, then the processor's, then memory of its own. The window has at least
// `min` bytes, but may be smaller or larger than `wanted`.
ValueOrStatus<OutputWindow> OutputSink::GetBuffer(size_t min, size_t wanted) {
  VORN_REQUIRE(min > 0 && window_ == WindowKind::kNone && !stopped_);
  // Limits the window after a seek back, so that it cannot run into bytes already written further
  // on.
  const size_t room = RoomBeforeNextChunk();
  VORN_REQUIRE(room >= min);
  wanted = std::clamp(wanted, min, room);

  // Bytes written but not yet delivered; their place in the caller's buffer must stay free. With
  // 30 such bytes and 50 available, the window begins 30 bytes in and has at most 20.
  const uint64_t ahead = position_ - output_position_;
  if (has_caller_buffer() && *avail_out_ > ahead && *avail_out_ - ahead > min) {
    const size_t offset = static_cast<size_t>(ahead);
    return OpenWindow(WindowKind::kCallerBuffer, *next_out_ + offset,
                      std::min(*avail_out_ - offset, room));
  }
  // A processor takes bytes in sequence, so it can be written to directly only if nothing before
  // them is waiting.
  if (has_processor() && ahead == 0) {
    VORN_TRY_ASSIGN(const OutputWindow buffer, AcquireFromProcessor(wanted));
    if (buffer.size() >= min) {
      return OpenWindow(WindowKind::kProcessorBuffer, buffer.data(), std::min(buffer.size(), room));
    }
    // An acquired buffer has to be returned even when it is too small to use.
    processor_->return_buffer(processor_->opaque, 0);
  }
  VORN_TRY_ASSIGN(window_storage_, CreatePaddedBytes(memory_, wanted));
  return OpenWindow(WindowKind::kInternal, window_storage_.data(), wanted);
}

Status OutputSink::ReleaseBuffer(size_t count) {
  VORN_REQUIRE(window_ != WindowKind::kNone && count <= window_size_);
  const WindowKind kind = std::exchange(window_, WindowKind::kNone);
  // Only internal windows have storage. For a caller's buffer the chunk records a count without
  // data, as the bytes are already in place.
  OutputChunk chunk{count, std::move(window_storage_)};
  const uint64_t start = position_;
  position_ += count;

  if (kind == WindowKind::kProcessorBuffer) {
    processor_->return_buffer(processor_->opaque, count);
    output_position_ = position_;
    if (CanSeek() || count == 0) return Status::Ok();
    // A processor that cannot seek has these bytes for good.
    finalized_position_ = position_;
    processor_->mark_final_position(processor_->opaque, position_);
    return Status::Ok();
  }
  // A processor that can seek needs no waiting chunks, since later corrections can be made by
  // seeking.
  if (CanSeek()) return WriteDirect({chunk.data.data(), count});
  // An empty chunk would break FlushPending, which requires each chunk to reach beyond the output
  // position.
  if (count > 0) chunks_.emplace(start, std::move(chunk));
  return Status::Ok();
}

// Without a seeking processor only the write position moves; delivery goes on from where it was.
Status OutputSink::Seek(uint64_t position) {
  VORN_REQUIRE(window_ == WindowKind::kNone && !stopped_ && position >= finalized_position_);
  if (CanSeek()) {
    processor_->seek(processor_->opaque, position);
    output_position_ = position;
  }
  position_ = position;
  return Status::Ok();
}

Status OutputSink::SetFinalizedPosition() {
  VORN_REQUIRE(window_ == WindowKind::kNone && !stopped_);
  if (CanSeek()) processor_->mark_final_position(processor_->opaque, position_);
  finalized_position_ = position_;
  return FlushPending();
}

// Collects the bytes by acting as its own caller: a buffer of the full size is set as output and
// everything is declared final.
ValueOrStatus<PaddedBytes> OutputSink::TakeBytes() {
  VORN_REQUIRE(!has_caller_buffer());
  VORN_TRY_ASSIGN(PaddedBytes bytes, CreatePaddedBytes(memory_, position_));
  uint8_t* next_out = bytes.data();
  size_t avail_out = bytes.size();
  finalized_position_ = position_;
  // The result is checked only after the sink is reset, because until then the sink points to the
  // two local variables.
  const Status delivery = SetAvailOut(&next_out, &avail_out);
  *this = OutputSink(memory_);
  VORN_TRY(delivery);
  return bytes;
}

OutputWindow OutputSink::OpenWindow(WindowKind kind, uint8_t* data, size_t size) {
  window_ = kind;
  window_size_ = size;
  return {data, size};
}

size_t OutputSink::RoomBeforeNextChunk() const {
  // A chunk at 100 leaves 8 bytes from position 92. One that begins exactly here leaves none, and
  // GetBuffer then fails.
  const auto next = chunks_.lower_bound(position_);
  if (next == chunks_.end()) return SIZE_MAX;
  return static_cast<size_t>(std::min<uint64_t>(next->first - position_, SIZE_MAX));
}

ValueOrStatus<OutputWindow> OutputSink::AcquireFromProcessor(size_t wanted) {
  size_t size = wanted;
  void* const data = processor_->acquire_buffer(processor_->opaque, &size);
  // No buffer means that the processor wants to stop. The flag stays set, so later calls of
  // GetBuffer, Seek and SetFinalizedPosition fail too.
  stopped_ = data == nullptr || size == 0;
  VORN_REQUIRE(!stopped_);
  return OutputWindow(static_cast<uint8_t*>(data), size);
}

// Repeats until all is handed over, as the processor may offer less than was asked for.
Status OutputSink::WriteDirect(ByteSpan bytes) {
  while (!bytes.empty()) {
    VORN_TRY_ASSIGN(const OutputWindow buffer, AcquireFromProcessor(bytes.size()));
    const size_t count = std::min(buffer.size(), bytes.size());
    std::memcpy(buffer.data(), bytes.data(), count);
    processor_->return_buffer(processor_->opaque, count);
    output_position_ += count;
    bytes = bytes.subspan(count);
  }
  return Status::Ok();
}

// In buffer mode, only as many bytes as there is room for.
Status OutputSink::Deliver(const OutputChunk& chunk, size_t offset, size_t count) {
  if (has_processor()) {
    VORN_TRY(WriteDirect({chunk.data.data() + offset, count}));
    processor_->mark_final_position(processor_->opaque, output_position_);
    return Status::Ok();
  }
  count = std::min(count, *avail_out_);
  // A chunk without data was written straight into the caller's buffer, so only the pointers need
  // to move.
  if (!chunk.data.empty()) std::memcpy(*next_out_, chunk.data.data() + offset, count);
  *next_out_ += count;
  *avail_out_ -= count;
  output_position_ += count;
  return Status::Ok();
}

// Stops at the finalized position or when the caller's buffer is full; the rest waits for the next
// SetAvailOut.
Status OutputSink::FlushPending() {
  while (HasPendingOutput() && (has_processor() || (has_caller_buffer() && *avail_out_ > 0))) {
    // A gap that was sought over and never filled is a writer's mistake.
    VORN_REQUIRE(!chunks_.empty());
    const auto& [start, chunk] = *chunks_.begin();
    const uint64_t end = start + chunk.count;
    VORN_REQUIRE(start <= output_position_ && output_position_ < end);
    // A chunk can reach beyond the finalized position. For one from 100 to 180, with output at 120
    // and 150 finalized, 30 bytes go out from offset 20 and the chunk stays.
    const uint64_t count = std::min(end, finalized_position_) - output_position_;
    VORN_TRY(
        Deliver(chunk, static_cast<size_t>(output_position_ - start), static_cast<size_t>(count)));
    if (output_position_ == end) chunks_.erase(chunks_.begin());
  }
  return Status::Ok();
}

}  // namespace vorn
