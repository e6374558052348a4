/*
 * Marks blocks of one flat colour and grows them into a background mask. MarkScreenshotLikeBlocks
 * tests blocks in parallel, and its result goes to FlatBackground::Grow. There Seed copies the
 * marks into the mask and takes the first step outwards, after which SpreadFrom advances one ring
 * of pixels at a time. Each flooded pixel stores an offset to the marked pixel it came from, and
 * both colour and distance are judged against that source.
 */
#include "vorn/analysis/flat_background.h"

#include <cstdlib>

#include "vorn/base/integer_math.h"
#include "vorn/base/plane_ops.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

// As wide as one vector, so a single EqualPixels call covers a row of the block.
constexpr size_t kFlatBlockDim = kLanes;
constexpr float kEqualTolerance = 1e-4f;

// The flood goes this many steps, counted along both axes, and this far in colour.
constexpr int kMaxFloodSteps = 50;
constexpr float kMaxFloodDistance = 0.8f;

// Of the four pixels from (x, y) on, those that have this colour.
VORN_INLINE Mask<float> EqualPixels(const FloatImage& planes, size_t x, size_t y,
                                    const PixelColor& color) {
  const auto differs = [&](size_t c) {
    return Abs(Load(planes.Row(c, y) + x) - color[c]) > kEqualTolerance;
  };
  return ~(differs(0) | differs(1) | differs(2));
}

bool IsScreenshotLike(const SearchedImage& image, const Rect& block) {
  const PixelColor color = image.ColorAt(PixelPosition::At(block.x0, block.y0));
  for (size_t y = block.y0; y < block.y1(); ++y) {
    if (!AllTrue(EqualPixels(image.planes, block.x0, y, color))) return false;
  }

  const Rect window = block.Grown(kFlatBlockDim).ClippedTo(image.xsize, image.ysize);
  Int4 same = 0;
  for (size_t x = window.x0; x < window.x1(); x += kLanes) {
    // Masks off lanes beyond the window, which matter at the right edge: with 10 columns, the
    // vector at x = 8 counts only two.
    const auto inside = As<float>(FromLanes(0, 1, 2, 3) < static_cast<int32_t>(window.x1() - x));
    for (size_t y = window.y0; y < window.y1(); ++y) {
      // A true lane reads as -1 when taken as an integer, so subtracting it adds 1.
      same -= As<int32_t>(FromMask(inside & EqualPixels(image.planes, x, y, color)));
    }
  }
  // At least 7/8 must match, in whole numbers to avoid rounding. A full window of 12x12 needs 126
  // of its 144 pixels.
  return static_cast<size_t>(SumLanes(same)) * 8 >= window.xsize * window.ysize * 7;
}

// Whether the block and all that touch it are marked, so that no flood can start from it.
bool IsSurroundedByMarks(const BytePlane& blocks, size_t bx, size_t by) {
  const Rect around = Rect{bx, by, 1, 1}.Grown(1).ClippedTo(blocks.xsize(), blocks.ysize());
  for (size_t y = around.y0; y < around.y1(); ++y) {
    for (size_t x = around.x0; x < around.x1(); ++x) {
      if (blocks.Row(y)[x] == 0) return false;
    }
  }
  return true;
}

}  // namespace

ValueOrStatus<BytePlane> MarkScreenshotLikeBlocks(const SearchedImage& image, RunnerHandle runner) {
  VORN_TRY_ASSIGN(BytePlane blocks,
                  BytePlane::Create(image.planes.memory(), DivCeil(image.xsize, kFlatBlockDim),
                                    DivCeil(image.ysize, kFlatBlockDim)));
  // Partial blocks at the right and bottom are never tested and rely on this zero. A width of 10
  // has three block columns, of which two are tested.
  ZeroFillPlane(&blocks);
  VORN_TRY(
      RunParallel(runner, image.ysize / kFlatBlockDim, NoopThreadInit, [&](uint32_t by, size_t) {
        for (size_t bx = 0; bx < image.xsize / kFlatBlockDim; ++bx) {
          const Rect block = {bx * kFlatBlockDim, by * kFlatBlockDim, kFlatBlockDim, kFlatBlockDim};
          blocks.Row(by)[bx] = IsScreenshotLike(image, block);
        }
      }));
  return blocks;
}

ValueOrStatus<FlatBackground> FlatBackground::Grow(const SearchedImage& image,
                                                   const BytePlane& blocks) {
  const VornMemoryManager* memory = image.planes.memory();
  FlatBackground background;
  VORN_TRY_ASSIGN(background.mask_, BytePlane::Create(memory, image.xsize, image.ysize));
  VORN_TRY_ASSIGN(background.to_source_,
                  ImagePlane<Offset>::Create(memory, image.xsize, image.ysize));
  // A zero offset makes a pixel its own source, which is what the pixels of marked blocks need.
  ZeroFillPlane(&background.to_source_);

  // Breadth first, so that each pixel goes to the first source that reaches it.
  Frontier current(memory);
  Frontier next(memory);
  VORN_TRY(background.Seed(image, blocks, &next));
  while (!next.empty()) {
    current.Swap(next);
    next.Clear();
    for (const PixelPosition pixel : current) VORN_TRY(background.SpreadFrom(image, pixel, &next));
  }
  return background;
}

Status FlatBackground::Seed(const SearchedImage& image, const BytePlane& blocks,
                            Frontier* reached) {
  // The whole mask is filled before a flood starts, so that no flood can claim a pixel of another
  // marked block.
  for (size_t y = 0; y < image.ysize; ++y) {
    const uint8_t* marks = blocks.Row(y / kFlatBlockDim);
    uint8_t* row = mask_.Row(y);
    for (size_t x = 0; x < image.xsize; ++x) row[x] = marks[x / kFlatBlockDim];
  }
  for (size_t y = 0; y < image.ysize; ++y) {
    const size_t by = y / kFlatBlockDim;
    for (size_t bx = 0; bx < blocks.xsize(); ++bx) {
      if (blocks.Row(by)[bx] == 0 || IsSurroundedByMarks(blocks, bx, by)) continue;
      for (size_t i = 0; i < kFlatBlockDim; ++i) {
        // Stays inside the image because partial blocks are unmarked, so `blocks` must keep to
        // that rule.
        VORN_TRY(SpreadFrom(image, PixelPosition::At(bx * kFlatBlockDim + i, y), reached));
      }
    }
  }
  return Status::Ok();
}

Status FlatBackground::SpreadFrom(const SearchedImage& image, PixelPosition pixel,
                                  Frontier* reached) {
  const PixelPosition source = SourceOf(pixel);
  // Comparing with the source, not with the neighbour just left, stops the flood from drifting
  // along a gradient.
  const PixelColor color = image.ColorAt(source);
  return image.ForEachNeighbour(pixel, [&](PixelPosition next) {
    if (Contains(next)) return Status::Ok();
    // The unsigned difference wraps, and the cast restores its sign: 100 - 103 becomes -3. A pixel
    // in the flood is at most 50 steps from its source and a move adds at most two, so int8_t
    // suffices.
    const auto dx = static_cast<int8_t>(source.x - next.x);
    const auto dy = static_cast<int8_t>(source.y - next.y);
    if (std::abs(dx) + std::abs(dy) > kMaxFloodSteps) return Status::Ok();
    // The negated form also refuses a distance that is NaN.
    if (!(image.Distance(image.ColorAt(next), color) <= kMaxFloodDistance)) return Status::Ok();
    // Set before the push, so a pixel is claimed once and the flood must end.
    mask_.Row(next.y)[next.x] = 1;
    to_source_.Row(next.y)[next.x] = {dx, dy};
    return reached->PushBack(next);
  });
}

}  // namespace vorn
