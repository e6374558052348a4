/*
 * Gathers the colours of an image run by run in a table with use counts, then lists the ids of
 * those that get an explicit entry. Where implicit colours are wanted, they enter the table first
 * and so have the lowest ids. The order of the list is the order of the palette:
 * MakePaletteChannel and ReplaceByIndices both follow it, so sorting has to come before either.
 */
#include "vorn/modular/encode/palette_colors.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "vorn/modular/palette_entries.h"

namespace vorn {
namespace {

// An implicit colour that is used more often gets an explicit entry, and so its place in the order.
constexpr uint64_t kMaxImplicitUses = 10;
constexpr uint64_t kMaxRareColorUses = 4;

// Calls visit(colour, y, x, length) for each run of equal pixels within a row, as long as it
// returns true. It may overwrite the run.
template <typename Visit>
bool ForEachRun(Span<const ModularChannel> channels, const Visit& visit) {
  // Compares with a copy of the colour, since `visit` may overwrite the run it came from. A row of
  // 7 7 9 gives a run of 2 at x = 0 and a run of 1 at x = 2.
  const size_t width = channels[0].width;
  std::vector<const int32_t*> rows(channels.size());
  std::vector<int32_t> color(channels.size());
  const auto has_color = [&](size_t x) {
    int32_t difference = 0;
    for (size_t k = 0; k < rows.size(); ++k) difference |= rows[k][x] ^ color[k];
    return difference == 0;
  };
  for (size_t y = 0; y < channels[0].height; ++y) {
    for (size_t k = 0; k < rows.size(); ++k) rows[k] = channels[k].Row(y);
    for (size_t x = 0, end = 0; x < width; x = end) {
      for (size_t k = 0; k < rows.size(); ++k) color[k] = rows[k][x];
      for (end = x + 1; end < width && has_color(end);) ++end;
      if (!visit(color.data(), y, x, end - x)) return false;
    }
  }
  return true;
}

// Not for the outer rows.
bool MatchesAboveAndBelow(Span<const ModularChannel> channels, size_t x, size_t y) {
  return std::all_of(channels.begin(), channels.end(), [&](const ModularChannel& channel) {
    const int32_t sample = channel.Row(y)[x];
    return channel.Row(y - 1)[x] == sample && channel.Row(y + 1)[x] == sample;
  });
}

// In rising order, the negative keys put common colours first, the brightest leading. Grey 100 has
// the key -100.1 with 5 uses and 100.1 with 4. The 0.1 gives black a sign as well, and the 1 keeps
// a fourth component of 0 from wiping out the brightness.
float SortKey(Span<const int32_t> color, uint64_t uses) {
  const auto component = [&](size_t k) { return static_cast<float>(color[k]); };
  float key = 0.299f * component(0) + 0.587f * component(1) + 0.114f * component(2) + 0.1f;
  if (color.size() > 3) key *= component(3) + 1;
  return uses > kMaxRareColorUses ? -key : key;
}

}  // namespace

// Adds the colours with 0 uses, so that later only pixels count. The table has to be empty before:
// a colour is new if its id equals the number of positions so far, and a repeated one keeps its
// first position.
Status PaletteColors::AddImplicitColors(int bit_depth) {
  if (bit_depth > kMaxImplicitPaletteBitDepth) return Status::Ok();
  std::vector<int32_t> color(table_.num_components());
  for (int32_t position = 0; position < kSmallCubeSize + kLargeCubeSize; ++position) {
    for (size_t k = 0; k < color.size(); ++k)
      color[k] = ImplicitPaletteValue(position, k, 0, bit_depth);
    VORN_TRY_ASSIGN(const uint32_t id, table_.Add(color.data(), 0));
    // With few bits or few components, several entries have the same colour.
    if (id == implicit_positions_.size()) VORN_TRY(implicit_positions_.PushBack(position));
  }
  return Status::Ok();
}

ValueOrStatus<std::optional<PaletteColors>> PaletteColors::OfAllPixels(
    const VornMemoryManager* memory, Span<const ModularChannel> channels, int bit_depth,
    size_t max_colors) {
  PaletteColors colors(memory, channels.size());
  VORN_TRY(colors.AddImplicitColors(bit_depth));
  ColorTable& table = colors.table_;
  const auto num_implicit = static_cast<uint32_t>(table.size());

  Status status = Status::Ok();
  const bool fits = ForEachRun(channels, [&](const int32_t* color, size_t, size_t, size_t length) {
    status = table.Add(color, length).status();
    return status.ok() && table.size() - num_implicit <= max_colors;
  });
  // An error also ends the runs early, so it has to be told apart from too many colours first.
  VORN_TRY(status);
  if (!fits) return std::nullopt;

  for (uint32_t id = num_implicit; id < table.size(); ++id)
    VORN_TRY(colors.explicit_ids_.PushBack(id));
  uint64_t num_entries = colors.num_explicit();
  for (uint32_t id = 0; id < num_implicit; ++id) {
    num_entries += table.Uses(id);
    if (table.Uses(id) > kMaxImplicitUses) VORN_TRY(colors.explicit_ids_.PushBack(id));
  }
  colors.is_trivial_ = num_entries == 1;
  return colors;
}

ValueOrStatus<PaletteColors> PaletteColors::OfFlatAreas(const VornMemoryManager* memory,
                                                        Span<const ModularChannel> channels) {
  PaletteColors colors(memory, channels.size());
  Status status = Status::Ok();
  ForEachRun(channels, [&](const int32_t* color, size_t y, size_t x0, size_t length) {
    if (y == 0 || y + 1 == channels[0].height) return true;
    uint64_t num_flat = 0;
    // Leaves out both ends of the run, which lack an equal neighbour on one side: a run of 5 has 3
    // candidates, and one of 2 has none.
    for (size_t x = x0 + 1; x + 1 < x0 + length; ++x)
      num_flat += MatchesAboveAndBelow(channels, x, y);
    if (num_flat > 0) status = colors.table_.Add(color, num_flat).status();
    return status.ok();
  });
  VORN_TRY(status);

  // With 10000 samples this is 105, so a colour needs 106 flat pixels. It is at least 5, so
  // SortByBrightness takes all the chosen colours as common ones.
  const uint64_t enough = 5 + channels[0].NumSamples() / 100;
  for (uint32_t id = 0; id < colors.table_.size(); ++id) {
    if (colors.table_.Uses(id) > enough) VORN_TRY(colors.explicit_ids_.PushBack(id));
  }
  return colors;
}

void PaletteColors::SortByBrightness() {
  // SortKey reads three components.
  if (table_.num_components() < 3) return;
  const auto key = [&](uint32_t id) {
    return std::pair(SortKey(table_.Color(id), table_.Uses(id)), id);
  };
  std::sort(explicit_ids_.begin(), explicit_ids_.end(),
            [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
}

// Each entry is a column and each component a row. With 3 components, 6 delta values fill columns
// 0 and 1, and the first colour goes to column 2.
ValueOrStatus<ModularChannel> PaletteColors::MakePaletteChannel(Span<const int32_t> deltas) const {
  const size_t num_components = table_.num_components();
  const size_t num_deltas = deltas.size() / num_components;
  VORN_TRY_ASSIGN(
      ModularChannel palette,
      CreateModularChannel(explicit_ids_.memory(), num_deltas + num_explicit(), num_components,
                           ModularChannel::kNoGeometry, ModularChannel::kNoGeometry));
  for (size_t i = 0; i < palette.width; ++i) {
    const Span<const int32_t> entry = i < num_deltas
                                          ? deltas.subspan(i * num_components, num_components)
                                          : table_.Color(explicit_ids_[i - num_deltas]);
    for (size_t k = 0; k < num_components; ++k) palette.Row(k)[i] = entry[k];
  }
  return palette;
}

Status PaletteColors::ReplaceByIndices(Span<ModularChannel> channels) const {
  VORN_TRY_ASSIGN(auto index_of,
                  ManagedVector<int32_t>::Create(explicit_ids_.memory(), table_.size()));
  // Implicit indices follow the explicit ones: position 10 after 3 explicit entries is index 13.
  // The next loop overrides this for colours that have both, so the two loops cannot be swapped.
  for (size_t id = 0; id < implicit_positions_.size(); ++id) {
    index_of[id] = static_cast<int32_t>(num_explicit()) + implicit_positions_[id];
  }
  for (size_t i = 0; i < num_explicit(); ++i) index_of[explicit_ids_[i]] = static_cast<int32_t>(i);

  ForEachRun(channels, [&](const int32_t* color, size_t y, size_t x, size_t length) {
    std::fill_n(channels[0].Row(y) + x, length, index_of[table_.Find(color)]);
    return true;
  });
  return Status::Ok();
}

}  // namespace vorn
