// Reads the one Exif field that the image's headers repeat.

#pragma once

#include <cstdint>
#include <optional>

#include "vorn/base/span.h"

namespace vorn {

// 1 to 8, if the first directory of the TIFF data has a well-formed orientation.
std::optional<uint32_t> ReadExifOrientation(ByteSpan tiff);

}  // namespace vorn
