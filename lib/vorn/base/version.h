// What VornDecoderVersion and VornEncoderVersion report.

#pragma once

#include <cstdint>

namespace vorn {

// major * 1000000 + minor * 1000 + patch, of the version in the top CMakeLists.txt.
inline constexpr uint32_t kVersion = 11001;

}  // namespace vorn
