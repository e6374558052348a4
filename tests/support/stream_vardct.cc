/*
 * Turns a VarDctRecipe into the VarDCT parts of a frame. The constructor places the varblocks
 * once, and later calls pick from that list, so metadata and coefficients agree on the blocks and
 * their order. For each pass, PutHfGlobal settles the scan orders, turns every group into tokens
 * and writes one code for them all; PutPassGroup merely writes the tokens kept from then, so it
 * has to come later. LF samples, block metadata and raw tables go through the ModularStreamWriter,
 * whose global tree must be settled before them.
 */
#include <algorithm>
#include <numeric>
#include <utility>

#include "support/stream_sections.h"
#include "vorn/entropy/encode/context_map_writer.h"
#include "vorn/entropy/encode/permutation_writer.h"

namespace vorn::test {
namespace {

// Each block context has 37 contexts for the number of non-zeros and 458 for coefficients.
constexpr size_t kContextsPerBlockContext = 495;
// Gives the channel at a place in the coding order and also the place of a channel, since swapping
// 0 and 1 is its own inverse.
constexpr size_t kChannelsYxb[] = {1, 0, 2};

// The map has 13 order buckets for each of three channels, Y first, and X and B share their
// contexts. Its largest value, 14, makes 15 block contexts.
VarDctRecipe::BlockContexts DefaultBlockContexts() {
  return {{}, {}, {0,  1,  2,  2,  3,  3,  4, 5, 6, 6, 6,  6,  6,  7,  8,  9,  9,  10, 11, 12,
                   13, 14, 14, 14, 14, 14, 7, 8, 9, 9, 10, 11, 12, 13, 14, 14, 14, 14, 14}};
}

// A value equal to a threshold stays in the lower class: with thresholds 5 and 10, 5 gives 0 and 6
// gives 1.
template <typename T>
size_t CountBelow(const std::vector<T>& thresholds, T value) {
  return std::count_if(thresholds.begin(), thresholds.end(), [&](T t) { return t < value; });
}

// Puts the lowest frequencies first in raster order, then follows diagonals whose direction
// alternates: DCT8X8 starts with 0, 1, 8, 16, 9, 2. In oblong shapes a step down counts as much as
// columns / rows steps across. No two positions have the same rank, so the sort has only one
// result.
std::vector<uint32_t> NaturalOrder(TransformKind kind) {
  const size_t rows = ShortSideBlocks(kind);
  const size_t columns = LongSideBlocks(kind);
  const auto rank = [&](size_t position) {
    const size_t x = position % (8 * columns);
    const size_t y = position / (8 * columns);
    if (x < columns && y < rows) return std::pair(size_t{0}, position);
    const size_t diagonal = x + y * (columns / rows);
    return std::pair(diagonal, diagonal % 2 == 0 ? x : y);
  };
  std::vector<uint32_t> order(CoefficientCount(kind));
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return rank(a) < rank(b); });
  return order;
}

// Both arguments are per covered block.
size_t ZeroDensityContext(size_t non_zeros_left, size_t k) {
  constexpr std::pair<size_t, size_t> kUpToCount[] = {{1, 0},    {2, 31},   {4, 62},   {8, 93},
                                                      {12, 123}, {20, 152}, {32, 180}, {63, 206}};
  // Needs 1 to 63 non-zeros, or the search runs off the table, and k of at least 1. With 3 left at
  // k = 20 it finds {4, 62} and gives 62 + 15 + 2 = 79. At most 64 - k can be left, so the largest
  // result is 228; doubled for `previous`, that makes 458 contexts.
  const auto* range = kUpToCount;
  while (non_zeros_left > range->first) ++range;
  return range->second + (k < 16 ? k - 1 : k < 32 ? 15 + (k - 16) / 2 : 23 + (k - 32) / 4);
}

void AddCoefficientTokens(const std::vector<int32_t>& scanned, size_t non_zeros, size_t base,
                          Tokens& tokens) {
  const size_t covered = scanned.size() / 64;
  // Before the first coefficient there is none to look at, so a sparse varblock counts as
  // following a non-zero: 4 non-zeros in a DCT8X8 give 1, 5 give 0.
  size_t previous = non_zeros <= 4 * covered;
  // Stops at the last non-zero, so trailing zeros are not coded. `non_zeros` must be the exact
  // count from `covered` on, or the scan would stop early or run past the end.
  for (size_t k = covered; non_zeros > 0; ++k) {
    tokens.AddSigned(
        base + 2 * ZeroDensityContext(DivCeil(non_zeros, covered), k / covered) + previous,
        scanned[k]);
    previous = scanned[k] != 0;
    non_zeros -= previous;
  }
}

void PutBands(const DctBandParams& params, SectionWriter& out) {
  out.Put(4, params.num_bands - 1);
  for (const auto& bands : params.bands) {
    // The first band of each channel is stored divided by 64, so 640 is written as 10.
    for (size_t i = 0; i < params.num_bands; ++i) out.PutF16(i == 0 ? bands[i] / 64 : bands[i]);
  }
}

}  // namespace

std::vector<PlacedVarblock> PlaceVarblocks(const FrameRecipe& frame) {
  const FrameSizes sizes = ComputeFrameSizes(frame.header);
  const size_t xsize = sizes.xsize_blocks;
  std::vector<uint8_t> taken(xsize * sizes.ysize_blocks);
  std::vector<PlacedVarblock> varblocks;
  for (size_t i = 0; i < taken.size(); ++i) {
    if (taken[i]) continue;
    const size_t bx = i % xsize;
    const size_t by = i / xsize;
    TransformKind kind = frame.vardct.kind(bx, by);
    const Rect rect = {bx, by, CoveredBlocksX(kind), CoveredBlocksY(kind)};
    // The bounds come first, since counting taken blocks could otherwise read past the row.
    // Checking the top row is enough: a varblock that covers a lower block began in this row or
    // above, so it covers this row in the same column too.
    const bool fits = rect.FitsIn(xsize, sizes.ysize_blocks) && bx % 32 + rect.xsize <= 32 &&
                      by % 32 + rect.ysize <= 32 &&
                      std::count(&taken[i], &taken[i] + rect.xsize, 1) == 0;
    if (!fits) kind = TransformKind::kDct8x8;
    for (size_t y = 0; y < CoveredBlocksY(kind); ++y)
      std::fill_n(&taken[i + y * xsize], CoveredBlocksX(kind), 1);
    varblocks.push_back({kind, bx, by});
  }
  return varblocks;
}

// Keeps references to the frame and `modular`, which must outlive the writer. Members are
// initialised in the order of their declaration, on which the uses of header_, recipe_ and
// contexts_ here rely. The map must not be empty, as its largest value is read.
VarDctWriter::VarDctWriter(const FrameRecipe& frame, const ModularStreamWriter& modular)
    : header_(frame.header),
      recipe_(frame.vardct),
      modular_(modular),
      sizes_(ComputeFrameSizes(header_)),
      varblocks_(PlaceVarblocks(frame)),
      contexts_(recipe_.block_contexts.value_or(DefaultBlockContexts())),
      num_block_contexts_(*std::max_element(contexts_.map.begin(), contexts_.map.end()) + 1) {}

void VarDctWriter::PutLfGlobal(SectionWriter& out) const {
  out.PutU32({BitsOffset(11, 1), BitsOffset(11, 2049), BitsOffset(12, 4097), BitsOffset(16, 8193)},
             recipe_.global_scale);
  out.PutU32({Val(16), BitsOffset(5, 1), BitsOffset(8, 1), BitsOffset(16, 1)}, recipe_.lf_quant);
  out.Put(1, !recipe_.block_contexts);
  if (recipe_.block_contexts) PutBlockContexts(out);

  out.Put(1, !recipe_.chroma_from_luma);
  if (const auto& fields = recipe_.chroma_from_luma) {
    out.PutU32({Val(84), Val(256), BitsOffset(8, 2), BitsOffset(16, 258)}, fields->color_factor);
    out.PutF16(fields->base_x);
    out.PutF16(fields->base_b);
    // The bias of 128 lets 8 bits hold -128 to 127; anything else ends the program in Put.
    out.Put(8, fields->lf_x + 128);
    out.Put(8, fields->lf_b + 128);
  }
}

void VarDctWriter::PutBlockContexts(SectionWriter& out) const {
  for (const std::vector<int32_t>& thresholds : contexts_.lf_thresholds) {
    out.Put(4, thresholds.size());
    for (const int32_t threshold : thresholds) {
      out.PutU32({Bits(4), BitsOffset(8, 16), BitsOffset(16, 272), BitsOffset(32, 65808)},
                 ZigZagEncode(threshold));
    }
  }
  out.Put(4, contexts_.quant_thresholds.size());
  for (const uint32_t threshold : contexts_.quant_thresholds) {
    // Thresholds start at 1, as 0 would wrap to a value too large for each of the four codings.
    out.PutU32({Bits(2), BitsOffset(3, 4), BitsOffset(5, 12), BitsOffset(8, 44)}, threshold - 1);
  }
  Check(WriteContextMapSection(contexts_.map, num_block_contexts_, out.bits, StatsLayer::kHeaders,
                               nullptr));
}

void VarDctWriter::PutLf(size_t lf_group, SectionWriter& out) const {
  const Rect blocks = sizes_.LfGroupBlockRect(lf_group);
  std::vector<ModularStreamWriter::Channel> channels;
  for (const size_t c : kChannelsYxb) {
    const size_t h = header_.chroma_subsampling.HShift(c);
    const size_t v = header_.chroma_subsampling.VShift(c);
    channels.push_back({{blocks.x0 >> h, blocks.y0 >> v, blocks.xsize >> h, blocks.ysize >> v},
                        [this, c](size_t x, size_t y) { return recipe_.lf(c, x, y); }});
  }
  out.Put(2, recipe_.lf_extra_precision);
  // The global tree predicts from the stream number, so it must match the decoder's count. With
  // two LF groups, LF has streams 1 and 2, the metadata 5 and 6, and the tables 7 onward.
  modular_.PutImage(1 + lf_group, channels, out);
}

std::vector<PlacedVarblock> VarDctWriter::VarblocksIn(const Rect& blocks) const {
  std::vector<PlacedVarblock> inside;
  for (const PlacedVarblock& varblock : varblocks_) {
    // Only the first block decides, so a varblock belongs to one group and is not coded twice.
    if (!blocks.Intersection({varblock.bx, varblock.by, 1, 1}).empty()) inside.push_back(varblock);
  }
  return inside;
}

void VarDctWriter::PutAcMetadata(size_t lf_group, SectionWriter& out) const {
  const Rect blocks = sizes_.LfGroupBlockRect(lf_group);
  const Rect tiles = {blocks.x0 / 8, blocks.y0 / 8, DivCeil(blocks.xsize, 8),
                      DivCeil(blocks.ysize, 8)};
  const std::vector<PlacedVarblock> varblocks = VarblocksIn(blocks);
  // One column per varblock, with its kind above its quantisation value less one, so 16 is stored
  // as 15.
  const auto kind_and_quant = [&](size_t i, size_t row) {
    const PlacedVarblock& varblock = varblocks[i];
    return row == 0 ? static_cast<int32_t>(varblock.kind)
                    : recipe_.quant(varblock.bx, varblock.by) - 1;
  };
  // There are at most as many varblocks as blocks, so the count less one fits: 100 blocks take 7
  // bits, for up to 99.
  out.Put(CeilLog2(blocks.xsize * blocks.ysize), varblocks.size() - 1);
  modular_.PutImage(1 + 2 * sizes_.num_lf_groups + lf_group,
                    {{tiles, recipe_.x_factor},
                     {tiles, recipe_.b_factor},
                     {{0, 0, varblocks.size(), 2}, kind_and_quant},
                     {blocks, recipe_.sharpness}},
                    out);
}

void VarDctWriter::PutQuantTable(size_t table, SectionWriter& out) const {
  const QuantTableEncoding& encoding = recipe_.tables[table];
  // For each channel, the first `num_scaled` values are stored divided by 64 and the rest as they
  // are.
  const auto put_parameters = [&](size_t count, size_t num_scaled) {
    for (const auto& values : encoding.parameters) {
      for (size_t i = 0; i < count; ++i) out.PutF16(i < num_scaled ? values[i] / 64 : values[i]);
    }
  };
  out.Put(3, static_cast<uint32_t>(encoding.mode));
  switch (encoding.mode) {
    case QuantEncodingMode::kLibrary:
      return;
    case QuantEncodingMode::kIdentity:
      return put_parameters(3, 3);
    case QuantEncodingMode::kDct2:
      return put_parameters(6, 6);
    case QuantEncodingMode::kDct4:
      put_parameters(2, 0);
      return PutBands(encoding.band_params, out);
    case QuantEncodingMode::kDct4x8:
      put_parameters(1, 0);
      return PutBands(encoding.band_params, out);
    case QuantEncodingMode::kAfv:
      put_parameters(9, 6);
      PutBands(encoding.band_params, out);
      return PutBands(encoding.afv_4x4_band_params, out);
    case QuantEncodingMode::kDct:
      return PutBands(encoding.band_params, out);
    case QuantEncodingMode::kRaw:
      break;
  }
  // Without prediction only the sequence of the samples matters, not the shape of the image.
  out.PutF16(encoding.raw_denominator);
  const auto value = [&](size_t i, size_t) { return encoding.raw_values[i]; };
  modular_.PutImage(1 + 3 * sizes_.num_lf_groups + table,
                    {{{0, 0, encoding.raw_values.size(), 1}, value}}, out);
}

VarDctWriter::Orders VarDctWriter::PutOrders(size_t pass, SectionWriter& out) const {
  uint32_t needed_buckets = recipe_.shuffled_buckets;
  for (const PlacedVarblock& varblock : varblocks_)
    needed_buckets |= 1u << CoeffOrderBucket(varblock.kind);
  Orders orders;
  Tokens tokens;
  for (size_t bucket = 0; bucket < kNumOrderBuckets; ++bucket) {
    if ((needed_buckets >> bucket & 1) == 0) continue;
    const TransformKind kind = FirstKindOfBucket(bucket);
    const std::vector<uint32_t> natural = NaturalOrder(kind);
    for (size_t c = 0; c < 3; ++c) {
      std::vector<uint32_t>& order = orders[bucket][c] = natural;
      if ((recipe_.shuffled_buckets >> bucket & 1) == 0) continue;
      // The lowest frequencies keep their places, since TokenizeGroup skips that many entries. The
      // seed differs by pass, bucket and channel: pass 1, bucket 2, channel 1 give (16 + 2) * 3 +
      // 1 = 55.
      order = RandomPermutation(natural.size(), CoveredBlocks(kind), (pass * 16 + bucket) * 3 + c);
      Check(MakePermutationTokens(order, CoveredBlocks(kind), &tokens.stream));
      // The stream codes places in the natural order, so the tokens are made before the entries
      // become layout positions.
      for (uint32_t& entry : order) entry = natural[entry];
    }
  }
  out.PutU32({Val(0x5F), Val(0x13), Val(0), Bits(13)}, recipe_.shuffled_buckets);
  if (recipe_.shuffled_buckets != 0) out.PutStream(8, std::move(tokens));
  return orders;
}

void VarDctWriter::PutHfGlobal(SectionWriter& out) {
  const bool all_default =
      std::all_of(recipe_.tables.begin(), recipe_.tables.end(),
                  [](const auto& table) { return table.mode == QuantEncodingMode::kLibrary; });
  out.Put(1, all_default);
  for (size_t table = 0; !all_default && table < kNumQuantTables; ++table)
    PutQuantTable(table, out);
  // The width comes from the number of groups, which is what limits the sets; a single group takes
  // 0 bits.
  out.Put(CeilLog2(sizes_.num_groups), recipe_.num_histogram_sets - 1);

  const size_t num_contexts =
      recipe_.num_histogram_sets * num_block_contexts_ * kContextsPerBlockContext;
  for (size_t index = 0; index < header_.passes.num_passes; ++index) {
    const Orders orders = PutOrders(index, out);
    Pass& pass = passes_.emplace_back();
    // The histograms must cover every group's tokens, changes by `tamper` included, so all groups
    // are done before the code is written.
    for (size_t group = 0; group < sizes_.num_groups; ++group) {
      pass.groups.push_back(TokenizeGroup(index, group, orders));
      if (recipe_.tamper) recipe_.tamper(pass.groups.back());
    }
    pass.code = out.PutCode(recipe_.entropy, num_contexts, pass.groups);
  }
}

size_t VarDctWriter::BlockContext(const PlacedVarblock& varblock, size_t channel) const {
  const ChromaSubsampling& subsampling = header_.chroma_subsampling;
  // Y's class varies fastest, then B's, then X's. With one threshold for Y and two for B, classes
  // 1 and 2 give 1 + 2 * 2 = 5.
  size_t lf_class = 0;
  size_t num_lf_classes = 1;
  for (const size_t c : {1, 2, 0}) {
    const int32_t lf =
        recipe_.lf(c, varblock.bx >> subsampling.HShift(c), varblock.by >> subsampling.VShift(c));
    lf_class += num_lf_classes * CountBelow(contexts_.lf_thresholds[c], lf);
    num_lf_classes *= contexts_.lf_thresholds[c].size() + 1;
  }
  // Only the class is reset; num_lf_classes still spaces the entries of the map below.
  if (header_.HasFlag(FrameFlag::kUseLfFrame)) lf_class = 0;

  // A subsampled channel looks at the block that has its own column number within the group.
  const size_t quant_x = varblock.bx / 32 * 32 + (varblock.bx % 32 >> subsampling.HShift(channel));
  const size_t quant_class =
      CountBelow<uint32_t>(contexts_.quant_thresholds, recipe_.quant(quant_x, varblock.by));
  // By default, Y with bucket 4 reads entry 4 of the map, which is 3, and X with bucket 0 reads
  // entry 13, which is 7.
  const size_t row = 13 * kChannelsYxb[channel] + CoeffOrderBucket(varblock.kind);
  return contexts_.map.at(
      lf_class + num_lf_classes * (quant_class + (contexts_.quant_thresholds.size() + 1) * row));
}

TokenStream VarDctWriter::TokenizeGroup(size_t pass, size_t group, const Orders& orders) const {
  const size_t set_offset =
      group % recipe_.num_histogram_sets * num_block_contexts_ * kContextsPerBlockContext;
  // Non-zeros per block, in each channel's own blocks and counted from the group's corner, so
  // prediction never looks into another group.
  size_t counts[3][32][32] = {};
  Tokens tokens;
  for (const PlacedVarblock& varblock : VarblocksIn(sizes_.GroupBlockRect(group))) {
    const size_t covered = CoveredBlocks(varblock.kind);
    for (const size_t c : kChannelsYxb) {
      const size_t h = header_.chroma_subsampling.HShift(c);
      const size_t v = header_.chroma_subsampling.VShift(c);
      if (varblock.bx % (1 << h) != 0 || varblock.by % (1 << v) != 0) continue;

      const std::vector<uint32_t>& order = orders[CoeffOrderBucket(varblock.kind)][c];
      std::vector<int32_t> scanned(order.size());
      for (size_t k = covered; k < order.size(); ++k)
        scanned[k] = recipe_.coefficient(pass, c, varblock, order[k]);
      const size_t non_zeros = scanned.size() - std::count(scanned.begin(), scanned.end(), 0);

      const size_t x = varblock.bx % 32 >> h;
      const size_t y = varblock.by % 32 >> v;
      // The first block is predicted as 32. Along the top row and the left column, the one
      // neighbour there is stands for both.
      const size_t top = y > 0 ? counts[c][y - 1][x] : x > 0 ? counts[c][y][x - 1] : 32;
      const size_t left = x > 0 ? counts[c][y][x - 1] : top;
      const size_t predicted = (top + left + 1) / 2;
      // Later predictions see the varblock's average, rounded up: 10 non-zeros in a DCT16X16 put 3
      // in each of its four blocks.
      for (size_t row = 0; row < CoveredBlocksY(varblock.kind); ++row) {
        std::fill_n(&counts[c][y + row][x], CoveredBlocksX(varblock.kind),
                    DivCeil(non_zeros, covered));
      }

      const size_t context = BlockContext(varblock, c);
      // Predictions below 8 have contexts of their own and larger ones share in pairs: 8 and 9
      // both give 8, and 63 gives 35, which stays below the 37 set aside.
      tokens.Add(set_offset + context +
                     num_block_contexts_ * (predicted < 8 ? predicted : 4 + predicted / 2),
                 non_zeros);
      AddCoefficientTokens(scanned, non_zeros,
                           set_offset + 37 * num_block_contexts_ + 458 * context, tokens);
    }
  }
  return std::move(tokens.stream);
}

void VarDctWriter::PutPassGroup(size_t pass, size_t group, SectionWriter& out) const {
  // Must name the set whose offset TokenizeGroup put into this group's contexts. With a single set
  // it takes 0 bits.
  out.Put(CeilLog2(recipe_.num_histogram_sets), group % recipe_.num_histogram_sets);
  out.PutTokens(passes_[pass].code, passes_[pass].groups[group]);
}

}  // namespace vorn::test
