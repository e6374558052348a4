/*
 * Divides a tile into varblocks by a greedy search for low estimated cost. Every block first gets
 * the best transform of its own size; larger transforms then replace groups of them wherever they
 * cost less, from 16 up to 64 pixels a side, and the slower tiers also try squares off the regular
 * grid. The grid of cells is the state that all steps share: each merge compares its estimate with
 * the costs that earlier merges left there. The shared map is written once, after the search of a
 * tile. The statistics at the end count the kinds in a finished map.
 */
#include "vorn/vardct_enc/transform_choice.h"

#include <algorithm>
#include <array>
#include <limits>

namespace vorn {
namespace {

using Kind = TransformKind;

// Infinity loses every comparison with a finite cost, so a merge that was not tried is never
// placed, and needs no flag.
constexpr float kNotTried = std::numeric_limits<float>::infinity();

// A transform for one block. It takes part at `fastest_tier` and all slower tiers, so the 4x4 DCT
// is tried at tiers 0 to 5.
struct SingleBlockCandidate {
  Kind kind;
  SpeedTier fastest_tier;
  // Used only after division by the value of the first entry, so 1.08 for the 4x4 DCT acts as
  // 1.35. The 8x8 DCT must therefore stay first.
  double rate_multiplier;
};

// Of two that cost the same, the earlier one is taken.
constexpr SingleBlockCandidate kTransformCandidates8x8[] = {
    {Kind::kDct8x8, 9, 0.8},
    {Kind::kDct4x4, 5, 1.08},
    {Kind::kDct2x2, 5, 0.95},
    {Kind::kDct4x8, 4, 0.85931637428340035},
    {Kind::kDct8x4, 4, 0.85931637428340035},
    {Kind::kIdentity, 5, 1.0427542510634957},
    {Kind::kAfv0, 4, 0.81779489591359944},
    {Kind::kAfv1, 4, 0.81779489591359944},
    {Kind::kAfv2, 4, 0.81779489591359944},
    {Kind::kAfv3, 4, 0.81779489591359944},
};

// The transforms that cover a square of blocks, or one half of it.
struct MergeLevel {
  // In blocks, and a power of two.
  size_t side;
  Kind square;
  // Half as wide as the square and of its full height. The wide half is the reverse.
  Kind tall_half;
  Kind wide_half;
  float square_multiplier;
  float half_multiplier;
  // The fastest decoding speed tier that may use the square.
  int32_t fastest_square_decoding;
};

constexpr MergeLevel kLevel16 = {2, Kind::kDct16x16, Kind::kDct16x8, Kind::kDct8x16, 1.35f, 1.25f,
                                 4};
constexpr MergeLevel kLevel32 = {4, Kind::kDct32x32, Kind::kDct32x16, Kind::kDct16x32, 1.5f, 1.5f,
                                 3};
constexpr MergeLevel kLevel64 = {8, Kind::kDct64x64, Kind::kDct64x32, Kind::kDct32x64, 2.26f, 2.26f,
                                 1};

// Relative to the 8x8 DCT. Short distances favour the two kinds that do not ring, and long ones
// disfavour the other small kinds.
float SingleBlockMultiplier(const SingleBlockCandidate& candidate, float distance) {
  const auto multiplier =
      static_cast<float>(candidate.rate_multiplier / kTransformCandidates8x8[0].rate_multiplier);
  // At distance 1 the closeness is 0.8, so the 2x2 kind goes from 1.1875 down to about 0.93, below
  // the 1 of the 8x8 DCT. The bonus fades to nothing at distance 5.
  if (candidate.kind == Kind::kIdentity || candidate.kind == Kind::kDct2x2) {
    const float closeness = (5.0f - distance) / 5.0f;
    return distance < 5.0f ? multiplier - 0.4f * (closeness * closeness) : multiplier;
  }
  // Returning at distance 4 and below also keeps the divisor in the next line above 0. From
  // distance 12 on, the addend is a fixed 0.5.
  if (candidate.kind == Kind::kDct8x8 || distance <= 4.0f) return multiplier;
  return multiplier + 0.5f * (distance < 12.0f ? 8.0f / (distance - 4.0f) : 1.0f);
}

// Coordinates are blocks within the tile.
class TileSearch {
 public:
  TileSearch(const TransformChoiceConfig& config, const Rect& tile, const ChromaFactors& chroma,
             VarblockCoefficients* scratch)
      : config_(config), tile_(tile), chroma_(chroma), scratch_(scratch) {}

  // The first loop must run before all else, because it gives every cell of the tile its first
  // value. Larger levels come after smaller ones so that they compete with the best division found
  // so far.
  void Run() {
    for (size_t y = 0; y < tile_.ysize; ++y) {
      for (size_t x = 0; x < tile_.xsize; ++x) PickBest8x8Transform(x, y);
    }
    MergeAligned(kLevel16);
    MergeAligned(kLevel32);
    // Above the decoding speed limit the halves of this level are skipped along with the square.
    // The smaller levels lose only their square.
    if (AllowsSquare(kLevel64)) MergeWholeTile();
    if (config_.speed_tier >= kFastestTransformSearchTier) return;
    MergeUnaligned(kLevel16, 1);
    // Tier 0 tries every position, and the other tiers that get here every second one.
    MergeUnaligned(kLevel32, config_.speed_tier == 0 ? 1 : 2);
  }

  void CopyTo(TransformKindMap* kinds) const {
    for (size_t y = 0; y < tile_.ysize; ++y) {
      for (size_t x = 0; x < tile_.xsize; ++x) {
        const Cell& cell = cells_[y][x];
        // Only the first block of a varblock sets the kind, and tile coordinates become those of
        // the frame here.
        if (cell.x0 == x && cell.y0 == y) kinds->SetKind(tile_.x0 + x, tile_.y0 + y, cell.kind);
      }
    }
  }

 private:
  // The varblock that covers a block. Its cost is held by its first block; the others have 0.
  struct Cell {
    Kind kind;
    uint8_t x0;
    uint8_t y0;
    float cost;
  };

  // A varblock that could replace those under it, which cost `current`.
  struct Merge {
    // The cost of the area once the cheaper choice has been made.
    float Best() const { return std::min(current, cost); }

    Kind kind;
    size_t x;
    size_t y;
    float current;
    float cost = kNotTried;
  };

  bool AllowsSquare(const MergeLevel& level) const {
    return config_.decoding_speed_tier <= level.fastest_square_decoding;
  }

  float Estimate(Kind kind, float multiplier, size_t x, size_t y) const {
    return config_.costs.EstimateTransformCost(kind, multiplier, tile_.x0 + x, tile_.y0 + y,
                                               chroma_, scratch_);
  }

  // Overlapping squares share their halves, and a kind always has the same multiplier.
  float EstimateOnce(Kind kind, float multiplier, size_t x, size_t y) {
    const auto k = static_cast<size_t>(kind);
    const size_t position = y * kTileDimInBlocks + x;
    // One bit for each of the 64 blocks tells whether the stored cost is valid: block (3, 2) has
    // position 2 * 8 + 3 = 19. A stored cost stays valid because the pixels and settings do not
    // change during the search.
    if ((known_positions_[k] >> position & 1) == 0) {
      known_costs_[k][position] = Estimate(kind, multiplier, x, y);
      known_positions_[k] |= uint64_t{1} << position;
    }
    return known_costs_[k][position];
  }

  // Covered cells get the cost 0, which also clears the varblocks that were there. The area must
  // hold only whole varblocks, or the remains of a cut one would stay in the grid.
  void Place(Kind kind, size_t x0, size_t y0, float cost) {
    const Cell cell = {kind, static_cast<uint8_t>(x0), static_cast<uint8_t>(y0), 0.0f};
    for (size_t y = y0; y < y0 + CoveredBlocksY(kind); ++y) {
      std::fill_n(&cells_[y][x0], CoveredBlocksX(kind), cell);
    }
    cells_[y0][x0].cost = cost;
  }

  void PlaceIfCheaper(const Merge& merge) {
    // At equal cost the present division stays.
    if (merge.cost < merge.current) Place(merge.kind, merge.x, merge.y, merge.cost);
  }

  // A varblock counts in full if its first block is inside and not at all otherwise, so the sum is
  // exact only for an area of whole varblocks.
  float CostOf(const Rect& area) const {
    float sum = 0.0f;
    for (size_t y = area.y0; y < area.y1(); ++y) {
      for (size_t x = area.x0; x < area.x1(); ++x) sum += cells_[y][x].cost;
    }
    return sum;
  }

  // Whether no varblock lies partly inside the area and partly outside.
  bool HoldsWholeVarblocks(const Rect& area) const {
    for (size_t y = area.y0; y < area.y1(); ++y) {
      for (size_t x = area.x0; x < area.x1(); ++x) {
        const Cell& cell = cells_[y][x];
        // Looking at each block's own varblock is enough, since one that crosses the border has at
        // least one block inside.
        if (cell.x0 < area.x0 || cell.x0 + CoveredBlocksX(cell.kind) > area.x1()) return false;
        if (cell.y0 < area.y0 || cell.y0 + CoveredBlocksY(cell.kind) > area.y1()) return false;
      }
    }
    return true;
  }

  // Leaves the merge untried if it would cut a varblock, or change nothing.
  Merge Consider(Kind kind, float multiplier, size_t x, size_t y, float current) {
    Merge merge = {kind, x, y, current};
    const Rect area = {x, y, CoveredBlocksX(kind), CoveredBlocksY(kind)};
    // Since varblocks that stick out are refused, the same kind at the first block means that the
    // area is already this varblock.
    if (cells_[y][x].kind != kind && HoldsWholeVarblocks(area)) {
      merge.cost = EstimateOnce(kind, multiplier, x, y);
    }
    return merge;
  }

  // The cost is stored with a discount that merges have to beat: at distance 1 the factor is 1 -
  // 0.4 / 2.4, about 0.83, and at distance 10 about 0.96.
  void PickBest8x8Transform(size_t x, size_t y) {
    Kind best_kind = Kind::kDct8x8;
    float best_cost = 1e30f;
    for (const SingleBlockCandidate& candidate : kTransformCandidates8x8) {
      if (config_.speed_tier > candidate.fastest_tier) continue;
      const float cost =
          Estimate(candidate.kind, SingleBlockMultiplier(candidate, config_.distance), x, y);
      // A strict comparison, which lets the earlier entry win a tie.
      if (cost < best_cost) {
        best_kind = candidate.kind;
        best_cost = cost;
      }
    }
    // The shorter the distance, the more a merge has to gain.
    Place(best_kind, x, y, (1.0f - 0.4f / (config_.distance + 1.4f)) * best_cost);
  }

  void TryMergeTransform(Kind kind, float multiplier, size_t x, size_t y) {
    const Rect area = {x, y, CoveredBlocksX(kind), CoveredBlocksY(kind)};
    // Has to come before the costs are summed, since cells outside the tile hold no values.
    if (!area.FitsIn(tile_.xsize, tile_.ysize)) return;
    PlaceIfCheaper(Consider(kind, multiplier, x, y, CostOf(area)));
  }

  // Takes the square as a whole, or whichever halves of one of its two divisions gain the most.
  void ChooseSquareDivision(const MergeLevel& level, size_t x, size_t y) {
    if (!HoldsWholeVarblocks({x, y, level.side, level.side})) return;
    const size_t half = level.side / 2;
    // A varblock that spans two quarters is charged to the one with its first block. The halves
    // that cut it are left untried, and the sum over all four quarters is right in any case.
    const float top_left = CostOf({x, y, half, half});
    const float top_right = CostOf({x + half, y, half, half});
    const float bottom_left = CostOf({x, y + half, half, half});
    const float bottom_right = CostOf({x + half, y + half, half, half});

    const float multiplier = level.half_multiplier;
    const Merge left = Consider(level.tall_half, multiplier, x, y, top_left + bottom_left);
    const Merge right =
        Consider(level.tall_half, multiplier, x + half, y, top_right + bottom_right);
    const Merge top = Consider(level.wide_half, multiplier, x, y, top_left + top_right);
    const Merge bottom =
        Consider(level.wide_half, multiplier, x, y + half, bottom_left + bottom_right);
    // Each half enters with the cheaper of its merge and its present content, so the square has to
    // beat the present division too. Take quarters of 10, a left half of 18, a right half of 21
    // and stacked halves that gain nothing: side by side costs 18 + 20 = 38. A square of 37 wins;
    // at 39, only the left half is placed and the right side stays as it is.
    const float side_by_side = left.Best() + right.Best();
    const float stacked = top.Best() + bottom.Best();
    const float square =
        AllowsSquare(level) ? EstimateOnce(level.square, level.square_multiplier, x, y) : kNotTried;

    if (square < side_by_side && square < stacked) {
      Place(level.square, x, y, square);
    } else if (side_by_side < stacked) {
      PlaceIfCheaper(left);
      PlaceIfCheaper(right);
    } else {
      // Also reached when no half gains anything, and then neither call places one.
      PlaceIfCheaper(top);
      PlaceIfCheaper(bottom);
    }
  }

  // Where the edge of the frame cuts a square, its first half may still fit.
  void MergeAligned(const MergeLevel& level) {
    for (size_t y = 0; y < tile_.ysize; y += level.side) {
      for (size_t x = 0; x < tile_.xsize; x += level.side) {
        if (Rect{x, y, level.side, level.side}.FitsIn(tile_.xsize, tile_.ysize)) {
          ChooseSquareDivision(level, x, y);
        } else {
          // In a tile 6 blocks wide, the 32-pixel square at x = 4 does not fit, but its tall half,
          // 2 blocks wide, does. The calls check the fit themselves.
          TryMergeTransform(level.tall_half, level.half_multiplier, x, y);
          TryMergeTransform(level.wide_half, level.half_multiplier, x, y);
        }
      }
    }
  }

  // At this size the tall halves go first, whatever the wide ones would gain.
  void MergeWholeTile() {
    constexpr MergeLevel level = kLevel64;
    constexpr size_t half = level.side / 2;
    TryMergeTransform(level.tall_half, level.half_multiplier, 0, 0);
    TryMergeTransform(level.tall_half, level.half_multiplier, half, 0);
    // Tries the whole square on a full tile, and the first halves on a smaller one. Estimates made
    // above are reused.
    MergeAligned(level);
    TryMergeTransform(level.wide_half, level.half_multiplier, 0, half);
  }

  void MergeUnaligned(const MergeLevel& level, size_t step) {
    // Adding the side, rather than subtracting it from the unsigned size, keeps the condition
    // right for tiles smaller than the square.
    for (size_t y = 0; y + level.side <= tile_.ysize; y += step) {
      for (size_t x = 0; x + level.side <= tile_.xsize; x += step) {
        // For a power of two, the remainder is 0 only if both coordinates are multiples of it.
        // With a side of 4, (2, 4) gives 6 % 4 = 2 and is tried, while (4, 4) was covered by the
        // aligned pass.
        if ((x | y) % level.side != 0) ChooseSquareDivision(level, x, y);
      }
    }
  }

  const TransformChoiceConfig& config_;
  Rect tile_;
  ChromaFactors chroma_;
  VarblockCoefficients* scratch_;
  // Not initialised here: the blocks of the tile are filled at the start of Run, and cells beyond
  // a smaller tile stay unset.
  Cell cells_[kTileDimInBlocks][kTileDimInBlocks];
  std::array<uint64_t, kNumTransformKinds> known_positions_{};
  // An entry may be read only if its bit in `known_positions_` is set.
  float known_costs_[kNumTransformKinds][kBlocksPerTile];
};

}  // namespace

void ChooseTransformsInTile(const TransformChoiceConfig& config, const Rect& tile,
                            const ChromaFactors& chroma, VarblockCoefficients* scratch,
                            TransformKindMap* kinds) {
  // The cells have room for one full tile, and positions must fit the 64 bits of a mask.
  VORN_ASSERT(tile.xsize <= kTileDimInBlocks && tile.ysize <= kTileDimInBlocks);
  TileSearch search(config, tile, chroma, scratch);
  search.Run();
  search.CopyTo(kinds);
}

void FillTransformKindStats(const TransformKindMap& kinds, EncoderStatsRecord* stats) {
  const auto count = [&](StatsBlockClass counter, std::initializer_list<Kind> members) {
    // Adds to the counters, so records that serve several maps accumulate.
    for (const Kind kind : members) stats->blocks(counter) += kinds.CountKind(kind);
  };
  count(StatsBlockClass::kSmall, {Kind::kIdentity, Kind::kDct2x2, Kind::kDct4x4});
  count(StatsBlockClass::k4x8, {Kind::kDct4x8, Kind::kDct8x4});
  count(StatsBlockClass::kAfv, {Kind::kAfv0, Kind::kAfv1, Kind::kAfv2, Kind::kAfv3});
  count(StatsBlockClass::k8x8, {Kind::kDct8x8});
  count(StatsBlockClass::k8x16, {Kind::kDct8x16, Kind::kDct16x8});
  // Neither the candidates nor the merge levels above contain these two kinds.
  count(StatsBlockClass::k8x32, {Kind::kDct8x32, Kind::kDct32x8});
  count(StatsBlockClass::k16x16, {Kind::kDct16x16});
  count(StatsBlockClass::k16x32, {Kind::kDct16x32, Kind::kDct32x16});
  count(StatsBlockClass::k32x32, {Kind::kDct32x32});
  count(StatsBlockClass::k32x64, {Kind::kDct32x64, Kind::kDct64x32});
  count(StatsBlockClass::k64x64, {Kind::kDct64x64});
}

}  // namespace vorn
