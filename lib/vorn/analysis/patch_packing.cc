#include "vorn/analysis/patch_packing.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "vorn/base/plane_ops.h"

namespace vorn {
namespace {

size_t GrowSide(size_t side) {
  return static_cast<size_t>(static_cast<float>(side) * 1.05f + 1.0f);
}

// How many pixels from (x, y) on are free, up to `limit`.
size_t FreeRun(const BytePlane& occupied, size_t x, size_t y, size_t limit) {
  const uint8_t* row = occupied.Row(y) + x;
  return static_cast<size_t>(std::find(row, row + limit, 1) - row);
}

// Nearly the first free place in raster order: a failed try skips what its last row has seen.
std::optional<Rect> FindPlace(const BytePlane& occupied, size_t xsize, size_t ysize) {
  for (size_t y0 = 0; y0 + ysize <= occupied.ysize(); ++y0) {
    for (size_t x0 = 0; x0 + xsize <= occupied.xsize();) {
      const size_t last_run = FreeRun(occupied, x0, y0 + ysize - 1, xsize);
      bool is_free = last_run == xsize;
      for (size_t y = y0; is_free && y + 1 < y0 + ysize; ++y) {
        is_free = FreeRun(occupied, x0, y, xsize) == xsize;
      }
      if (is_free) return Rect{x0, y0, xsize, ysize};
      x0 += last_run + 1;
    }
  }
  return std::nullopt;
}

// Gives the height used, or 0 when they do not all fit.
size_t TryToPlace(const PatchCandidates& candidates, BytePlane* occupied,
                  ManagedVector<PixelPosition>* origins) {
  ZeroFillPlane(occupied);
  size_t used_ysize = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const std::optional<Rect> place =
        FindPlace(*occupied, candidates[i].xsize, candidates[i].ysize);
    if (!place) return 0;
    FillPlaneRect(1, *place, occupied);
    (*origins)[i] = PixelPosition::At(place->x0, place->y0);
    used_ysize = std::max(used_ysize, place->y1());
  }
  return used_ysize;
}

void Draw(const PatchCandidate& candidate, PixelPosition origin, FloatImage* image) {
  for (size_t c = 0; c < 3; ++c) {
    for (size_t y = 0; y < candidate.ysize; ++y) {
      std::copy_n(candidate.Row(c, y), candidate.xsize, image->Row(c, origin.y + y) + origin.x);
    }
  }
}

}  // namespace

ValueOrStatus<PatchAtlas> PackPatches(const VornMemoryManager* memory,
                                      PatchCandidates* candidates) {
  std::stable_sort(candidates->begin(), candidates->end(),
                   [](const auto& a, const auto& b) { return a.Area() > b.Area(); });

  size_t xsize = 0;
  size_t ysize = 0;
  size_t total_area = 0;
  for (const PatchCandidate& candidate : *candidates) {
    xsize = std::max(xsize, candidate.xsize);
    ysize = std::max(ysize, candidate.ysize);
    total_area += candidate.Area();
  }
  const auto side = static_cast<size_t>(std::sqrt(static_cast<double>(total_area)));
  xsize = std::max(xsize, side);
  ysize = std::max(ysize, side);

  PatchAtlas atlas;
  VORN_TRY_ASSIGN(atlas.origins, ManagedVector<PixelPosition>::Create(memory, candidates->size()));
  size_t used_ysize = 0;
  while (used_ysize == 0) {
    xsize = GrowSide(xsize);
    ysize = GrowSide(ysize);
    VORN_TRY_ASSIGN(BytePlane occupied, BytePlane::Create(memory, xsize, ysize));
    used_ysize = TryToPlace(*candidates, &occupied, &atlas.origins);
  }

  VORN_TRY_ASSIGN(atlas.image, FloatImage::Create(memory, xsize, used_ysize));
  ZeroFillThreePlaneImage(&atlas.image);
  for (size_t i = 0; i < candidates->size(); ++i) {
    Draw((*candidates)[i], atlas.origins[i], &atlas.image);
  }
  return atlas;
}

}  // namespace vorn
