// The compressed form of ICC profiles in ISO/IEC 18181-1, as far as reader and writer share it.
//
// A profile first becomes a stream of bytes that is easier to compress: its size, the size of the
// commands, the commands, and the data that they consume. The data opens with the header's
// differences from a prediction; the commands describe the tag table and then the tags' contents.
// That stream is entropy-coded byte by byte.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/span.h"
#include "vorn/headers/icc_profile.h"

namespace vorn {

// Guards against decompression bombs. Neither a profile nor its stream may exceed the first, nor
// the stream its profile by more than the second.
inline constexpr uint64_t kMaxIccSize = 1 << 28;
inline constexpr uint64_t kMaxIccStreamOverhead = 1 << 16;

// At each multiple of the interval, the stream may be only so many times the size of its code.
inline constexpr uint64_t kIccRatioCheckInterval = 1 << 16;
inline constexpr uint64_t kMaxIccCompressionRatio = 256;

inline constexpr size_t kNumIccContexts = 41;

// The context of the byte that follows the `position` bytes at `stream`.
uint32_t IccByteContext(const uint8_t* stream, size_t position);

// A four-character code, read big-endian.
using IccName = uint32_t;
constexpr IccName MakeIccName(const char (&text)[5]) {
  IccName name = 0;
  for (size_t i = 0; i < 4; ++i) name = name << 8 | static_cast<uint8_t>(text[i]);
  return name;
}

inline constexpr size_t kIccTagEntrySize = 12;
// A tag's content opens with its type name and four zero bytes.
inline constexpr size_t kIccTypeHeaderSize = 8;
inline constexpr size_t kIccXyzTagSize = 20;

// A command of the tag table is one of these codes, with flags.
enum IccTagCommand : uint8_t {
  kIccEndOfTags = 0,
  kIccTagNamedInData = 1,
  kIccTagsRgbTrc = 2,  // Three entries with one start and size.
  kIccTagsRgbXyz = 3,  // Three entries of one size, each starting where the last one ends.
  kIccFirstListedTag = 4,
  kIccTagCodeMask = 63,
  kIccTagStartFollows = 64,
  kIccTagSizeFollows = 128,
};

inline constexpr std::array<IccName, 3> kIccRgbTrcTags = {MakeIccName("rTRC"), MakeIccName("gTRC"),
                                                          MakeIccName("bTRC")};
inline constexpr std::array<IccName, 3> kIccRgbXyzTags = {MakeIccName("rXYZ"), MakeIccName("gXYZ"),
                                                          MakeIccName("bXYZ")};
inline constexpr std::array<IccName, 17> kIccListedTags = {
    MakeIccName("cprt"), MakeIccName("wtpt"), MakeIccName("bkpt"), MakeIccName("rXYZ"),
    MakeIccName("gXYZ"), MakeIccName("bXYZ"), MakeIccName("kXYZ"), MakeIccName("rTRC"),
    MakeIccName("gTRC"), MakeIccName("bTRC"), MakeIccName("kTRC"), MakeIccName("chad"),
    MakeIccName("desc"), MakeIccName("chrm"), MakeIccName("dmnd"), MakeIccName("dmdd"),
    MakeIccName("lumi")};

// An entry of the tag table. Wide enough that sums of its 32-bit fields do not wrap.
struct IccTagEntry {
  IccName name = 0;
  uint64_t start = 0;
  uint64_t size = 0;
};

// What stands in for the entry before the first. It ends 4 bytes short of the table's end.
constexpr IccTagEntry IccEntryBeforeTable(uint64_t tag_count) {
  return {0, kIccHeaderSize + kIccTagEntrySize * tag_count, 0};
}

IccTagEntry PredictIccTagEntry(IccName name, const IccTagEntry& previous);

enum IccContentCommand : uint8_t {
  kIccInsert = 1,
  kIccShuffle2 = 2,
  kIccShuffle4 = 3,
  kIccPredict = 4,
  kIccXyzTag = 10,
  kIccFirstListedType = 16,
};

inline constexpr std::array<IccName, 8> kIccListedTypes = {
    MakeIccName("XYZ "), MakeIccName("desc"), MakeIccName("text"), MakeIccName("mluc"),
    MakeIccName("para"), MakeIccName("curv"), MakeIccName("sf32"), MakeIccName("gbd ")};

// Extrapolates a table of big-endian numbers. Its command has a byte with the width less one in
// bits 0-1 and the order in bits 2-3.
struct IccValuePredictor {
  static constexpr uint8_t kStrideFollows = 16;

  uint32_t width;   // 1, 2 or 4 bytes.
  uint32_t order;   // Constant, linear or quadratic.
  uint64_t stride;  // Bytes between related numbers; at least the width.

  // Whether enough of the profile precedes a table that starts at `position`.
  bool HasHistoryAt(size_t position) const { return position > 0 && (position - 1) / 4 >= stride; }
};

// Predicts byte `index` of the table at `table` from the bytes before it.
uint8_t IccPredictValueByte(const uint8_t* table, size_t index, const IccValuePredictor& predictor);

using IccHeader = std::array<uint8_t, kIccHeaderSize>;
IccHeader IccInitHeaderPrediction(uint32_t profile_size);

// Called before each byte of the header, with the bytes before it.
void IccRefineHeaderPrediction(ByteSpan known, IccHeader* header);

// Numbers of `width` bytes are shuffled into all their first bytes, then all their second bytes and
// so on. Calls visit(index, shuffled index) for each of the `size` bytes in turn.
template <typename Visitor>
void ForEachShuffledIccByte(size_t size, size_t width, const Visitor& visit) {
  const size_t height = (size + width - 1) / width;
  size_t index = 0;
  for (size_t first = 0; first < height; ++first) {
    for (size_t shuffled = first; shuffled < size; shuffled += height) visit(index++, shuffled);
  }
}

}  // namespace vorn
