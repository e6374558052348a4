/*
 * Computes the palette entries that are not stored, from the index, the component and the bit
 * depth alone. Negative indices select signed rows of a delta table; indices past the explicit
 * entries are split into base 4 or base 5 digits, one for each component.
 */
#include "vorn/modular/palette_entries.h"

namespace vorn {
namespace {

// The delta palette of ISO/IEC 18181-1, for 8-bit samples. Every row but the first is used with
// both signs.
constexpr int16_t kDeltaPaletteTable[72][kImplicitPaletteComponents] = {
    {0, 0, 0},       {4, 4, 4},       {11, 0, 0},      {0, 0, -13},     {0, -12, 0},
    {-10, -10, -10}, {-18, -18, -18}, {-27, -27, -27}, {-18, -18, 0},   {0, 0, -32},
    {-32, 0, 0},     {-37, -37, -37}, {0, -32, -32},   {24, 24, 45},    {50, 50, 50},
    {-45, -24, -24}, {-24, -45, -45}, {0, -24, -24},   {-34, -34, 0},   {-24, 0, -24},
    {-45, -45, -24}, {64, 64, 64},    {-32, 0, -32},   {0, -32, 0},     {-32, 0, 32},
    {-24, -45, -24}, {45, 24, 45},    {24, -24, -45},  {-45, -24, 24},  {80, 80, 80},
    {64, 0, 0},      {0, 0, -64},     {0, -64, -64},   {-24, -24, 45},  {96, 96, 96},
    {64, 64, 0},     {45, -24, -24},  {34, -34, 0},    {112, 112, 112}, {24, -45, -45},
    {45, 45, -24},   {0, -32, 32},    {24, -24, 45},   {0, 96, 96},     {45, -24, 24},
    {24, -45, -24},  {-24, -45, 24},  {0, -64, 0},     {96, 0, 0},      {128, 128, 128},
    {64, 0, 64},     {144, 144, 144}, {96, 96, 0},     {-36, -36, 36},  {45, -24, -45},
    {45, -45, -24},  {0, 0, -96},     {0, 128, 128},   {0, 96, 0},      {45, 24, -45},
    {-128, 0, 0},    {24, -45, 24},   {-45, 24, -45},  {64, 0, -64},    {64, -64, -64},
    {96, 0, 96},     {45, -45, 24},   {24, 45, -45},   {64, 64, -64},   {128, 128, 0},
    {0, 0, -128},    {-24, 45, -45}};

int32_t ImplicitDelta(int32_t index, size_t component, int bit_depth) {
  // The complement maps -1 to 0 and -2 to 1, and does not overflow for the lowest integer.
  // Position 0 is the zero row; after it, odd positions take a row as it is and even ones negate
  // it. So -2 gives 4, -3 gives -4, and -144 is zero again. At 10 bits, the 4 becomes 16.
  const int32_t position = ~index % kImplicitDeltaCount;
  const int32_t delta = kDeltaPaletteTable[(position + 1) / 2][component];
  return (position % 2 == 0 ? -delta : delta) * (1 << std::max(bit_depth - 8, 0));
}

int32_t QuartersOfRange(int32_t quarters, int bit_depth) {
  // The product is at most 4 x (2^24 - 1) because the caller caps the depth, so it fits in 32
  // bits. At 8 bits, quarters 0 to 4 give 0, 63, 127, 191 and 255.
  return (quarters * ((1 << bit_depth) - 1)) >> 2;
}

}  // namespace

int32_t ImplicitPaletteValue(int32_t index, size_t component, int32_t palette_size, int bit_depth) {
  if (component >= kImplicitPaletteComponents) return 0;
  bit_depth = std::min(bit_depth, kMaxImplicitPaletteBitDepth);
  if (index < 0) return ImplicitDelta(index, component, bit_depth);

  const int32_t position = index - palette_size;
  if (position < kSmallCubeSize) {
    // Component 0 is the lowest base 4 digit. Position 27 has the digits 3, 2, 1, which at 8 bits
    // give 223, 159 and 95. The added eighth of the range puts these levels between those of the
    // large cube.
    const int32_t level = (position >> (2 * component)) % 4;
    return QuartersOfRange(level, bit_depth) + (1 << std::max(bit_depth - 3, 0));
  }
  constexpr int32_t kPlaceValues[kImplicitPaletteComponents] = {1, 5, 25};
  // The remainder makes the large cube repeat every 125 positions, so no index is too high.
  return QuartersOfRange((position - kSmallCubeSize) / kPlaceValues[component] % 5, bit_depth);
}

}  // namespace vorn
