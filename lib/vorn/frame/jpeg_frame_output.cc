/*
 * Rebuilds a JPEG file's quantisation tables and coefficient blocks from a frame's raw tables and
 * quantised varblocks. The steps run in order: SetUpComponents allocates the blocks,
 * TakeQuantTables derives the step ratios and DC offsets, and WriteBlock reads those two and fills
 * the blocks. The components belong to the caller's reconstruction data, which also supplies the
 * mapping from channels to components and tables. Blocks and tables are transposed on the way out,
 * as the frame's layout is the transpose of the file's.
 */
#include "vorn/frame/jpeg_frame_output.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"
#include "vorn/frame/vardct/jpeg_chroma_from_luma.h"

namespace vorn {
namespace {

constexpr size_t kMaxJpegSide = 65535;
constexpr int32_t kMaxJpegQuantValue = 65535;
constexpr int32_t kMaxRestorableAc = 4095;

// Stores a block in JPEG's layout, the transpose of the frame's. Fails for values out of range.
Status StoreTransposed(const int32_t* block, int16_t* out) {
  Int4 lowest = 0;
  Int4 highest = 0;
  for (size_t y = 0; y < kBlockDim; y += kLanes) {
    for (size_t x = 0; x < kBlockDim; x += kLanes) {
      Int4 rows[kLanes];
      for (size_t i = 0; i < kLanes; ++i) rows[i] = Load(block + (y + i) * kBlockDim + x);
      Transpose4x4(rows[0], rows[1], rows[2], rows[3]);
      for (size_t i = 0; i < kLanes; ++i) {
        lowest = Min(lowest, rows[i]);
        highest = Max(highest, rows[i]);
        // The tile at column x, row y lands at column y, row x: the one at x = 4, y = 0 goes to
        // rows 4 to 7, columns 0 to 3.
        StoreNarrowed(rows[i], out + (x + i) * kBlockDim + y);
      }
    }
  }
  // Checked once for the whole block, after the stores, so `out` has been written even when this
  // fails.
  VORN_REQUIRE(!AnyTrue((lowest < -kMaxRestorableAc) | (highest > kMaxRestorableAc)));
  return Status::Ok();
}

}  // namespace

JpegComponent* JpegFrameOutput::ComponentOf(size_t channel) const {
  if (jpeg_.components.size() == 1 && channel != 1) return nullptr;
  return &jpeg_.components[jpeg_.ComponentOfChannel(channel, header_.color_transform)];
}

Status JpegFrameOutput::SetUpComponents() {
  const FrameSizes& sizes = shared_.sizes;
  const ChromaSubsampling& subsampling = header_.chroma_subsampling;
  VORN_REQUIRE(!header_.IsModular() && header_.color_transform != ColorTransform::kXyb);
  const size_t num_components = jpeg_.components.size();
  VORN_REQUIRE(num_components == 3 ||
               (num_components == 1 && subsampling.modes[0] == subsampling.modes[1]));
  VORN_REQUIRE(sizes.xsize <= kMaxJpegSide && sizes.ysize <= kMaxJpegSide);

  jpeg_.width = static_cast<uint32_t>(sizes.xsize);
  jpeg_.height = static_cast<uint32_t>(sizes.ysize);
  for (size_t c = 0; c < 3; ++c) {
    JpegComponent* component = ComponentOf(c);
    if (component == nullptr) continue;
    component->h_sampling = 1u << subsampling.RawHShift(c);
    component->v_sampling = 1u << subsampling.RawVShift(c);
    component->width_in_blocks = static_cast<uint32_t>(sizes.xsize_blocks >> subsampling.HShift(c));
    component->height_in_blocks =
        static_cast<uint32_t>(sizes.ysize_blocks >> subsampling.VShift(c));
    VORN_TRY(component->AllocateCoefficients(shared_.memory));
  }
  return Status::Ok();
}

Status JpegFrameOutput::TakeQuantTables() {
  // Has to come first, since the later steps read 3 * kBlockSize raw values without checking their
  // number.
  VORN_TRY(CheckFrameIsPlainJpeg());
  const int32_t* tables = shared_.dequant_tables.encodings()[0].raw_values.data();
  VORN_TRY(ComputeChannelConstants(tables));
  return CopyTablesToFile(tables);
}

Status JpegFrameOutput::CheckFrameIsPlainJpeg() const {
  // A half float comes this close to the denominator, and hardly closer.
  constexpr float kDenominatorTolerance = 1e-8f;
  const QuantTableEncoding& encoding = shared_.dequant_tables.encodings()[0];
  VORN_REQUIRE(encoding.mode == QuantEncodingMode::kRaw &&
               encoding.raw_values.size() == 3 * kBlockSize);
  VORN_REQUIRE(std::abs(encoding.raw_denominator - kJpegQuantDenominator) <= kDenominatorTolerance);

  const ChromaFromLumaMap& map = shared_.chroma_from_luma;
  // WriteBlock predicts chroma from the tile factors alone, so a base correlation, an LF factor or
  // another colour factor would go unapplied.
  VORN_REQUIRE(map.base_x == 0.0f && map.base_b == 0.0f && map.lf_x == 0 && map.lf_b == 0);
  VORN_REQUIRE(map.color_factor == ChromaFromLumaMap::kDefaultColorFactor);
  return Status::Ok();
}

Status JpegFrameOutput::ComputeChannelConstants(const int32_t* tables) {
  // A zero would break the division by `table[0]` below.
  VORN_REQUIRE(std::all_of(tables, tables + 3 * kBlockSize, [](int32_t value) {
    return value >= 1 && value <= kMaxJpegQuantValue;
  }));
  const int32_t* luma_table = tables + kBlockSize;
  for (size_t c = 0; c < 3; ++c) {
    const int32_t* table = tables + c * kBlockSize;
    for (size_t i = 0; i < kBlockSize; ++i)
      step_ratios_[c][i] = JpegCflStepRatio(luma_table[i], table[i]);
    const bool is_rgb = header_.color_transform == ColorTransform::kNone;
    dc_offsets_[c] = static_cast<float>(is_rgb ? kJpegLevelShiftDc / table[0] : 0);
  }
  return Status::Ok();
}

Status JpegFrameOutput::CopyTablesToFile(const int32_t* tables) {
  std::vector<JpegQuantTable>& file_tables = jpeg_.quant_tables;
  std::vector<bool> is_used(file_tables.size());
  for (size_t c = 0; c < 3; ++c) {
    const JpegComponent* component = ComponentOf(c);
    if (component == nullptr) continue;
    const size_t index = component->quant_table_index;
    VORN_REQUIRE(index < file_tables.size());
    is_used[index] = true;
    for (size_t i = 0; i < kBlockSize; ++i) {
      // Swaps row and column: entry 10, in row 1 and column 2, goes to 2 * 8 + 1 = 17.
      file_tables[index].values[i % kBlockDim * kBlockDim + i / kBlockDim] =
          tables[c * kBlockSize + i];
    }
  }
  // A table that no component uses repeats the one before it.
  VORN_REQUIRE(is_used[0]);
  // Ascending order lets a run of unused tables all take the values of the last used one. Table 0
  // has none before it, so it has to be in use.
  for (size_t i = 1; i < file_tables.size(); ++i) {
    if (!is_used[i]) file_tables[i].values = file_tables[i - 1].values;
  }
  return Status::Ok();
}

Status JpegFrameOutput::WriteBlock(const VarDctGroup& group, const Varblock& varblock,
                                   const QuantizedVarblock<int32_t>& quantized) const {
  VORN_REQUIRE(varblock.kind == TransformKind::kDct8x8);
  // The luma entry stays 0, so channel 1 is never predicted from itself. With uneven subsampling
  // all three stay 0 and the blocks are stored without prediction.
  int32_t factors[3] = {};
  if (IsChromaSubsamplingUniform(header_.chroma_subsampling)) {
    factors[0] = JpegCflFactor(group.TileFactor(varblock, shared_.chroma_from_luma.x_factors));
    factors[2] = JpegCflFactor(group.TileFactor(varblock, shared_.chroma_from_luma.b_factors));
  }

  for (size_t c = 0; c < 3; ++c) {
    JpegComponent* component = ComponentOf(c);
    if (component == nullptr || !group.HasChannel(varblock, c)) continue;
    const int32_t* block = quantized[c];
    int32_t with_luma[kBlockSize];
    if (factors[c] != 0) {
      for (size_t i = 0; i < kBlockSize; ++i) {
        // A sum that wraps is still subject to the range check in StoreTransposed.
        with_luma[i] = WrappingAdd(
            block[i], JpegCflPrediction(quantized[1][i], step_ratios_[c][i], factors[c]));
      }
      block = with_luma;
    }
    const Rect& blocks = group.channel_blocks(c);
    int16_t* out = component->Block(blocks.x0 + group.ChannelX(varblock, c),
                                    blocks.y0 + group.ChannelY(varblock, c));
    VORN_TRY(StoreTransposed(block, out));
    // The DC comes from the group's LF values, so it replaces what StoreTransposed has just put in
    // `out[0]` and must be written after it. Out-of-range values are clamped here, where AC values
    // make the call fail.
    const auto dc = SaturatingCast<int32_t>(*group.LfValues(varblock, c) - dc_offsets_[c]);
    out[0] = static_cast<int16_t>(std::clamp(dc, -kJpegMaxRestorableDc, kJpegMaxRestorableDc));
  }
  return Status::Ok();
}

}  // namespace vorn
