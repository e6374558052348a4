// MD5 (RFC 1321), from which an ICC profile takes its ID.

#pragma once

#include <array>
#include <cstdint>

#include "vorn/base/span.h"

namespace vorn {

std::array<uint8_t, 16> Md5(ByteSpan message);

}  // namespace vorn
