/*
 * Derives a quantisation value per block and an error weight per pixel from an XYB image, tile by
 * tile in parallel. The contrast of luma yields both the unblurred pixel mask and activity cells,
 * which are eroded to one activity per block. Masking, texture, gamma and blue terms are then
 * added as logarithms, and their exponential is scaled by distance. The mask is blurred only when
 * all tiles are done, as the blur reads across their borders. Once transforms are known,
 * AdjustQuantFieldToVarblocks evens out the values within each varblock.
 */
#include "vorn/vardct_enc/adaptive_quant.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "vorn/analysis/symmetric_convolution.h"
#include "vorn/base/fast_math.h"
#include "vorn/base/plane_ops.h"
#include "vorn/base/simd.h"
#include "vorn/vardct_enc/tile_grid.h"

namespace vorn {
namespace {

// Activity is gathered in cells of 4 x 4 pixels, for a tile and one cell all around it.
constexpr size_t kCellDim = 4;
constexpr size_t kCellsPerBlockSide = kBlockDim / kCellDim;
constexpr size_t kMaxAreaDim = kTileDim + 2 * kCellDim;
constexpr size_t kMaxCells = kMaxAreaDim / kCellDim;

// The reach of the 5x5 kernel in BlurPixelMask. It must not exceed kCellDim, since the mask is
// only computed where there are cells.
constexpr size_t kMaskBlurRadius = 2;

// The caller sets `area` before MeasureActivity, which fills just the cells inside it, as
// [row][column]; the rest stay uninitialised.
struct ActivityCells {
  // In pixels of the image.
  Rect area;
  float values[kMaxCells][kMaxCells];
};

// The slope of the eye's response curve against that of XYB's cube root, at an intensity.
struct GammaSlopes {
  explicit GammaSlopes(Float4 intensity) {
    // With v at least 0, the cubic is at least 5.4 and the quadratic at least 0.01, so either can
    // be the divisor.
    const Float4 v = AtLeast(intensity, 0.0f);
    cubic = 5.4044867f + 157.18648f * v * (v * v);
    quadratic = 0.01f + 119.90658f * (v * v);
  }

  Float4 cubic;
  Float4 quadratic;
};

VORN_INLINE Float4 GammaSlopeRatio(Float4 intensity) {
  const GammaSlopes slopes(intensity);
  return DivideByNonZero(slopes.cubic, slopes.quadratic);
}

VORN_INLINE Float4 InverseGammaSlopeRatio4(Float4 intensity) {
  const GammaSlopes slopes(intensity);
  return DivideByNonZero(slopes.quadratic, slopes.cubic);
}

// How much each pixel of one row of `area` stands out from its four neighbours.
void ComputeContrastRow(const FloatPlane& luma, const Rect& area, size_t y, float* contrast) {
  const float* row = luma.Row(y);
  float padded[kMaxAreaDim + 2];
  // At the border of the image a sample stands in for its missing neighbour, so a flat edge has no
  // contrast.
  padded[0] = row[area.x0 > 0 ? area.x0 - 1 : 0];
  std::copy_n(row + area.x0, area.xsize, padded + 1);
  padded[area.xsize + 1] = row[std::min(area.x1(), luma.xsize() - 1)];

  const float* above = luma.Row(y > 0 ? y - 1 : 0) + area.x0;
  const float* below = luma.Row(std::min(y + 1, luma.ysize() - 1)) + area.x0;
  // The width is a multiple of the vector size, so the last load, from x + 2, ends exactly at the
  // padding on the right.
  for (size_t x = 0; x < area.xsize; x += kLanes) {
    const Float4 centre = Load(padded + x + 1);
    const Float4 around =
        0.25f * (Load(below + x) + Load(above + x) + Load(padded + x) + Load(padded + x + 2));
    // Differences in the dark weigh far more: the ratio is about 101 for a centre of 0, but 0.85
    // for 0.5. The result is signed.
    Store(GammaSlopeRatio(centre + 0.019f) * (centre - around), contrast + x);
  }
}

// A flat pixel gets the largest weight, 1 / 0.01 = 100; a contrast of 1 gives about 1.42.
void ComputePixelMaskRow(const float* contrast, size_t xsize, float* mask) {
  for (size_t x = 0; x < xsize; ++x) mask[x] = 1.0f / (std::log1p(std::abs(contrast[x])) + 0.01f);
}

// The factor 0.25 averages over the four rows of a cell, as the one in MeasureActivity does over
// its columns. With the cap on the energy, activity runs from about 1.31 for flat cells to 42.7.
void AccumulateActivityRow(const float* contrast, size_t xsize, float* sums) {
  for (size_t x = 0; x < xsize; x += kLanes) {
    const Float4 energy = AtMost(Load(contrast + x) * Load(contrast + x), 0.2f);
    Store(Load(sums + x) + 0.25f * Sqrt(energy * 145487.34f + 27.505836f), sums + x);
  }
}

// Fills the cells, and `mask_area` (which lies within theirs) of the unblurred pixel mask.
void MeasureActivity(const FloatPlane& luma, const Rect& mask_area, PixelMaskField* mask,
                     ActivityCells* cells) {
  const Rect& area = cells->area;
  for (size_t cell_y = 0; cell_y < area.ysize / kCellDim; ++cell_y) {
    float sums[kMaxAreaDim] = {};
    for (size_t i = 0; i < kCellDim; ++i) {
      const size_t y = area.y0 + cell_y * kCellDim + i;
      float contrast[kMaxAreaDim];
      ComputeContrastRow(luma, area, y, contrast);
      AccumulateActivityRow(contrast, area.xsize, sums);
      // Tiles overlap in the cells that they measure, but each writes only its own part of the
      // shared mask.
      if (y >= mask_area.y0 && y < mask_area.y1()) {
        ComputePixelMaskRow(contrast + (mask_area.x0 - area.x0), mask_area.xsize,
                            mask->Row(y) + mask_area.x0);
      }
    }
    for (size_t cell_x = 0; cell_x < area.xsize / kCellDim; ++cell_x) {
      const float* four = sums + cell_x * kCellDim;
      cells->values[cell_y][cell_x] = 0.25f * (four[0] + four[1] + four[2] + four[3]);
    }
  }
}

// A soft minimum of the activity around a cell: one calm neighbour is enough to expose errors.
class FuzzyErosion {
 public:
  // Strictness falls from 1 at distance 0 to 0 at distance 2. At 0 only the lowest neighbour
  // counts; from 2 on the weights keep the ratio 0.125 : 0.1 : 0.09 : 0.06. Scaling fixes their
  // sum, so evenly active cells give the same result at any distance.
  explicit FuzzyErosion(float distance) {
    const float strictness = distance < 2.0f ? (2.0f - distance) * 0.5f : 0.0f;
    weights_ = {0.125f, 0.1f - 0.1f * strictness, 0.09f - 0.09f * strictness,
                0.06f - 0.06f * strictness};
    const float scale = 0.29959705f / (weights_[0] + weights_[1] + weights_[2] + weights_[3]);
    for (float& weight : weights_) weight *= scale;
  }

  // Sums over the cells of the block whose top-left pixel is (x, y).
  float OfBlock(const ActivityCells& cells, size_t x, size_t y) const {
    const size_t cell_x = (x - cells.area.x0) / kCellDim;
    const size_t cell_y = (y - cells.area.y0) / kCellDim;
    float sum = 0.0f;
    for (size_t dy = 0; dy < kCellsPerBlockSide; ++dy) {
      for (size_t dx = 0; dx < kCellsPerBlockSide; ++dx) {
        sum += OfCell(cells, cell_x + dx, cell_y + dy);
      }
    }
    return sum;
  }

 private:
  // Indices are repeated at the border, so nine values always come in and all four places are
  // filled. In a corner, the cell itself enters four times.
  float OfCell(const ActivityCells& cells, size_t x, size_t y) const {
    const auto neighbours = [](size_t i, size_t pixels) {
      return std::array<size_t, 3>{i > 0 ? i - 1 : i, i, std::min(i + 1, pixels / kCellDim - 1)};
    };
    std::array<float, 4> lowest;
    lowest.fill(std::numeric_limits<float>::max());
    for (size_t row : neighbours(y, cells.area.ysize)) {
      for (size_t column : neighbours(x, cells.area.xsize)) {
        float value = cells.values[row][column];
        // Inserts into the ascending list, passing the larger value on: 4 into {2, 5, 7, 9} leaves
        // {2, 4, 5, 7}, and 9 drops out.
        VORN_UNROLL
        for (float& kept : lowest) {
          const float larger = std::max(kept, value);
          kept = std::min(kept, value);
          value = larger;
        }
      }
    }
    return weights_[0] * lowest[0] + weights_[1] * lowest[1] + weights_[2] * lowest[2] +
           weights_[3] * lowest[3];
  }

  std::array<float, 4> weights_;
};

// The terms below add up to the natural logarithm of a block's quantisation value.

struct XybBlock {
  const float* x;
  const float* y;
  const float* b;
  size_t stride;
};

// Falls as activity grows: a flat block, with an activity of about 1.57, gets 4.34, and the most
// active one, at about 51, gets -0.70.
float MaskingCurve(float activity) {
  constexpr float kKnee = 3.7179635f;
  const float q = std::max(0.80061764f * activity, 0.001f);
  return -0.7647f + 9.470874f / (q * q + 0.25f * kKnee) + 17.350365f / (q + 302.5959f) +
         6.794325f / (q * q + kKnee);
}

// Many small steps between neighbours are fine texture, which hides errors.
float HighFrequencyTerm(const XybBlock& block) {
  // The cap keeps a single strong edge from passing for texture. A flat block ends at 0.42, and
  // one where all 112 steps reach the cap at about -0.46.
  const auto step = [](Float4 a, Float4 b) { return AtMost(Abs(a - b), 0.0206f); };
  Float4 sum = 0.0f;
  for (size_t y = 0; y < kBlockDim; ++y) {
    const float* row = block.y + y * block.stride;
    // The last row and column are compared with themselves.
    const float* below = y + 1 < kBlockDim ? row + block.stride : row;
    const Float4 left = Load(row);
    const Float4 right = Load(row + kLanes);
    // Sliding by one lane lines each sample up with its right neighbour, the fourth with the first
    // of `right`.
    sum += step(left, Slide<1>(left, right));
    sum += step(left, Load(below));
    sum += step(right, Slide<1>(right, BroadcastLane<3>(right)));
    sum += step(right, Load(below + kLanes));
  }
  return 0.42f - 0.38f * SumLanes(sum);
}

template <typename Function>
VORN_INLINE float SumOverBlock(const XybBlock& block, const Function& of_pixels) {
  Float4 sum = 0.0f;
  for (size_t y = 0; y < kBlockDim; ++y) {
    for (size_t x = 0; x < kBlockDim; x += kLanes) {
      const size_t i = y * block.stride + x;
      sum += of_pixels(Load(block.x + i), Load(block.y + i), Load(block.b + i));
    }
  }
  return SumLanes(sum);
}

float GammaTerm(const XybBlock& block) {
  const float sum = SumOverBlock(block, [](Float4 x, Float4 y, Float4) {
    return InverseGammaSlopeRatio4(y + 0.16f - x) + InverseGammaSlopeRatio4(y + 0.16f + x);
  });
  return 0.100561336f * FastLog2(sum * (0.5f / kBlockSize));
}

// Blue needs precision at its edges, but not in a block that it covers.
float BlueTerm(const XybBlock& block) {
  const float excess = SumOverBlock(block, [](Float4 x, Float4 y, Float4 b) {
    return Clamp(b - (y + 0.08438164f + Abs(x)), 0.0f, 0.027121074f);
  });
  // A tent over the excess: 64 pixels at the cap add up to 1.7357488, which folds back to 0, while
  // half of them reach the peak and are cut to 0.4176317.
  const float from_uniform = excess < 0.8678744f ? excess : 1.7357488f - excess;
  return 0.14207001f * std::min(from_uniform, 0.4176317f);
}

// Does not change after construction, so all tiles share one model. The image is held by reference
// and must outlive it.
class MaskingModel {
 public:
  MaskingModel(float distance, const FloatImage& xyb, const Rect& rect)
      : xyb_(xyb), rect_(rect), erosion_(distance) {
    // At long distances the field flattens out.
    const float scale = 0.725f / distance;
    // 1 up to distance 2, 0.5 at 8 and 0 from 14 on, where every block gets 0.48 * scale. The
    // distance must be above 0, as the scale divides by it.
    const float adaptivity =
        distance < 2.0f ? 1.0f : std::max(0.0f, 1.0f - (distance - 2.0f) / 12.0f);
    multiplier_ = scale * adaptivity;
    addend_ = 0.48f * scale * (1.0f - adaptivity);
  }

  // `mask` has the coordinates of the image, `field` and `blocks` those of the rectangle.
  void ComputeMaskingTile(const Rect& blocks, AdaptiveQuantField* field,
                          PixelMaskField* mask) const {
    const Rect pixels = {rect_.x0 + blocks.x0 * kBlockDim, rect_.y0 + blocks.y0 * kBlockDim,
                         blocks.xsize * kBlockDim, blocks.ysize * kBlockDim};
    ActivityCells cells;
    // The extra cell lets the erosion see neighbours beyond the tile; at the image's border there
    // are none.
    cells.area = pixels.Grown(kCellDim).ClippedTo(xyb_.xsize(), xyb_.ysize());
    MeasureActivity(xyb_[1], MaskArea(pixels).Intersection(cells.area), mask, &cells);

    for (size_t by = 0; by < blocks.ysize; ++by) {
      for (size_t bx = 0; bx < blocks.xsize; ++bx) {
        const size_t x = pixels.x0 + bx * kBlockDim;
        const size_t y = pixels.y0 + by * kBlockDim;
        blocks.Row(*field, by)[bx] = QuantOfBlock(erosion_.OfBlock(cells, x, y), x, y);
      }
    }
  }

 private:
  // Tiles on the rectangle's border also provide what the blur reads beyond it.
  Rect MaskArea(const Rect& pixels) const {
    // Inner sides stop at the tile, so no two tiles write the same mask pixel. If the rectangle
    // starts at x = 64, its first tiles start at 62.
    const Rect blurred = rect_.Grown(kMaskBlurRadius);
    const size_t x0 = pixels.x0 == rect_.x0 ? blurred.x0 : pixels.x0;
    const size_t y0 = pixels.y0 == rect_.y0 ? blurred.y0 : pixels.y0;
    const size_t x1 = pixels.x1() == rect_.x1() ? blurred.x1() : pixels.x1();
    const size_t y1 = pixels.y1() == rect_.y1() ? blurred.y1() : pixels.y1();
    return {x0, y0, x1 - x0, y1 - y0};
  }

  float QuantOfBlock(float activity, size_t x, size_t y) const {
    constexpr float kLog2OfE = 1.442695f;
    const XybBlock block = {xyb_.Row(0, y) + x, xyb_.Row(1, y) + x, xyb_.Row(2, y) + x,
                            xyb_.stride()};
    const float log_quant =
        MaskingCurve(activity) + HighFrequencyTerm(block) + GammaTerm(block) + BlueTerm(block);
    // e^q equals 2^(q * log2(e)). A logarithm of 0 gives multiplier_ + addend_, which is also the
    // fallback.
    const float quant = FastExp2(log_quant * kLog2OfE) * multiplier_ + addend_;
    // Samples that are not finite must not reach the medians that are taken of the field.
    return std::isfinite(quant) && quant > 0.0f ? quant : multiplier_ + addend_;
  }

  const FloatImage& xyb_;
  Rect rect_;
  FuzzyErosion erosion_;
  float multiplier_;
  float addend_;
};

ValueOrStatus<PixelMaskField> BlurPixelMask(const PixelMaskField& mask, const Rect& rect,
                                            RunnerHandle runner) {
  // Counted for their 1, 4, 4, 4, 4 and 8 symmetric positions, the weights add up to 1, so a flat
  // mask keeps its level.
  const SymmetricKernel5x5 kernel = {0.231519f,    0.059377834f,  0.03567292f,
                                     0.047462713f, 0.0118711395f, 0.018867819f};
  VORN_TRY_ASSIGN(PixelMaskField blurred,
                  FloatPlane::Create(mask.memory(), rect.xsize, rect.ysize));
  VORN_TRY(Convolve5x5Symmetric(mask, rect, kernel, runner, &blurred));
  return blurred;
}

}  // namespace

// Uses the distance itself up to 0.3, a compressed form above that, and half the distance from
// about 17.7 on. Distance 1 gives 1.096 / 0.815, about 1.34; the cap of 50 takes over near 0.
float InitialLfQuant(float distance) {
  const float compressed = 0.3f * std::pow(distance * 3.3333333f, 0.83f);
  return std::min(1.095924f / std::max(std::min(compressed, distance), 0.5f * distance), 50.0f);
}

ValueOrStatus<MaskingFields> ComputeInitialQuantField(float distance, const FloatImage& xyb,
                                                      const Rect& rect, RunnerHandle runner) {
  // A block is a power of two wide, so the union of the bits is a multiple of it only if each
  // number is: 8 | 4 = 12 fails.
  VORN_REQUIRE((rect.x0 | rect.y0 | rect.xsize | rect.ysize) % kBlockDim == 0);
  VORN_REQUIRE((xyb.xsize() | xyb.ysize()) % kBlockDim == 0);
  const TileGrid tiles = {rect.xsize / kBlockDim, rect.ysize / kBlockDim};

  MaskingFields fields;
  VORN_TRY_ASSIGN(fields.quant,
                  FloatPlane::Create(xyb.memory(), tiles.xsize_blocks, tiles.ysize_blocks));
  // As large as the image so that tiles and blur can use image coordinates, though only the
  // rectangle and its surroundings are filled.
  VORN_TRY_ASSIGN(PixelMaskField mask, FloatPlane::Create(xyb.memory(), xyb.xsize(), xyb.ysize()));
  const MaskingModel model(distance, xyb, rect);
  VORN_TRY(RunParallel(runner, tiles.Count(), NoopThreadInit, [&](uint32_t tile, size_t) {
    model.ComputeMaskingTile(tiles.TileRect(tile), &fields.quant, &mask);
  }));
  VORN_TRY_ASSIGN(fields.pixel_mask, BlurPixelMask(mask, rect, runner));
  return fields;
}

Status AdjustQuantFieldToVarblocks(const TransformKindMap& kinds, const Rect& blocks,
                                   float distance, AdaptiveQuantField* field) {
  constexpr float kMaximumUpTo = 1.54138f;
  // 1 up to distance 1.54, about 0.46 at 2.5 and 0 from about 3.31 on.
  const float share_of_maximum =
      std::clamp(1.0f - 0.56391f * (distance - kMaximumUpTo), 0.0f, 1.0f);

  bool all_fit = true;
  kinds.ForEachVarblock(blocks, [&](size_t bx, size_t by, TransformKind kind) {
    const Rect covered = {bx, by, CoveredBlocksX(kind), CoveredBlocksY(kind)};
    // Checked before the field is touched. After the first varblock that does not fit, the rest
    // are skipped and the call fails, with earlier varblocks already changed.
    all_fit &= covered.FitsIn(field->xsize(), field->ysize());
    if (!all_fit) return;
    float maximum = covered.Row(*field, 0)[0];
    float sum = 0.0f;
    for (size_t y = 0; y < covered.ysize; ++y) {
      for (const float value : Span<const float>(covered.Row(*field, y), covered.xsize)) {
        maximum = std::max(maximum, value);
        sum += value;
      }
    }
    const size_t count = CoveredBlocks(kind);
    const float mean = sum / static_cast<float>(count);
    const float blend = share_of_maximum * maximum + (1.0f - share_of_maximum) * mean;
    // One or two blocks take their maximum at any distance. Four blocks with 1, 1, 1 and 3 have
    // the maximum 3 and the mean 1.5, which at distance 2.5 blend to about 2.19.
    FillPlaneRect(count <= 2 ? maximum : blend, covered, field);
  });
  VORN_REQUIRE(all_fit);
  return Status::Ok();
}

}  // namespace vorn
