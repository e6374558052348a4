/*
 * Converts the pixels of one group into samples and passes them through a RowTokenizer, whose sink
 * either counts tokens or writes their bits. Sampling and encoding share ForEachChannel, so the
 * channels, their order and their contexts agree between the statistics and the stream. The
 * coder's sample and bit buffers are filled anew by each call, so one coder handles one group at a
 * time. The palette's colours take the same path as a small channel, with buffers on the stack.
 */
#include "vorn/fast_lossless/group_coder.h"

#include <algorithm>

#include "vorn/fast_lossless/fast_bit_writer.h"
#include "vorn/fast_lossless/row_tokenizer.h"

namespace vorn {
namespace {

struct TokenCounter {
  // A run counts twice, as a raw zero and as a length token. A run of 40 has the value 32, hence
  // length token 12 + 5 = 17.
  void ZeroRun(uint32_t length) {
    ++counts->raw[0];
    ++counts->lz77[LzLengthToken(length - kMinZeroRun)];
  }
  void Literal(uint32_t zigzag) { ++counts->raw[ResidualToken(zigzag)]; }

  template <typename Zigzag>
  void TabledChunk(const Zigzag* zigzags) {
    for (size_t i = 0; i < kChunkSize; ++i) Literal(zigzags[i]);
  }

  FastTokenCounts* counts;
};

struct TokenWriter {
  // Lays out the zero's symbol, the length symbol and then the extra bits, lowest bits first, in a
  // single write. A run of 30 has the value 22, hence token 16 and four extra bits holding 22 - 16
  // = 6. A length below kMinZeroRun would wrap.
  VORN_INLINE void ZeroRun(uint32_t length) {
    const uint32_t value = length - kMinZeroRun;
    const BitPattern symbols = code->raw[0].Then(code->lz77[LzLengthToken(value)]);
    const uint32_t extra_bits = value < kNumDirectLzLengths ? 0 : FloorLog2(value);
    const uint64_t extra = value & LowBitsMask(extra_bits);
    writer.Write(symbols.length + extra_bits, symbols.bits | extra << symbols.length);
  }

  VORN_INLINE void Literal(uint32_t zigzag) {
    const BitPattern literal = code->Literal(zigzag);
    writer.Write(literal.length, literal.bits);
  }

  // The eight literals go out as 3, 3 and 2, to stay within what one write may hold. The table is
  // indexed unchecked, so every value must be below kNumTabledLiterals, which AddWholeChunk tests
  // first.
  template <typename Zigzag>
  VORN_INLINE void TabledChunk(const Zigzag* zigzags) {
    WriteTogether<3>(zigzags);
    WriteTogether<3>(zigzags + 3);
    WriteTogether<2>(zigzags + 6);
  }

  template <size_t kCount, typename Zigzag>
  VORN_INLINE void WriteTogether(const Zigzag* zigzags) {
    static_assert(kCount * FastPrefixCode::kMaxTabledLiteralBits <= BitWriter::kMaxBitsPerWrite);
    uint64_t bits = 0;
    uint32_t length = 0;
#pragma GCC unroll 3
    for (size_t i = 0; i < kCount; ++i) {
      const BitPattern& literal = code->literals[zigzags[i]];
      bits |= uint64_t{literal.bits} << length;
      length += literal.length;
    }
    writer.Write(length, bits);
  }

  const FastPrefixCode* code;
  FastBitWriter writer;
};

// A run costs less than its length in literals.
constexpr size_t BufferBytesFor(size_t num_samples) {
  // Room for one channel is enough, as each channel starts again at the front of the buffer.
  return FastBitWriter::BufferBytes(num_samples * FastPrefixCode::kMaxLiteralBits);
}

// Runs go on across rows, so the last one is still open after AddRows and would be missing from
// the stream without FlushRun. The tokenizer holds its own copy of the sink, which is why the
// writer is fetched back from it.
template <typename Sample>
VORN_NOINLINE Status EncodeChannel(SampleRows<Sample> rows, const FastPrefixCode& code,
                                   uint8_t* buffer, BitWriter* section) {
  RowTokenizer<Sample, TokenWriter> tokenizer({&code, FastBitWriter(buffer)});
  tokenizer.AddRows(rows, 0, rows.xsize);
  tokenizer.FlushRun();
  return tokenizer.sink().writer.AppendTo(section);
}

// Counts whole chunks only, and drops the run that is open at the end.
template <typename Sample>
void CountRowTokens(SampleRows<Sample> rows, size_t first_row, FastTokenCounts* counts) {
  // A width of 250 is counted up to column 248, and a group narrower than a chunk adds nothing.
  RowTokenizer<Sample, TokenCounter>({counts}).AddRows(rows, first_row,
                                                       rows.xsize / kChunkSize * kChunkSize);
}

}  // namespace

ValueOrStatus<FastGroupCoder> FastGroupCoder::Create(const FastCodingPlan& plan, size_t xsize,
                                                     size_t ysize) {
  // Differences of 15 and 16 bit samples can outgrow int16_t. This choice must match the sample
  // types in ForEachChannel, or the planes would be too small.
  const bool wide = plan.layout.DepthClass() == SampleDepthClass::kDepth15To16;
  const size_t sample_bytes = wide ? sizeof(int32_t) : sizeof(int16_t);
  FastGroupCoder coder;
  coder.plan_ = &plan;
  // For 256 by 256 samples of int16_t this is (8 + 256) * 256 * 2 = 135168 bytes, spare chunks
  // included.
  coder.channel_bytes_ = SampleRows<int16_t>::StrideFor(xsize) * ysize * sample_bytes;
  VORN_TRY_ASSIGN(
      coder.samples_,
      AllocateAligned(DefaultMemoryManager(), coder.channel_bytes_ * plan.layout.channel_count));
  VORN_TRY_ASSIGN(coder.bits_, ManagedArray<uint8_t>::Create(DefaultMemoryManager(),
                                                             BufferBytesFor(xsize * ysize)));
  return coder;
}

// The planes lie channel_bytes_ apart, but the row stride follows the width of these pixels. A
// smaller group therefore packs its rows at the front of each plane.
template <typename Sample>
SampleRows<Sample> FastGroupCoder::RowsOf(size_t channel, const PixelRows& pixels) {
  return {samples_.data<Sample>() + channel * channel_bytes_ / sizeof(Sample), pixels.xsize,
          pixels.ysize};
}

// All channels are split, and their bit depth checked, before the first visit, so a sample out of
// range fails before any token is counted or written.
template <typename Input, typename Sample, typename Visit>
Status FastGroupCoder::ForEachSplitChannel(const PixelRows& pixels, const Visit& visit) {
  const FastSampleLayout& layout = plan_->layout;
  GroupChannels<Sample> channels{};
  for (size_t c = 0; c < layout.channel_count; ++c) channels[c] = RowsOf<Sample>(c, pixels);
  VORN_TRY(SplitChannels<Input>(pixels, layout, channels));
  for (size_t c = 0; c < layout.channel_count; ++c) VORN_TRY(visit(channels[c], c));
  return Status::Ok();
}

template <typename Visit>
Status FastGroupCoder::ForEachChannel(const PixelRows& pixels, const Visit& visit) {
  if (plan_->palette) {
    const SampleRows<int16_t> indices = RowsOf<int16_t>(0, pixels);
    for (size_t y = 0; y < pixels.ysize; ++y) {
      plan_->palette->LookUpRow(pixels.Row(y), pixels.xsize, indices.Row(y));
    }
    // A lone group shares its stream with the palette, which is channel 0 there.
    return visit(indices, plan_->one_group ? 1 : 0);
  }
  // The first type is that of the input and the second that of the samples. Depths 9 to 14 take
  // the default: two bytes in, int16_t out.
  switch (plan_->layout.DepthClass()) {
    case SampleDepthClass::kDepth8OrLess:
      return ForEachSplitChannel<uint8_t, int16_t>(pixels, visit);
    case SampleDepthClass::kDepth15To16:
      return ForEachSplitChannel<uint16_t, int32_t>(pixels, visit);
    default:
      return ForEachSplitChannel<uint16_t, int16_t>(pixels, visit);
  }
}

// Adds to `counts`, so calls for several groups accumulate. For 16 rows of a group of 256, the
// band starts at row 120 and has 17 rows, of which rows 121 to 136 count. With a palette all 17
// count, the first one predicted like the top row of a group.
Status FastGroupCoder::SampleGroupRows(const PixelRows& group, size_t num_rows,
                                       std::array<FastTokenCounts, kFastMaxChannels>* counts) {
  const size_t top = (group.ysize - std::min(num_rows, group.ysize)) / 2;
  PixelRows band = group;
  band.first = group.Row(top);
  band.ysize = std::min(num_rows + 1, group.ysize - top);
  // Without a palette the band's first row only serves as the row above the second.
  const size_t first_counted = plan_->palette ? 0 : 1;
  return ForEachChannel(band, [&](auto rows, size_t context) {
    CountRowTokens(rows, first_counted, &(*counts)[context]);
    return Status::Ok();
  });
}

Status FastGroupCoder::EncodeFastGroup(const PixelRows& group, const FastPrefixCodes& codes,
                                       BitWriter* section) {
  return ForEachChannel(group, [&](auto rows, size_t context) {
    return EncodeChannel(rows, codes[context], bits_.data(), section);
  });
}

// Bits 8c to 8c + 7 of an entry are its sample in channel c, so 0x112233 gives 0x33, 0x22 and 0x11
// in rows 0 to 2. The arrays are sized for kMaxEntries entries and kFastMaxChannels channels,
// which the arguments must not exceed.
Status EncodePaletteColours(const FastPalette& palette, size_t channel_count,
                            const FastPrefixCode& code, BitWriter* section) {
  // Zeroed because prediction loads whole chunks: with 5 entries it also reads columns 5 to 7.
  int16_t samples[SampleRows<int16_t>::StrideFor(FastPalette::kMaxEntries) * kFastMaxChannels] = {};
  uint8_t buffer[BufferBytesFor(FastPalette::kMaxEntries * kFastMaxChannels)];
  const std::vector<PackedColour>& entries = palette.entries();
  const SampleRows<int16_t> rows{samples, entries.size(), channel_count};
  for (size_t c = 0; c < channel_count; ++c) {
    for (size_t i = 0; i < entries.size(); ++i) rows.Row(c)[i] = entries[i] >> (8 * c) & 0xFF;
  }
  return EncodeChannel(rows, code, buffer, section);
}

}  // namespace vorn
