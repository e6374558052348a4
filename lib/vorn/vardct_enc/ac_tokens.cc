/*
 * Writes, for each varblock and channel of a group, one token with the number of non-zero HF
 * coefficients and then one per coefficient in coding order, up to the last non-zero. MakeAcTokens
 * provides worst-case room, GroupTokenizer walks the varblocks and moves a single output cursor
 * through it, and the used part is copied into the result. A null cursor means failure and stops
 * all further output. Each channel has its own read position and map of earlier counts, so
 * varblocks must be visited in the order in which their coefficients are stored.
 */
#include "vorn/vardct_enc/ac_tokens.h"

#include <array>

#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"
#include "vorn/frame/vardct/channel_order.h"
#include "vorn/frame/vardct/coeff_contexts.h"
#include "vorn/frame/vardct/coeff_order.h"

namespace vorn {
namespace {

// Each zero adds -1 to its lane, so 60 zeros among 64 coefficients give 64 - 60 = 4. Non-zero
// values at the lowest frequencies are then taken off again.
size_t CountAcNonZeros(const int32_t* block, TransformKind kind) {
  const size_t count = CoefficientCount(kind);
  Int4 minus_zeros = 0;
  for (size_t i = 0; i < count; i += kBlockSize) {
    VORN_UNROLL
    for (size_t j = 0; j < kBlockSize; j += kLanes) {
      minus_zeros += FromMask(Load(block + i + j) == 0);
    }
  }
  size_t non_zeros = count + SumLanes(minus_zeros);
  // Recompressed JPEG files keep their DC among the coefficients.
  for (size_t y = 0; y < ShortSideBlocks(kind); ++y) {
    // The lowest frequencies fill the top left corner, one per covered block. With a long side of
    // two blocks a row has 16 coefficients, of which the first two are skipped.
    const int32_t* row = block + y * LongSideBlocks(kind) * kBlockDim;
    for (size_t x = 0; x < LongSideBlocks(kind); ++x) non_zeros -= row[x] != 0;
  }
  return non_zeros;
}

// Scans up to the last non-zero coefficient. Returns the end of the tokens, or null if the order
// does not reach them all.
EntropyToken* TokenizeCoefficients(const int32_t* block, const uint32_t* order, TransformKind kind,
                                   size_t non_zeros, size_t first_context,
                                   EntropyToken* VORN_RESTRICT out) {
  const size_t log2_blocks = Log2CoveredBlocks(kind);
  const size_t count = CoefficientCount(kind);
  bool previous = InitialPreviousNonZero(non_zeros, kind);
  // The order starts with the lowest frequencies, which `non_zeros` leaves out. With two
  // non-zeros, the values 5, 0, -1 give three tokens, and the zeros after them give none.
  for (size_t k = CoveredBlocks(kind); non_zeros > 0; ++k) {
    // An order that repeats one position and omits another may never bring the count to zero; this
    // keeps k within the order.
    if (VORN_UNLIKELY(k == count)) return nullptr;
    const int32_t value = block[order[k]];
    // Uses the count before this coefficient is taken off, which is what a decoder knows when it
    // reads the token.
    const size_t context =
        first_context + CoefficientTokenContext(non_zeros, k, log2_blocks, previous);
    *out++ = EntropyToken(static_cast<uint32_t>(context), ZigZagEncode(value));
    previous = value != 0;
    non_zeros -= previous;
  }
  return out;
}

// Good for a single Run, which uses up the read positions, the counts and the output cursor.
class GroupTokenizer {
 public:
  GroupTokenizer(const SharedFrameState& frame, const ChromaSubsampling& subsampling,
                 const CoefficientImage32& coefficients, size_t pass, size_t group,
                 EntropyToken* out)
      : frame_(frame),
        blocks_(frame.sizes.GroupBlockRect(group)),
        orders_(frame.CoeffOrders(pass)),
        out_(out) {
    for (size_t c = 0; c < 3; ++c) {
      channels_[c].next = coefficients.Row(c, group);
      channels_[c].hshift = subsampling.HShift(c);
      channels_[c].vshift = subsampling.VShift(c);
    }
  }

  // The end of the tokens, or null on failure.
  EntropyToken* Run() {
    frame_.transform_kinds.ForEachVarblock(
        blocks_, [this](size_t bx, size_t by, TransformKind kind) {
          for (const size_t c : kChannelCodingOrder) {
            // The walk cannot be broken off, so after a failure the remaining varblocks are passed
            // over.
            if (out_ != nullptr) TokenizeChannel(c, bx - blocks_.x0, by - blocks_.y0, kind);
          }
        });
    return out_;
  }

 private:
  struct Channel {
    const int32_t* next;
    size_t hshift;
    size_t vshift;
    NonZeroCountMap counts;
  };

  // (bx, by) is a block of the group at full resolution.
  void TokenizeChannel(size_t c, size_t bx, size_t by, TransformKind kind) {
    Channel& channel = channels_[c];
    const size_t x = bx >> channel.hshift;
    const size_t y = by >> channel.vshift;
    // A subsampled channel has a block only where the shifts lose nothing. With hshift = 1, bx = 2
    // gives x = 1 and is kept, while bx = 3 also gives 1 and is skipped.
    if (x << channel.hshift != bx || y << channel.vshift != by) return;

    const size_t bucket = CoeffOrderBucket(kind);
    // Decoders read the quantisation value at the subsampled column of the full-resolution row.
    const size_t block_context =
        frame_.block_contexts.Context(blocks_.Row(frame_.lf_contexts, by)[bx],
                                      blocks_.Row(frame_.raw_quant_field, by)[x], bucket, c);
    const size_t num_contexts = frame_.block_contexts.num_contexts;

    const size_t non_zeros = CountAcNonZeros(channel.next, kind);
    // The prediction has to come before Record, as a decoder does not know this varblock's own
    // count yet.
    const size_t count_context =
        NonZeroCountContext(channel.counts.Predict(x, y), block_context, num_contexts);
    channel.counts.Record(x, y, kind, non_zeros);
    *out_++ = EntropyToken(static_cast<uint32_t>(count_context), static_cast<uint32_t>(non_zeros));
    out_ =
        TokenizeCoefficients(channel.next, orders_ + CoeffOrderOffset(bucket, c), kind, non_zeros,
                             CoefficientContextBase(block_context, num_contexts), out_);
    // Advances only for varblocks that the channel has, whose coefficients follow each other
    // without gaps.
    channel.next += CoefficientCount(kind);
  }

  const SharedFrameState& frame_;
  Rect blocks_;
  const uint32_t* orders_;
  EntropyToken* out_;
  std::array<Channel, 3> channels_;
};

}  // namespace

ValueOrStatus<TokenStream> MakeAcTokens(const SharedFrameState& frame,
                                        const ChromaSubsampling& subsampling,
                                        const CoefficientImage32& coefficients, size_t pass,
                                        size_t group, TokenStream* scratch) {
  const Rect blocks = frame.sizes.GroupBlockRect(group);
  // Enough because a varblock of n blocks makes at most one count token and 64n - n coefficient
  // tokens: 1 + 63 = 64 for a single block.
  const size_t worst_case = 3 * blocks.xsize * blocks.ysize * kBlockSize;
  if (scratch->size() < worst_case) {
    *scratch = TokenStream(frame.memory);
    VORN_TRY(scratch->ResizeUninitialized(worst_case));
  }
  const EntropyToken* end =
      GroupTokenizer(frame, subsampling, coefficients, pass, group, scratch->data()).Run();
  // Must precede the subtraction below, which needs a real end pointer.
  VORN_REQUIRE(end != nullptr);

  TokenStream tokens(frame.memory);
  VORN_TRY(tokens.Append({scratch->data(), static_cast<size_t>(end - scratch->data())}));
  return tokens;
}

}  // namespace vorn
