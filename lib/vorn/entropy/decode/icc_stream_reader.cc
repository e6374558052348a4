/*
 * Decodes the compressed profile bytes over several attempts and keeps what each one finished.
 * Begin reads the preamble until that succeeds once, and from then on skips `bits_to_skip_` bits;
 * Continue decodes block by block and hands the whole to ReverseIccPrediction. A block counts only
 * if the input held all of it, and then the bytes, the symbol reader and `bits_to_skip_` advance
 * together.
 */
#include "vorn/entropy/decode/icc_stream_reader.h"

#include <algorithm>

#include "vorn/entropy/decode/icc_commands.h"
#include "vorn/entropy/icc_stream_format.h"
#include "vorn/headers/field_coders.h"

namespace vorn {

Status IccStreamReader::Begin(BitReader& reader) {
  VORN_TRY(reader.RequireInBounds());
  start_bit_ = reader.BitsConsumed();
  // Still 0 after a failed preamble, which is then read again from its start.
  if (bits_to_skip_ != 0) {
    reader.SkipBits(bits_to_skip_);
    return reader.RequireInBounds();
  }

  // The zeros after the end of the input can look like any error, so its end comes first.
  const Status preamble = ReadPreamble(reader);
  VORN_TRY(reader.RequireInBounds());
  VORN_TRY(preamble);
  bits_to_skip_ = reader.BitsConsumed() - start_bit_;
  return Status::Ok();
}

Status IccStreamReader::Continue(BitReader& reader, PaddedBytes* profile) {
  while (decoded_.size() < encoded_size_) {
    if (decoded_.size() % kIccRatioCheckInterval == 0) {
      VORN_REQUIRE(decoded_.size() <= bits_to_skip_ * kMaxIccCompressionRatio / 8);
    }
    VORN_TRY(DecodeBlock(reader));
  }
  VORN_TRY(symbols_.CheckFinalState());
  VORN_TRY_ASSIGN(*profile, ReverseIccPrediction(memory_, decoded_));
  return Status::Ok();
}

Status IccStreamReader::ReadPreamble(BitReader& reader) {
  const uint64_t encoded_size = ReadU64Field(reader);
  VORN_REQUIRE(encoded_size <= kMaxIccSize);
  encoded_size_ = static_cast<size_t>(encoded_size);
  VORN_TRY(ReadEntropyCode(memory_, reader, kNumIccContexts, &code_, &context_map_));
  VORN_TRY_ASSIGN(symbols_, MakeSymbolReader(code_, reader, 0, encoded_size));

  // An attempt that failed may have left bytes here.
  decoded_.Clear();
  VORN_TRY(DecodeUpTo(std::min(encoded_size_, kIccPreambleSize), reader));
  // A stream this short is already decoded in full.
  if (encoded_size_ <= kIccPreambleSize) return Status::Ok();
  return IccCheckPreamble(decoded_, encoded_size_);
}

Status IccStreamReader::DecodeUpTo(size_t end, BitReader& reader) {
  const size_t start = decoded_.size();
  VORN_TRY(decoded_.Resize(end));
  for (size_t i = start; i < end; ++i) {
    const uint8_t histogram = context_map_[IccByteContext(decoded_.data(), i)];
    decoded_[i] = static_cast<uint8_t>(symbols_.ReadValue(histogram, reader));
  }
  return Status::Ok();
}

Status IccStreamReader::DecodeBlock(BitReader& reader) {
  constexpr size_t kBlockSize = SymbolReaderCheckpoint::kMaxValues;
  const size_t start = decoded_.size();
  SymbolReaderCheckpoint checkpoint;
  symbols_.SaveState(&checkpoint);

  // From 22 bytes this goes to 512, and from 512 to 1024: without the + 1, a full block would be
  // its own end.
  VORN_TRY(DecodeUpTo(std::min(RoundUpTo(start + 1, kBlockSize), encoded_size_), reader));
  if (!reader.CheckInBounds()) {
    // `bits_to_skip_` still points to the start of the block, which matches the restored state.
    symbols_.RestoreState(checkpoint);
    decoded_.Truncate(start);
    return Status::NeedsInput();
  }
  bits_to_skip_ = reader.BitsConsumed() - start_bit_;
  return Status::Ok();
}

}  // namespace vorn
