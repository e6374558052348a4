/*
 * Hashes pixels into a table of 65536 slots and, when no two colours meet in one slot and there
 * are few of them, turns the table into a sorted palette with a map from hash to index.
 * PaletteDetector goes from Create through Scan, which may be called for one block of rows after
 * another, to Finish; its table and collision flag carry over between scans. LookUpRow later
 * applies the same hash without comparing colours, which works because Finish gives out only
 * palettes without collisions.
 */
#include "vorn/fast_lossless/fast_palette.h"

#include <algorithm>

namespace vorn {
namespace {

constexpr size_t kNumSlots = 65536;

// The product wraps at 32 bits and its upper 16 become the slot, so the result stays below
// kNumSlots. Colour zero lands in slot 0.
constexpr uint32_t ColourHash(PackedColour colour) { return colour * 0x9E3779B1u >> 16; }

constexpr uint32_t Channel(PackedColour colour, size_t c) { return colour >> (8 * c) & 0xFF; }

template <size_t kChannels, typename Visit>
void ForEachColourOf(const uint8_t* pixels, size_t count, Visit visit) {
  for (size_t x = 0; x < count; ++x, pixels += kChannels) {
    PackedColour colour = 0;
#pragma GCC unroll 4
    // Widened before the shift: a byte promoted to int would reach the sign bit when shifted by
    // 24.
    for (size_t c = 0; c < kChannels; ++c) colour |= PackedColour{pixels[c]} << (8 * c);
    visit(x, colour);
  }
}

template <typename Visit>
void ForEachColour(const uint8_t* pixels, size_t count, size_t channel_count, Visit visit) {
  if (channel_count == 1) return ForEachColourOf<1>(pixels, count, visit);
  if (channel_count == 2) return ForEachColourOf<2>(pixels, count, visit);
  if (channel_count == 3) return ForEachColourOf<3>(pixels, count, visit);
  ForEachColourOf<4>(pixels, count, visit);
}

// Greys that fill most of their range gain nothing from being renumbered.
bool IsDenseGreyRamp(const std::vector<PackedColour>& colours) {
  int darkest = 255;
  int brightest = 0;
  for (PackedColour colour : colours) {
    const uint32_t level = Channel(colour, 1);
    if (Channel(colour, 0) != level || Channel(colour, 2) != level) return false;
    darkest = std::min(darkest, static_cast<int>(level));
    brightest = std::max(brightest, static_cast<int>(level));
  }
  // 100 greys that span 120 levels are dense, as 140 > 120; over 200 levels they are not. Without
  // any colours the range is -255, so an image of nothing but zeros gets no palette.
  return 1.4f * static_cast<float>(colours.size()) > static_cast<float>(brightest - darkest);
}

float PaletteColourKey(PackedColour colour, size_t channel_count) {
  const auto channel = [colour](size_t c) { return static_cast<float>(Channel(colour, c)); };
  // The 0.01 keeps black above zero, so that its alpha still orders it after the multiplication.
  const float luma = 0.299f * channel(0) + 0.587f * channel(1) + 0.114f * channel(2) + 0.01f;
  return channel_count == 4 ? luma * channel(3) : luma;
}

}  // namespace

void FastPalette::LookUpRow(const uint8_t* pixels, size_t count, int16_t* indices) const {
  const int16_t* by_hash = palette_index_.data();
  ForEachColour(pixels, count, channel_count_,
                [=](size_t x, PackedColour colour) { indices[x] = by_hash[ColourHash(colour)]; });
}

ValueOrStatus<PaletteDetector> PaletteDetector::Create(size_t channel_count) {
  PaletteDetector detector;
  detector.channel_count_ = channel_count;
  VORN_TRY_ASSIGN(detector.slots_,
                  ManagedArray<PackedColour>::CreateFilled(DefaultMemoryManager(), kNumSlots));
  return detector;
}

void PaletteDetector::Scan(const PixelRows& pixels) {
  PackedColour* slots = slots_.data();
  bool collision = collision_;
  for (size_t y = 0; y < pixels.ysize && !collision; ++y) {
    ForEachColour(pixels.Row(y), pixels.xsize, channel_count_, [&](size_t, PackedColour colour) {
      PackedColour& slot = slots[ColourHash(colour)];
      if (slot == colour) return;
      // A zero pixel that finds its slot empty has returned above, as it equals the mark.
      collision |= slot != 0;
      slot = colour;
    });
  }
  collision_ = collision;
}

ValueOrStatus<std::optional<FastPalette>> PaletteDetector::Finish() const {
  // Colour zero leaves no trace in the table, so another colour in its slot is a collision too.
  if (collision_ || slots_[ColourHash(0)] != 0) return std::nullopt;
  std::vector<PackedColour> colours;
  for (PackedColour colour : slots_) {
    if (colour != 0) colours.push_back(colour);
    // Gives up at 512 non-zero colours, because entry 0 is still to be added: 511 fit.
    if (colours.size() == FastPalette::kMaxEntries) return std::nullopt;
  }
  if (IsDenseGreyRamp(colours)) return std::nullopt;

  std::stable_sort(colours.begin(), colours.end(), [this](PackedColour a, PackedColour b) {
    return PaletteColourKey(a, channel_count_) < PaletteColourKey(b, channel_count_);
  });
  colours.insert(colours.begin(), 0);

  FastPalette palette;
  palette.channel_count_ = channel_count_;
  VORN_TRY_ASSIGN(palette.palette_index_,
                  ManagedArray<int16_t>::CreateFilled(DefaultMemoryManager(), kNumSlots));
  for (size_t i = 0; i < colours.size(); ++i) {
    palette.palette_index_[ColourHash(colours[i])] = static_cast<int16_t>(i);
  }
  palette.entries_ = std::move(colours);
  return palette;
}

}  // namespace vorn
