// The content of the 'jxli' box, which lets a player seek to frames.

#pragma once

#include <cstdint>
#include <vector>

#include "vorn/headers/image_metadata.h"

namespace vorn {

class FrameIndex {
 public:
  // Called for every frame. `offset` is in the codestream; `duration` is in the animation's ticks.
  void AddFrame(uint64_t offset, uint32_t duration, bool indexed);

  bool IsWanted() const { return wanted_; }

  std::vector<uint8_t> Serialize(const ImageMetadata& metadata) const;

 private:
  // An indexed frame, or the first one, and those that follow it up to the next.
  struct Stretch {
    uint64_t offset = 0;
    uint64_t ticks = 0;
    uint64_t frames = 0;
  };

  std::vector<Stretch> stretches_;
  bool wanted_ = false;
};

}  // namespace vorn
