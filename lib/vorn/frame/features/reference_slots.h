// The frames that are kept for later frames to blend onto and to take patches from.

#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "vorn/headers/frame_header.h"
#include "vorn/headers/image_with_metadata.h"

namespace vorn {

struct ReferenceSlot {
  bool IsEmpty() const { return image == nullptr || image->IsEmpty(); }

  // Null until a frame is saved here.
  std::unique_ptr<ImageWithMetadata> image;
  // Patches need a frame saved before the colour transform, blending one saved after it.
  bool saved_before_color_transform = false;
};

using ReferenceSlots = std::array<ReferenceSlot, kNumReferenceSlots>;

}  // namespace vorn
