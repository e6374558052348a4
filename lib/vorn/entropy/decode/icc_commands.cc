/*
 * Rebuilds an ICC profile from a decoded stream, which holds the profile's size, the length of the
 * commands, the commands and then the data. Run splits these and restores the header, the tag
 * table and the contents in that order, with one cursor over the commands and one over the data,
 * both of which only move forward. Everything is appended to one growing profile, because later
 * predictions build on what is already restored. A run succeeds only if the profile reaches
 * exactly its announced size and both cursors are at their ends.
 */
#include "vorn/entropy/decode/icc_commands.h"

#include <algorithm>
#include <cstdint>

#include "vorn/base/byte_order.h"
#include "vorn/entropy/icc_stream_format.h"

namespace vorn {
namespace {

// Hands out bytes from the front, and fails when there are too few.
class ByteSource {
 public:
  ByteSource() = default;
  explicit ByteSource(ByteSpan bytes) : bytes_(bytes) {}

  bool empty() const { return bytes_.empty(); }
  size_t size() const { return bytes_.size(); }

  // The count is compared at its full 64 bits, before the cast could shorten it. A failure leaves
  // the source as it was.
  ValueOrStatus<ByteSpan> Take(uint64_t count) {
    VORN_REQUIRE(count <= bytes_.size());
    const ByteSpan taken = bytes_.first(static_cast<size_t>(count));
    bytes_ = bytes_.subspan(taken.size());
    return taken;
  }

  ValueOrStatus<uint8_t> TakeByte() {
    VORN_TRY_ASSIGN(const ByteSpan byte, Take(1));
    return byte[0];
  }

  // Seven bits a byte, lowest first. No number in a valid stream needs more than 32.
  ValueOrStatus<uint64_t> TakeVarint() {
    // The bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300. A tenth byte lands at shift 63, so only its
    // lowest bit counts.
    uint64_t value = 0;
    for (uint32_t shift = 0; shift < 64; shift += 7) {
      VORN_TRY_ASSIGN(const uint8_t byte, TakeByte());
      value |= uint64_t{byte & 0x7Fu} << shift;
      if (byte < 0x80) return value;
    }
    // One that has not ended after ten bytes takes an eleventh.
    VORN_TRY(Take(1).status());
    return value;
  }

  // A length from this source, and that many bytes from `data`.
  ValueOrStatus<ByteSpan> TakeCountedBytesOf(ByteSource& data) {
    VORN_TRY_ASSIGN(const uint64_t count, TakeVarint());
    return data.Take(count);
  }

 private:
  ByteSpan bytes_;
};

class IccCommandInterpreter {
 public:
  explicit IccCommandInterpreter(const VornMemoryManager* memory) : profile_(memory) {}

  // Serves a single call, since the finished profile is moved out.
  ValueOrStatus<PaddedBytes> Run(ByteSpan stream) {
    data_ = ByteSource(stream);
    VORN_TRY_ASSIGN(profile_size_, data_.TakeVarint());
    // RestoreHeader relies on this when it casts the size to 32 bits.
    VORN_REQUIRE(profile_size_ <= UINT32_MAX);
    // Length and bytes both come from `data_` here, which is left at the first byte after the
    // commands.
    VORN_TRY_ASSIGN(const ByteSpan commands, data_.TakeCountedBytesOf(data_));
    commands_ = ByteSource(commands);

    VORN_TRY(RestoreHeader());
    if (profile_.size() < profile_size_) {
      VORN_TRY(RestoreTagTable());
      while (!commands_.empty()) VORN_TRY(RunContentCommand());
    }
    // If the header alone completes the profile, this also rejects whatever commands or data
    // follow it.
    VORN_REQUIRE(profile_.size() == profile_size_ && commands_.empty() && data_.empty());
    return std::move(profile_);
  }

 private:
  // The profile grows only as commands deliver, whatever size was announced.
  ValueOrStatus<uint8_t*> Extend(size_t count) {
    // The subtraction below cannot wrap: the profile grows only here and in RestoreHeader, and
    // neither takes it past `profile_size_`.
    const size_t start = profile_.size();
    VORN_REQUIRE(count <= profile_size_ - start);
    VORN_TRY(profile_.Resize(start + count));
    return profile_.data() + start;
  }

  Status AppendNumber(uint64_t number) {
    VORN_REQUIRE(number <= UINT32_MAX);
    VORN_TRY_ASSIGN(uint8_t* const out, Extend(4));
    StoreBigEndian(static_cast<uint32_t>(number), out);
    return Status::Ok();
  }

  Status AppendUnshuffled(ByteSpan bytes, size_t width) {
    VORN_TRY_ASSIGN(uint8_t* const out, Extend(bytes.size()));
    ForEachShuffledIccByte(bytes.size(), width,
                           [&](size_t i, size_t shuffled) { out[i] = bytes[shuffled]; });
    return Status::Ok();
  }

  Status RestoreHeader() {
    VORN_TRY_ASSIGN(const ByteSpan residuals,
                    data_.Take(std::min<uint64_t>(profile_size_, kIccHeaderSize)));
    IccHeader header = IccInitHeaderPrediction(static_cast<uint32_t>(profile_size_));
    // Residuals are added modulo 256, so a prediction of 250 and a residual of 10 give 4. Each
    // byte is appended before the next refinement, which is given the profile so far.
    for (size_t i = 0; i < residuals.size(); ++i) {
      IccRefineHeaderPrediction(profile_, &header);
      VORN_TRY(profile_.PushBack(static_cast<uint8_t>(header[i] + residuals[i])));
    }
    return Status::Ok();
  }

  Status RestoreTagTable() {
    VORN_TRY_ASSIGN(const uint64_t count_plus_one, commands_.TakeVarint());
    // 0 means no tag table, not even a count, while 1 means a table whose count is 0.
    if (count_plus_one == 0) return Status::Ok();
    VORN_TRY(AppendNumber(count_plus_one - 1));

    IccTagEntry previous = IccEntryBeforeTable(count_plus_one - 1);
    // The commands decide where the table ends: at the end code, or where they run out.
    while (!commands_.empty()) {
      VORN_TRY_ASSIGN(const uint8_t command, commands_.TakeByte());
      const uint32_t code = command & kIccTagCodeMask;
      if (code == kIccEndOfTags) break;

      VORN_TRY_ASSIGN(const IccName name, TakeTagName(code));
      IccTagEntry entry = PredictIccTagEntry(name, previous);
      // A field that is not sent keeps its predicted value. If both are sent, the start comes
      // first.
      if ((command & kIccTagStartFollows) != 0) {
        VORN_TRY_ASSIGN(entry.start, commands_.TakeVarint());
      }
      if ((command & kIccTagSizeFollows) != 0) {
        VORN_TRY_ASSIGN(entry.size, commands_.TakeVarint());
      }
      VORN_TRY(AppendTagEntries(code, entry));
      // After a command that gives three entries, this is the first of them, not the last.
      previous = entry;
    }
    return Status::Ok();
  }

  ValueOrStatus<IccName> TakeTagName(uint32_t code) {
    if (code == kIccTagNamedInData) {
      VORN_TRY_ASSIGN(const ByteSpan name, data_.Take(4));
      return LoadBigEndian<IccName>(name.data());
    }
    if (code == kIccTagsRgbTrc) return kIccRgbTrcTags[0];
    if (code == kIccTagsRgbXyz) return kIccRgbXyzTags[0];
    // The subtraction is unsigned, so a code below the first listed one wraps to a large index and
    // fails here too.
    VORN_REQUIRE(code - kIccFirstListedTag < kIccListedTags.size());
    return kIccListedTags[code - kIccFirstListedTag];
  }

  Status AppendTagEntry(const IccTagEntry& entry) {
    VORN_TRY(AppendNumber(entry.name));
    VORN_TRY(AppendNumber(entry.start));
    return AppendNumber(entry.size);
  }

  Status AppendTagEntries(uint32_t code, const IccTagEntry& first) {
    VORN_TRY(AppendTagEntry(first));
    // Other codes add nothing more. With a start of 400 and a size of 20, the XYZ entries start at
    // 400, 420 and 440, while the TRC entries all share one start and size. `first` has passed
    // AppendNumber, so its fields fit in 32 bits and the sums cannot wrap.
    for (size_t c = 1; c < 3; ++c) {
      if (code == kIccTagsRgbTrc) {
        VORN_TRY(AppendTagEntry({kIccRgbTrcTags[c], first.start, first.size}));
      } else if (code == kIccTagsRgbXyz) {
        VORN_TRY(AppendTagEntry({kIccRgbXyzTags[c], first.start + c * first.size, first.size}));
      }
    }
    return Status::Ok();
  }

  Status RunContentCommand() {
    VORN_TRY_ASSIGN(const uint32_t command, commands_.TakeByte());
    switch (command) {
      case kIccInsert:
        return RunCopy(1);
      case kIccShuffle2:
        return RunCopy(2);
      case kIccShuffle4:
        return RunCopy(4);
      case kIccPredict:
        return RunPrediction();
      case kIccXyzTag: {
        VORN_TRY(AppendTypeHeader(MakeIccName("XYZ ")));
        // The type header was written without using any data, so only the rest of the tag is
        // taken.
        VORN_TRY_ASSIGN(const ByteSpan numbers, data_.Take(kIccXyzTagSize - kIccTypeHeaderSize));
        return AppendUnshuffled(numbers, 1);
      }
      default:
        VORN_REQUIRE(command - kIccFirstListedType < kIccListedTypes.size());
        return AppendTypeHeader(kIccListedTypes[command - kIccFirstListedType]);
    }
  }

  Status AppendTypeHeader(IccName type) {
    VORN_TRY(AppendNumber(type));
    return AppendNumber(0);
  }

  Status RunCopy(size_t width) {
    VORN_TRY_ASSIGN(const ByteSpan bytes, commands_.TakeCountedBytesOf(data_));
    return AppendUnshuffled(bytes, width);
  }

  Status RunPrediction() {
    VORN_TRY_ASSIGN(const uint32_t flags, commands_.TakeByte());
    // Flags whose low four bits are 0101 give a width of 2 and an order of 1. The stride equals
    // the width unless one is sent.
    const uint32_t width = (flags & 3) + 1;
    IccValuePredictor predictor{width, (flags >> 2) & 3, width};
    if ((flags & IccValuePredictor::kStrideFollows) != 0) {
      VORN_TRY_ASSIGN(predictor.stride, commands_.TakeVarint());
    }
    const size_t start = profile_.size();
    VORN_REQUIRE(width != 3 && predictor.order != 3);
    // Must hold before the loop below, whose first predictions reach back to bytes before `start`.
    VORN_REQUIRE(predictor.stride >= width && predictor.HasHistoryAt(start));

    // The residuals go into the profile first and become values in place, front to back, so that
    // earlier bytes are final when a prediction reads them. The pointer is taken after the copy,
    // because growing may move the buffer.
    VORN_TRY(RunCopy(width));
    uint8_t* const table = profile_.data() + start;
    for (size_t i = 0; i < profile_.size() - start; ++i) {
      table[i] = static_cast<uint8_t>(table[i] + IccPredictValueByte(table, i, predictor));
    }
    return Status::Ok();
  }

  // Both are views of the stream given to Run, whose bytes must stay in place until it returns.
  ByteSource commands_;
  ByteSource data_;
  uint64_t profile_size_ = 0;
  PaddedBytes profile_;
};

}  // namespace

Status IccCheckPreamble(ByteSpan preamble, size_t encoded_size) {
  ByteSource source(preamble);
  VORN_TRY_ASSIGN(const uint64_t profile_size, source.TakeVarint());
  VORN_TRY_ASSIGN(const uint64_t commands_size, source.TakeVarint());
  // The inner difference is what the two numbers took up: of 1000 bytes with 3 for the numbers,
  // the commands may fill 997. The preamble must be part of the stream, or the outer subtraction
  // could wrap.
  VORN_REQUIRE(commands_size <= encoded_size - (preamble.size() - source.size()));
  VORN_REQUIRE(profile_size <= kMaxIccSize);
  // Comes after the limit on `profile_size`, which keeps this sum small.
  VORN_REQUIRE(encoded_size <= profile_size + kMaxIccStreamOverhead);
  return Status::Ok();
}

ValueOrStatus<PaddedBytes> ReverseIccPrediction(const VornMemoryManager* memory, ByteSpan stream) {
  return IccCommandInterpreter(memory).Run(stream);
}

}  // namespace vorn
