// The side data of a VarDCT frame as Modular streams: LF image, AC metadata and raw quantisation
// tables.

#include <algorithm>
#include <utility>

#include "vorn/base/integer_math.h"
#include "vorn/encoder/state/lf_quantization.h"
#include "vorn/encoder/state/modular_encoder_state.h"
#include "vorn/encoder/state/modular_stream_options.h"
#include "vorn/frame/shared_frame_state.h"
#include "vorn/frame/vardct/lf_dequantization.h"
#include "vorn/headers/field_coders.h"
#include "vorn/modular/encode/stream_encoder.h"

namespace vorn {
namespace {

// `rect` is in the plane's own resolution. `shift` does not scale it, but is recorded in the
// channel to relate it to the image. The copy converts each sample to the channel's type.
template <typename Sample>
Status AppendWidenedChannel(const ImagePlane<Sample>& plane, const Rect& rect, int shift,
                            ModularImage& image) {
  VORN_REQUIRE(rect.FitsIn(plane.xsize(), plane.ysize()));
  VORN_TRY_ASSIGN(ModularChannel channel,
                  CreateModularChannel(image.memory, rect.xsize, rect.ysize, shift, shift));
  for (size_t y = 0; y < rect.ysize; ++y) {
    std::copy_n(rect.Row(plane, y), rect.xsize, channel.Row(y));
  }
  image.channels.push_back(std::move(channel));
  return Status::Ok();
}

// One column per varblock: its kind above its quantisation value.
ValueOrStatus<ModularChannel> ListVarblocks(const Rect& blocks, const SharedFrameState& frame) {
  // Allocated for the worst case of one varblock per block, and cut to the true count at the end.
  VORN_TRY_ASSIGN(ModularChannel list,
                  CreateModularChannel(frame.memory, blocks.xsize * blocks.ysize, 2));
  size_t count = 0;
  frame.transform_kinds.ForEachVarblock(blocks, [&](size_t bx, size_t by, TransformKind kind) {
    list.Row(0)[count] = static_cast<int32_t>(kind);
    // Stored less one, so that a quantisation value of 1 becomes 0. The count advances here, after
    // both rows of the column are filled.
    list.Row(1)[count++] = frame.raw_quant_field.Row(by)[bx] - 1;
  });
  // Width and plane must shrink together; StoreAcMetadataGroup takes the number of varblocks from
  // the width.
  list.width = count;
  VORN_TRY(list.plane.SetSize(count, 2));
  return list;
}

// Guards the indexing in RawQuantTableImage, which reads three tables of `columns` by `rows`
// values laid end to end: 192 values for 8 x 8.
Status CheckRawQuantTable(size_t columns, size_t rows, const QuantTableEncoding& encoding,
                          size_t table) {
  VORN_REQUIRE(table < kNumQuantTables && encoding.mode == QuantEncodingMode::kRaw);
  VORN_REQUIRE(encoding.raw_values.size() == 3 * columns * rows);
  return Status::Ok();
}

ValueOrStatus<ModularImage> RawQuantTableImage(const VornMemoryManager* memory, size_t columns,
                                               size_t rows, const QuantTableEncoding& encoding) {
  VORN_TRY_ASSIGN(ModularImage image, CreateModularImage(memory, columns, rows, 8, 3));
  for (size_t c = 0; c < 3; ++c) {
    for (size_t y = 0; y < rows; ++y) {
      // Row 2 of the second table of 8 x 8 begins at (1 * 8 + 2) * 8 = 80.
      std::copy_n(&encoding.raw_values[(c * rows + y) * columns], columns,
                  image.channels[c].Row(y));
    }
  }
  return image;
}

}  // namespace

// Quantises one LF group into its stream and at once reconstructs it into `frame`, so that the
// frame state holds values derived from the rounded ones and not from `lf`. The options come
// first, since the rounding depends on them.
Status ModularEncoderState::StoreVarDctDcGroup(const FrameHeader& header, const FloatImage& lf,
                                               const Rect& blocks, size_t lf_group,
                                               bool extra_precision, SharedFrameState& frame) {
  const size_t index = IndexOf(ModularStreamKey::VarDctLf(lf_group));
  ModularEncodeOptions& options = stream_options_[index];
  options = LfStreamOptions(params_, extra_precision);
  // LfStreamOptions starts from the settings, which lack the entropy options chosen for stream 0.
  // Those must therefore be set before any group is stored.
  options.entropy = stream_options_[0].entropy;
  lf_groups_[lf_group].extra_bits = extra_precision ? 1 : 0;

  // Rounding towards a prediction pays off only with the predictor that the stream will use, so
  // this must follow the tree that LfStreamOptions picked. Without extra precision, plain rounding
  // suits any predictor.
  const bool uses_gradient = options.tree_kind == ModularTreeKind::kGradientFixed;
  const LfRounding rounding = !extra_precision ? LfRounding::kNearest
                              : uses_gradient  ? LfRounding::kTowardsGradient
                                               : LfRounding::kTowardsWeighted;
  VORN_TRY_ASSIGN(streams_[index],
                  QuantizeLfGroup(lf, blocks, header.chroma_subsampling, rounding, frame));
  // With one extra bit the integers count half steps: a 6 then stands for what a 3 means
  // otherwise.
  DequantizeDcRect(blocks, streams_[index], frame.quantizer.lf_multipliers(),
                   extra_precision ? 0.5f : 1.0f, frame.chroma_from_luma, header.chroma_subsampling,
                   frame.block_contexts, &frame.lf_storage, &frame.lf_contexts);
  return Status::Ok();
}

// Builds the whole image before storing it, so a failure on the way leaves the stream as it was.
Status ModularEncoderState::StoreAcMetadataGroup(const Rect& blocks, size_t lf_group, bool is_jpeg,
                                                 const SharedFrameState& frame) {
  constexpr int kTileShift = FloorLog2(kColorTileDimInBlocks);
  // The colour factors have one sample per tile. The size is rounded up so that a partly covered
  // tile counts: with tiles of 8 blocks, 20 blocks need 3.
  const Rect tiles{blocks.x0 >> kTileShift, blocks.y0 >> kTileShift,
                   DivCeil(blocks.xsize, kColorTileDimInBlocks),
                   DivCeil(blocks.ysize, kColorTileDimInBlocks)};

  ModularImage image(memory_, blocks.xsize, blocks.ysize);
  // Nothing but their order tells the four channels apart: X factors, B factors, varblocks,
  // sharpness.
  VORN_TRY(AppendWidenedChannel(frame.chroma_from_luma.x_factors, tiles, kTileShift, image));
  VORN_TRY(AppendWidenedChannel(frame.chroma_from_luma.b_factors, tiles, kTileShift, image));
  VORN_TRY_ASSIGN(ModularChannel varblocks, ListVarblocks(blocks, frame));
  // Has to be read before the list is moved into the image.
  lf_groups_[lf_group].num_varblocks = varblocks.width;
  image.channels.push_back(std::move(varblocks));
  VORN_TRY(AppendWidenedChannel(frame.epf_sharpness, blocks, 0, image));

  const size_t index = IndexOf(ModularStreamKey::AcMetadata(lf_group));
  streams_[index] = std::move(image);
  stream_options_[index] = AcMetadataStreamOptions(params_, is_jpeg);
  stream_options_[index].entropy = stream_options_[0].entropy;
  return Status::Ok();
}

// Keeps the table's values as a stream for WriteRawQuantTable. The denominator is not part of it
// and is taken from `encoding` when writing.
Status ModularEncoderState::StoreRawQuantTable(size_t columns, size_t rows,
                                               const QuantTableEncoding& encoding, size_t table) {
  VORN_TRY(CheckRawQuantTable(columns, rows, encoding, table));
  VORN_TRY_ASSIGN(streams_[IndexOf(ModularStreamKey::QuantTable(table))],
                  RawQuantTableImage(memory_, columns, rows, encoding));
  return Status::Ok();
}

// Writes the denominator, then the values. With `modular`, the values come from the stream that
// StoreRawQuantTable must have filled for the same table. With null, the image is built here and
// coded on its own with default options.
Status WriteRawQuantTable(const VornMemoryManager* memory, size_t columns, size_t rows,
                          BitWriter& writer, const QuantTableEncoding& encoding, size_t table,
                          const ModularEncoderState* modular) {
  VORN_TRY(CheckRawQuantTable(columns, rows, encoding, table));
  VORN_TRY(writer.WriteWithBudget(kF16Bits,
                                  [&] { return WriteF16Field(encoding.raw_denominator, writer); }));
  if (modular != nullptr) {
    return modular->WriteStream(ModularStreamKey::QuantTable(table), writer,
                                StatsLayer::kQuantization, nullptr);
  }
  VORN_TRY_ASSIGN(const ModularImage image, RawQuantTableImage(memory, columns, rows, encoding));
  return EncodeModularStreams(image, ModularEncodeOptions(), 0, writer, StatsLayer::kQuantization,
                              nullptr);
}

}  // namespace vorn
