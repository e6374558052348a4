/*
 * Collects frames into stretches that each start at an indexed frame, and serialises them as
 * variable-length integers after a tick length of two fixed 32-bit numbers.
 */
#include "vorn/encoder/frame_index.h"

namespace vorn {
namespace {

void AppendVarint(uint64_t value, std::vector<uint8_t>* bytes) {
  // Seven bits at a time, lowest first, with the top bit set on all but the last byte: 300 becomes
  // 0xAC 0x02.
  for (; value >= 0x80; value >>= 7) bytes->push_back(static_cast<uint8_t>(value | 0x80));
  bytes->push_back(static_cast<uint8_t>(value));
}

void AppendBigEndian(uint32_t value, std::vector<uint8_t>* bytes) {
  for (int shift : {24, 16, 8, 0}) bytes->push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

void FrameIndex::AddFrame(uint64_t offset, uint32_t duration, bool indexed) {
  // The first frame opens a stretch even when it is not indexed, so the list is not empty below.
  if (indexed || stretches_.empty()) stretches_.push_back({offset});
  stretches_.back().ticks += duration;
  ++stretches_.back().frames;
  wanted_ |= indexed;
}

std::vector<uint8_t> FrameIndex::Serialize(const ImageMetadata& metadata) const {
  std::vector<uint8_t> bytes;
  AppendVarint(stretches_.size(), &bytes);
  // The length of a tick, in seconds.
  AppendBigEndian(metadata.have_animation ? metadata.animation.tps_denominator : 1, &bytes);
  // Without animation a tick is 1/1000 of a second.
  AppendBigEndian(metadata.have_animation ? metadata.animation.tps_numerator : 1000, &bytes);
  uint64_t previous_offset = 0;
  for (const Stretch& stretch : stretches_) {
    // Stored as the distance from the previous stretch, so offsets must not decrease. The first is
    // relative to 0.
    AppendVarint(stretch.offset - previous_offset, &bytes);
    AppendVarint(stretch.ticks, &bytes);
    AppendVarint(stretch.frames, &bytes);
    previous_offset = stretch.offset;
  }
  return bytes;
}

}  // namespace vorn
