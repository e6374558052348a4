// Lays features out side by side in one small image.

#pragma once

#include <vorn/memory_manager.h>

#include "vorn/analysis/patch_candidate.h"
#include "vorn/base/managed_vector.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"

namespace vorn {

struct PatchAtlas {
  // Zero between the features.
  FloatImage image;
  // Where each candidate lies in it.
  ManagedVector<PixelPosition> origins;
};

// Sorts the candidates, of which there is at least one, largest first.
ValueOrStatus<PatchAtlas> PackPatches(const VornMemoryManager* memory, PatchCandidates* candidates);

}  // namespace vorn
