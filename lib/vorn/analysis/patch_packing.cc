/*
 * Finds a place for each rectangle in a trial atlas and copies the samples once all of them fit.
 * PackPatches enlarges the atlas until TryToPlace succeeds, and each trial starts with an empty
 * Occupancy. A place that FindPlace returns is not reserved until Take marks it, so the two calls
 * must alternate. Origins are stored by index in the sorted candidate list, which must therefore
 * keep its order as long as the origins are in use.
 */
#include "vorn/analysis/patch_packing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "vorn/base/plane_ops.h"

namespace vorn {
namespace {

// The added 1 makes small sides grow too: 10 becomes 11.5 and is cut to 11, whereas the factor
// alone would give 10.5 and leave the side at 10, so that retrying would not help.
size_t GrowSide(size_t side) {
  return static_cast<size_t>(static_cast<float>(side) * 1.05f + 1.0f);
}

// Which pixels of a trial atlas are taken.
class Occupancy {
 public:
  Status Init(const VornMemoryManager* memory, size_t xsize, size_t ysize) {
    VORN_TRY_ASSIGN(taken_, BytePlane::Create(memory, xsize, ysize));
    ZeroFillPlane(&taken_);
    VORN_TRY_ASSIGN(widest_gaps_, ManagedVector<size_t>::Create(memory, ysize));
    std::fill(widest_gaps_.begin(), widest_gaps_.end(), xsize);
    return Status::Ok();
  }

  // Nearly the first free place in raster order.
  std::optional<Rect> FindPlace(size_t xsize, size_t ysize) const {
    size_t rows_with_room = 0;
    for (size_t y = 0; y < taken_.ysize(); ++y) {
      // Counts successive rows with a wide enough gap. For a height of 3 where row 1 alone is
      // full, the count runs 1, 0, 1, 2, 3, and row 4 starts the first try with its top at row 2.
      // The gaps need not line up, so SlideRight has to confirm the place.
      rows_with_room = widest_gaps_[y] >= xsize ? rows_with_room + 1 : 0;
      if (rows_with_room < ysize) continue;
      if (const auto place = SlideRight({0, y + 1 - ysize, xsize, ysize})) return place;
    }
    return std::nullopt;
  }

  void Take(const Rect& place) {
    // Must be 1, because NextColumn searches for bytes equal to 0 or 1.
    FillPlaneRect(1, place, &taken_);
    for (size_t y = place.y0; y < place.y1(); ++y) widest_gaps_[y] = WidestGap(y);
  }

 private:
  // The first column from `x` on that is free, or that is taken; `end` if there is none before it.
  size_t NextColumn(bool is_taken, size_t x, size_t y, size_t end) const {
    const uint8_t* row = taken_.Row(y);
    const auto* found = static_cast<const uint8_t*>(std::memchr(row + x, is_taken, end - x));
    return found != nullptr ? static_cast<size_t>(found - row) : end;
  }

  // In a row 0 0 1 0 0 0 1 the gaps are 2 and 3 wide, so the result is 3.
  size_t WidestGap(size_t y) const {
    size_t widest = 0;
    for (size_t end = 0; end < taken_.xsize();) {
      const size_t begin = NextColumn(/*is_taken=*/false, end, y, taken_.xsize());
      end = NextColumn(/*is_taken=*/true, begin, y, taken_.xsize());
      widest = std::max(widest, end - begin);
    }
    return widest;
  }

  // A failed try skips what its last row has seen.
  std::optional<Rect> SlideRight(Rect place) const {
    const size_t last_row = place.y1() - 1;
    const auto stop_of = [&](size_t y) {
      return NextColumn(/*is_taken=*/true, place.x0, y, place.x1());
    };
    // From x0 = 4 with a width of 5, a last row taken at column 7 moves the next try to 8. If that
    // row is free and a higher one is not, the try moves to 10, which can pass over a place that
    // fits.
    for (; place.x0 < taken_.xsize(); place.x0 = stop_of(last_row) + 1) {
      place.x0 = NextColumn(/*is_taken=*/false, place.x0, last_row, taken_.xsize());
      // Has to come before stop_of, which would otherwise read beyond the width of the row.
      if (place.x1() > taken_.xsize()) break;
      size_t y = place.y0;
      while (y < place.y1() && stop_of(y) == place.x1()) ++y;
      if (y == place.y1()) return place;
    }
    return std::nullopt;
  }

  BytePlane taken_;
  // Per row. Without them every candidate would search all the rows that are already full.
  ManagedVector<size_t> widest_gaps_;
};

// Gives the height used, or 0 when they do not all fit.
size_t TryToPlace(const PatchCandidates& candidates, Occupancy* occupancy,
                  ManagedVector<PixelPosition>* origins) {
  size_t used_ysize = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const std::optional<Rect> place =
        occupancy->FindPlace(candidates[i].xsize, candidates[i].ysize);
    if (!place) return 0;
    occupancy->Take(*place);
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
  // A total area of 1000 gives a side of 31. The widest and the tallest feature can raise one side
  // each, since no smaller atlas would hold them.
  const auto side = static_cast<size_t>(std::sqrt(static_cast<double>(total_area)));
  xsize = std::max(xsize, side);
  ysize = std::max(ysize, side);

  PatchAtlas atlas;
  VORN_TRY_ASSIGN(atlas.origins, ManagedVector<PixelPosition>::Create(memory, candidates->size()));
  size_t used_ysize = 0;
  // The sides grow before the first trial as well, which leaves some slack. An empty candidate
  // list would keep the height at 0 and the loop running.
  while (used_ysize == 0) {
    xsize = GrowSide(xsize);
    ysize = GrowSide(ysize);
    Occupancy occupancy;
    VORN_TRY(occupancy.Init(memory, xsize, ysize));
    used_ysize = TryToPlace(*candidates, &occupancy, &atlas.origins);
  }

  // Rows below the lowest feature are dropped, while the width stays that of the trial.
  VORN_TRY_ASSIGN(atlas.image, FloatImage::Create(memory, xsize, used_ysize));
  ZeroFillThreePlaneImage(&atlas.image);
  for (size_t i = 0; i < candidates->size(); ++i) {
    Draw((*candidates)[i], atlas.origins[i], &atlas.image);
  }
  return atlas;
}

}  // namespace vorn
