#include "vorn/frame/frame_toc.h"

#include <numeric>

#include "vorn/entropy/decode/permutation.h"

namespace vorn {
namespace {

constexpr size_t kMinBitsPerEntry = kU32SelectorBits + kTocSizeCoding.choices[0].extra_bits;

// Spares a caller that is fed in small pieces from parsing the table over and over.
Status RequireRoomForSizes(size_t num_entries, const BitReader& reader) {
  const bool fits = reader.BitsConsumed() + num_entries * kMinBitsPerEntry <= reader.InputBits();
  return fits ? Status::Ok() : Status::NeedsInput();
}

Status ReadEntries(const VornMemoryManager* memory, BitReader& reader, std::vector<TocEntry>& toc) {
  std::vector<uint32_t> position_of_id(toc.size());
  const bool is_permuted = reader.ReadBool();
  if (is_permuted) {
    VORN_TRY(
        ReadEntropyCodedPermutation(memory, reader, /*skip=*/0, toc.size(), position_of_id.data()));
  } else {
    std::iota(position_of_id.begin(), position_of_id.end(), 0u);
  }
  for (uint32_t id = 0; id < toc.size(); ++id) toc[position_of_id[id]].id = id;

  VORN_TRY(reader.JumpToByteBoundary());
  VORN_TRY(RequireRoomForSizes(toc.size(), reader));
  for (TocEntry& entry : toc) entry.size = ReadU32Field(kTocSizeCoding, reader);
  return reader.JumpToByteBoundary();
}

}  // namespace

ValueOrStatus<std::vector<TocEntry>> ReadFrameToc(const VornMemoryManager* memory,
                                                  uint64_t num_entries, BitReader& reader) {
  VORN_REQUIRE(num_entries >= 1 && num_entries <= kMaxTocEntries);
  VORN_TRY(RequireRoomForSizes(static_cast<size_t>(num_entries), reader));
  std::vector<TocEntry> toc(static_cast<size_t>(num_entries));
  const Status status = ReadEntries(memory, reader, toc);
  // The zeros that stand in for missing input can make a valid permutation look malformed.
  VORN_TRY(reader.RequireInBounds());
  VORN_TRY(status);
  return toc;
}

}  // namespace vorn
