/*
 * Moves the content of one box into the output, copied or through Brotli. Process finds next_ in
 * the current window and hands the unread bytes to Copy or Decompress, which advance next_ by what
 * they took, so a window that still holds bytes already read does no harm.
 */
#include "vorn/decoder/box_content_decoder.h"

#include <algorithm>

namespace vorn {

BoxContentDecoder::BoxContentDecoder(const VornMemoryManager* memory, const BoxHeader& box,
                                     bool decompress)
    : next_(box.content_begin),
      end_(box.content_end),
      is_compressed_(decompress && box.type == kBrotliBox),
      brotli_(memory) {
  if (is_compressed_) next_ += sizeof(box.decoded_type);
}

StreamResult BoxContentDecoder::Process(const InputWindow& window, Span<uint8_t>* output) {
  if (finished_) return StreamResult::kComplete;
  // Bytes consumed from the window before being read here are gone, and the content cannot be
  // continued.
  const bool was_passed = next_ < window.position();
  if (was_passed || next_ > end_) return StreamResult::kError;

  const ByteSpan bytes = window.BytesBefore(end_);
  // With next_ at 120, the window at 100 and 50 bytes before end_, 20 are skipped and 30 remain.
  const auto seen = std::min<uint64_t>(next_ - window.position(), bytes.size());
  const ByteSpan input = bytes.subspan(static_cast<size_t>(seen));
  if (!is_compressed_) return Copy(input, output);
  return Decompress(input, window.closed() || next_ + input.size() == end_, output);
}

StreamResult BoxContentDecoder::Copy(ByteSpan input, Span<uint8_t>* output) {
  const size_t count = std::min(input.size(), output->size());
  std::copy_n(input.begin(), count, output->begin());
  *output = output->subspan(count);
  next_ += count;
  if (count < input.size()) return StreamResult::kOutputFull;
  return next_ == end_ || end_ == kEndOfFile ? StreamResult::kComplete : StreamResult::kNeedsInput;
}

StreamResult BoxContentDecoder::Decompress(ByteSpan input, bool is_last_input,
                                           Span<uint8_t>* output) {
  const size_t offered = input.size();
  const StreamResult result = brotli_.Decompress(&input, output);
  next_ += offered - input.size();
  finished_ = result == StreamResult::kComplete;
  // A stream that wants more after the box's last byte is truncated.
  return result == StreamResult::kNeedsInput && is_last_input ? StreamResult::kError : result;
}

}  // namespace vorn
