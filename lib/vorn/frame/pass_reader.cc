#include "vorn/frame/pass_reader.h"

#include <type_traits>

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

// A third of lossy decoding is spent here, waiting for one symbol to choose the histogram of the
// next. So both candidates for that are looked up while the symbol is being read, down to their
// tables, and nothing branches on it: the coefficients are merely listed, and zeros drop out by
// being overwritten. Returns whether `count` non-zero ones, at least one, were found.
// `log2_blocks` is a size_t, or a constant that spares the loop its shifts.
template <typename Cursor, typename Log2Blocks>
VORN_INLINE bool ReadCoefficients(Cursor& cursor, const uint8_t* histograms, Log2Blocks log2_blocks,
                                  size_t count, CodedCoefficient* coded) {
  using HistogramView = typename Cursor::HistogramView;
  const size_t size = kBlockSize << log2_blocks;
  size_t left = count;
  size_t k = size_t{1} << log2_blocks;
  HistogramView histogram = cursor.View(histograms[CoefficientTokenContext(
      left, k, log2_blocks, InitialPreviousNonZero(count, size))]);
  do {
    const HistogramView after_zero =
        cursor.View(histograms[CoefficientTokenContext(left, k + 1, log2_blocks, false)]);
    const HistogramView after_non_zero =
        cursor.View(histograms[CoefficientTokenContext(left - 1, k + 1, log2_blocks, true)]);
    const uint32_t value = cursor.ReadValue(histogram);
    coded[left - 1] = {static_cast<uint32_t>(k), value};
    const bool is_zero = value == 0;
    histogram = Cursor::Choose(is_zero, after_zero, after_non_zero);
    left -= size_t{!is_zero};
  } while (left != 0 && ++k < size);
  return left == 0;
}

// Most varblocks cover a single block.
template <typename Cursor>
VORN_INLINE bool ReadCoefficients(Cursor& cursor, const uint8_t* histograms, TransformKind kind,
                                  size_t count, CodedCoefficient* coded) {
  const size_t log2_blocks = Log2CoveredBlocks(kind);
  if (log2_blocks == 0) {
    return ReadCoefficients(cursor, histograms, std::integral_constant<size_t, 0>(), count, coded);
  }
  return ReadCoefficients(cursor, histograms, log2_blocks, count, coded);
}

}  // namespace

Status PassReader::Begin(const FrameDecodingState& state, const VarDctGroup& group, size_t pass,
                         BitReader& reader) {
  shared_ = &state.shared;
  group_ = &group;
  orders_ = shared_->CoeffOrders(pass);
  reader_ = &reader;

  const size_t histogram_set = reader.ReadBits32(CeilLog2(shared_->num_histogram_sets));
  VORN_REQUIRE(histogram_set < shared_->num_histogram_sets);
  const PassCode& pass_code = state.pass_codes[pass];
  histograms_ = pass_code.context_map.data() +
                histogram_set * NumAcContexts(shared_->block_contexts.num_contexts);

  // The count takes the place of at least one coefficient that is never coded.
  const size_t max_values = 3 * kBlockSize * group.blocks().xsize * group.blocks().ysize;
  VORN_TRY_ASSIGN(symbols_,
                  MakeSymbolReader(pass_code.code, reader, /*distance_multiplier=*/0, max_values));
  return Status::Ok();
}

size_t PassReader::BlockContext(const Varblock& varblock, size_t channel) const {
  const Rect& blocks = group_->blocks();
  const uint8_t lf_context = blocks.Row(shared_->lf_contexts, varblock.by)[varblock.bx];
  // The channel's own column, but the frame's row: the format has it so.
  const int32_t quant =
      blocks.Row(shared_->raw_quant_field, varblock.by)[group_->ChannelX(varblock, channel)];
  return shared_->block_contexts.Context(lf_context, quant, CoeffOrderBucket(varblock.kind),
                                         channel);
}

Status PassReader::DecodeAcVarblock(const Varblock& varblock, size_t channel,
                                    CodedCoefficient* storage, SparseCoefficients* result) {
  const TransformKind kind = varblock.kind;
  const size_t x = group_->ChannelX(varblock, channel);
  const size_t y = group_->ChannelY(varblock, channel);
  const size_t block_context = BlockContext(varblock, channel);
  const size_t num_block_contexts = shared_->block_contexts.num_contexts;
  const size_t count_context = NonZeroCountContext(non_zero_counts_[channel].Predict(x, y),
                                                   block_context, num_block_contexts);
  const uint8_t* coefficient_histograms =
      histograms_ + CoefficientContextBase(block_context, num_block_contexts);

  size_t count = 0;
  VORN_REQUIRE(symbols_.WithCoding([&](auto coding) VORN_INLINE_LAMBDA {
    SymbolCursor<decltype(coding)> cursor(symbols_, *reader_);
    count = cursor.ReadValue(histograms_[count_context]);
    if (count == 0) return true;
    return count <= CoefficientCount(kind) - CoveredBlocks(kind) &&
           ReadCoefficients(cursor, coefficient_histograms, kind, count, storage);
  }));
  non_zero_counts_[channel].Record(x, y, kind, count);
  *result = {{storage, count}, orders_ + CoeffOrderOffset(CoeffOrderBucket(kind), channel)};
  return Status::Ok();
}

}  // namespace vorn
