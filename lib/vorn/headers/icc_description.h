// The name under which a generated ICC profile shows in other programs.

#pragma once

#include <vorn/color_encoding.h>

#include <string>

namespace vorn {

// A common name such as "sRGB" where there is one, else tokens such as "RGB_D65_202_Per_PeQ".
std::string IccDescriptionText(const VornColorEncoding& description);

}  // namespace vorn
