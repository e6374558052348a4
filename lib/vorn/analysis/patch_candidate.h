// A small feature of an image with the places where it occurs: what the text and dot searches find
// and the packing turns into patches.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_vector.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"

namespace vorn {

struct PixelPosition {
  uint32_t x;
  uint32_t y;

  static PixelPosition At(size_t x, size_t y) {
    return {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
  }
};

struct PatchCandidate {
  // A feature that occurs at `box`, with the samples sample(channel, x, y) of those pixels.
  template <typename Sampler>
  static ValueOrStatus<PatchCandidate> Create(const VornMemoryManager* memory, const Rect& box,
                                              const Sampler& sample) {
    PatchCandidate candidate = {box.xsize, box.ysize, ManagedVector<float>(memory),
                                ManagedVector<PixelPosition>(memory)};
    VORN_TRY(candidate.positions.PushBack(PixelPosition::At(box.x0, box.y0)));
    VORN_TRY(candidate.samples.Reserve(3 * candidate.Area()));
    for (size_t c = 0; c < 3; ++c) {
      for (size_t y = box.y0; y < box.y1(); ++y) {
        for (size_t x = box.x0; x < box.x1(); ++x) {
          candidate.samples.PushBackReserved(sample(c, x, y));
        }
      }
    }
    return candidate;
  }

  size_t Area() const { return xsize * ysize; }
  const float* Row(size_t c, size_t y) const { return samples.data() + (c * ysize + y) * xsize; }

  size_t xsize;
  size_t ysize;
  // What the feature adds to its background.
  ManagedVector<float> samples;
  // Top-left corners.
  ManagedVector<PixelPosition> positions;
};

using PatchCandidates = ManagedVector<PatchCandidate>;

}  // namespace vorn
