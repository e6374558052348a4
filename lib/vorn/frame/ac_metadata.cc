/*
 * Gives the shapes of an LF group's metadata channels for decoding, and afterwards moves the
 * decoded values into the planes of the shared frame state. Colour factors are clamped, whereas
 * sharpness values and varblocks out of range are refused. Varblocks are placed in raster order,
 * and which blocks are already covered decides where the next one goes, so the transform kinds of
 * the area must be unset beforehand.
 */
#include "vorn/frame/ac_metadata.h"

#include <algorithm>

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

// These index the channel vector both when it is described and when it is unpacked, so their order
// is the order of the channels in the image.
enum Channel : size_t { kXFactors, kBFactors, kVarblocks, kSharpness, kNumChannels };
// Column i of the list holds the kind of varblock i in the first row and its quantizer in the
// second.
enum VarblockRow : size_t { kKindRow, kQuantRow, kNumVarblockRows };

constexpr int32_t kMaxSharpness = 7;

// The origin rounds down and the size rounds up, so a partial tile at the end counts as a whole
// one. The two agree only if `blocks` starts on a tile boundary.
Rect TilesOf(const Rect& blocks) {
  return {blocks.x0 / kColorTileDimInBlocks, blocks.y0 / kColorTileDimInBlocks,
          DivCeil(blocks.xsize, kColorTileDimInBlocks),
          DivCeil(blocks.ysize, kColorTileDimInBlocks)};
}

// Values that do not fit are not an error: 200 is stored as 127 and -300 as -128.
Status ClampToInt8Rect(const ModularChannel& from, const Rect& rect, ImagePlane<int8_t>& to) {
  VORN_REQUIRE(rect.FitsIn(to.xsize(), to.ysize()));
  for (size_t y = 0; y < rect.ysize; ++y) {
    std::transform(from.Row(y), from.Row(y) + rect.xsize, rect.Row(to, y), [](int32_t value) {
      return static_cast<int8_t>(std::clamp<int32_t>(value, INT8_MIN, INT8_MAX));
    });
  }
  return Status::Ok();
}

Status UnpackSharpness(const ModularChannel& from, const Rect& blocks, BytePlane& to) {
  for (size_t y = 0; y < blocks.ysize; ++y) {
    const int32_t* values = from.Row(y);
    uint8_t* row = blocks.Row(to, y);
    for (size_t x = 0; x < blocks.xsize; ++x) {
      VORN_REQUIRE(values[x] >= 0 && values[x] <= kMaxSharpness);
      row[x] = static_cast<uint8_t>(values[x]);
    }
  }
  return Status::Ok();
}

// Along one axis: whether `count` blocks from `first` stay within their pass group and the LF
// group.
bool StaysInGroup(size_t first, size_t count, size_t lf_group_end) {
  // If groups were 32 blocks wide, 4 blocks from block 62 would fail, as 62 % 32 + 4 = 34.
  return first % kGroupDimInBlocks + count <= kGroupDimInBlocks && first + count <= lf_group_end;
}

// Each varblock of the list starts at the first block that is still uncovered. Any that are left
// over are ignored.
ValueOrStatus<uint32_t> PlaceVarblocks(const ModularChannel& list, const Rect& blocks,
                                       bool allow_large_kinds, SharedFrameState& shared) {
  const int32_t* kinds = list.Row(kKindRow);
  const int32_t* quants = list.Row(kQuantRow);
  uint32_t used_kinds = 0;
  size_t next = 0;
  for (size_t y = blocks.y0; y < blocks.y1(); ++y) {
    const TransformKindEntry* entries = shared.transform_kinds.Row(y);
    int32_t* quant_row = shared.raw_quant_field.Row(y);
    for (size_t x = blocks.x0; x < blocks.x1(); ++x) {
      // Covered by a varblock placed earlier, so this block takes no entry from the list.
      if (entries[x].IsSet()) continue;
      // The cast turns a negative kind into a huge one, so a single comparison refuses both ends.
      // A list that runs out before the area is covered fails too.
      VORN_REQUIRE(next < list.width && static_cast<uint32_t>(kinds[next]) < kNumTransformKinds);
      const auto kind = static_cast<TransformKind>(kinds[next]);
      VORN_REQUIRE(allow_large_kinds || CoveredBlocks(kind) == 1);
      VORN_REQUIRE(StaysInGroup(x, CoveredBlocksX(kind), blocks.x1()) &&
                   StaysInGroup(y, CoveredBlocksY(kind), blocks.y1()));
      // That (x, y) is free does not mean the rest is. After a 2x2 varblock at (1, 0), block (0,
      // 1) is free, but a kind two blocks wide would run into it there.
      VORN_TRY(shared.transform_kinds.SetKindWithoutOverlap(x, y, kind));
      used_kinds |= KindBit(kind);
      // The list holds the quantizer less one: 4 becomes 5, and anything negative becomes 1. Only
      // the varblock's first block receives it.
      quant_row[x] = 1 + std::clamp(quants[next++], 0, Quantizer::kMaxRawQuant - 1);
    }
  }
  return used_kinds;
}

}  // namespace

// `num_varblocks` becomes the width of the list, and PlaceVarblocks never reads past it.
std::vector<ModularChannel> DescribeAcMetadataChannels(const Rect& blocks, size_t num_varblocks) {
  constexpr int kTileShift = FloorLog2(kColorTileDimInBlocks);
  const Rect tiles = TilesOf(blocks);
  std::vector<ModularChannel> channels(kNumChannels);
  channels[kXFactors] = ModularChannel(tiles.xsize, tiles.ysize, kTileShift, kTileShift);
  channels[kBFactors] = ModularChannel(tiles.xsize, tiles.ysize, kTileShift, kTileShift);
  channels[kVarblocks] = ModularChannel(num_varblocks, kNumVarblockRows);
  channels[kSharpness] = ModularChannel(blocks.xsize, blocks.ysize);
  return channels;
}

// The planes are filled while the checks run, so a failure can leave them partly written.
ValueOrStatus<uint32_t> UnpackAcMetadata(const ModularImage& metadata, const Rect& blocks,
                                         const ChromaSubsampling& subsampling,
                                         SharedFrameState& shared) {
  const std::vector<ModularChannel>& channels = metadata.channels;
  VORN_TRY(
      ClampToInt8Rect(channels[kXFactors], TilesOf(blocks), shared.chroma_from_luma.x_factors));
  VORN_TRY(
      ClampToInt8Rect(channels[kBFactors], TilesOf(blocks), shared.chroma_from_luma.b_factors));
  VORN_TRY(UnpackSharpness(channels[kSharpness], blocks, shared.epf_sharpness));
  return PlaceVarblocks(channels[kVarblocks], blocks, IsChromaSubsamplingUniform(subsampling),
                        shared);
}

}  // namespace vorn
