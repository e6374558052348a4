// Finds the colour description that an ICC profile amounts to.

#pragma once

#include <cstdint>

#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/headers/color_encoding.h"

namespace vorn {

// Takes the profile's word if it has a usable 'cicp' tag, and measures it otherwise. A profile that
// no description matches still succeeds, with an unknown transfer function. Only the fields and
// `cmyk` of the result mean anything.
ValueOrStatus<ColorEncoding> DescribeProfile(ByteSpan icc);

}  // namespace vorn
