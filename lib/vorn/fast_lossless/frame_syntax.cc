#include "vorn/fast_lossless/frame_syntax.h"

#include <initializer_list>

#include "vorn/frame/frame_toc.h"

namespace vorn {
namespace {

struct Field {
  uint32_t bits;
  uint32_t value;
};

Status WriteFields(std::initializer_list<Field> fields, BitWriter* writer) {
  return writer->WriteWithBudget(32 * fields.size(), [&] {
    for (const Field& field : fields) writer->Write(field.bits, field.value);
    return Status::Ok();
  });
}

// A selector of two bits, and the bits that it calls for.
constexpr Field Selected(uint32_t selector, uint32_t bits = 0, uint32_t value = 0) {
  return {2 + bits, selector | value << 2};
}

// The alphabet of 1 + 2^exponent + rest symbols.
constexpr Field AlphabetSize(uint32_t exponent, uint32_t rest) {
  return {5 + exponent, 1 | exponent << 1 | rest << 5};
}

constexpr Field SimpleContextMap(uint32_t entry_bits) { return {3, 1 | entry_bits << 1}; }
constexpr Field SimpleCode(uint32_t num_symbols) { return Selected(1, 2, num_symbols - 1); }

constexpr Field kPrefixCodes = {1, 1};
constexpr Field kSplitExponent0 = {4, 0};

// All contexts share a code that spends two bits on each of the tokens 0 to 3.
Status WriteTreeCode(BitWriter* writer) {
  constexpr Field kNoLz77 = {1, 0};
  constexpr Field kEqualLengths = {1, 0};
  VORN_TRY(WriteFields({kNoLz77, SimpleContextMap(0), kPrefixCodes, kSplitExponent0,
                        AlphabetSize(1, 1), SimpleCode(4)},
                       writer));
  return WriteFields({{2, 0}, {2, 1}, {2, 2}, {2, 3}, kEqualLengths}, writer);
}

// Splits on the channel number alone, into four leaves with the gradient predictor.
Status WriteTree(BitWriter* writer) {
  // Token and extra bits of the values 0 to 5.
  constexpr Field kCodedValues[] = {{2, 0}, {2, 2}, {3, 1}, {3, 5}, {4, 3}, {4, 7}};
  VORN_TRY(WriteTreeCode(writer));
  // Each split is (property + 1, zig-zagged threshold).
  for (size_t value : {1, 2, 1, 4, 1, 0}) VORN_TRY(WriteFields({kCodedValues[value]}, writer));
  for (size_t leaf = 0; leaf < kFastMaxChannels; ++leaf) {
    for (size_t value : {0, 5, 0, 0, 0}) VORN_TRY(WriteFields({kCodedValues[value]}, writer));
  }
  return Status::Ok();
}

Status WriteLz77Settings(BitWriter* writer) {
  constexpr Field kEnabled = {1, 1};
  constexpr Field kMinSymbol224 = Selected(0);
  constexpr Field kMinLength7 = Selected(2, 2, 2);
  constexpr Field kSplitExponent4 = {4, 4};
  constexpr Field kNoBitsInToken = {6, 0};
  return WriteFields({kEnabled, kMinSymbol224, kMinLength7, kSplitExponent4, kNoBitsInToken},
                     writer);
}

// Cluster 0 serves the LZ77 distance, and cluster c + 1 channel c.
Status WriteEntropyCode(const FastPrefixCodes& codes, BitWriter* writer) {
  VORN_TRY(WriteLz77Settings(writer));
  // The contexts are the leaves of channels 3 to 0, and the distance.
  VORN_TRY(WriteFields({SimpleContextMap(3), {3, 4}, {3, 3}, {3, 2}, {3, 1}, {3, 0}}, writer));
  VORN_TRY(WriteFields({kPrefixCodes}, writer));
  for (size_t c = 0; c <= codes.size(); ++c) VORN_TRY(WriteFields({kSplitExponent0}, writer));
  VORN_TRY(WriteFields({AlphabetSize(0, 0)}, writer));
  for (size_t c = 0; c < codes.size(); ++c) VORN_TRY(WriteFields({AlphabetSize(8, 0)}, writer));

  // The only distance is symbol 1, the previous sample, which therefore takes no bits.
  VORN_TRY(WriteFields({SimpleCode(1), {1, 1}}, writer));
  for (const FastPrefixCode& code : codes) VORN_TRY(WriteFastPrefixCode(code, writer));
  return Status::Ok();
}

constexpr Field kUseGlobalTree = {1, 1};
constexpr Field kDefaultWeightedPredictor = {1, 1};
constexpr Field kNoTransform = {2, 0};
constexpr Field kOneTransform = {2, 1};
constexpr Field kFromChannel0 = {5, 0};

Status WritePaletteTransform(const FastPalette& palette, size_t channel_count, BitWriter* writer) {
  constexpr Field kChannelCounts[] = {Selected(0), Selected(3, 13, 1), Selected(1), Selected(2)};
  const auto entries = static_cast<uint32_t>(palette.entries().size());
  return WriteFields(
      {
          kOneTransform,
          {2, 1},  // Palette.
          kFromChannel0,
          kChannelCounts[channel_count - 1],
          entries < 256 ? Selected(0, 8, entries) : Selected(1, 10, entries - 256),
          {2, 0},  // No delta entries,
          {4, 0},  // so their predictor does not matter.
      },
      writer);
}

// The selector of a TOC entry.
uint32_t TocBucket(size_t size) {
  uint32_t bucket = 3;
  while (size < kTocSizeCoding.choices[bucket].offset) --bucket;
  return bucket;
}

size_t TocEntryBits(uint32_t bucket) {
  return kU32SelectorBits + kTocSizeCoding.choices[bucket].extra_bits;
}

}  // namespace

Status WriteGlobalSection(const FastCodingPlan& plan, const FastPrefixCodes& codes,
                          BitWriter* writer) {
  VORN_TRY(WriteFields({{1, 1}, {1, 1}}, writer));  // Default LF dequantisation; a global tree.
  VORN_TRY(WriteTree(writer));
  VORN_TRY(WriteEntropyCode(codes, writer));
  VORN_TRY(WriteFields({kUseGlobalTree, kDefaultWeightedPredictor}, writer));
  if (plan.palette) {
    VORN_TRY(WritePaletteTransform(*plan.palette, plan.layout.channel_count, writer));
    VORN_TRY(EncodePaletteColours(*plan.palette, plan.layout.channel_count, codes[0], writer));
  } else if (plan.layout.HasColor()) {
    constexpr Field kRct = {2, 0};
    constexpr Field kYCoCg = {2, 0};
    VORN_TRY(WriteFields({kOneTransform, kRct, kFromChannel0, kYCoCg}, writer));
  } else {
    VORN_TRY(WriteFields({kNoTransform}, writer));
  }
  if (!plan.one_group) writer->ZeroPadToByte();
  return Status::Ok();
}

Status WriteFastGroupHeader(BitWriter* writer) {
  return WriteFields({kUseGlobalTree, kDefaultWeightedPredictor, kNoTransform}, writer);
}

Status WriteHeaderAndToc(bool has_alpha, bool is_last, Span<const uint32_t> section_sizes,
                         BitWriter* writer) {
  const uint32_t alpha_field = has_alpha ? 2 : 0;
  VORN_TRY(WriteFields(
      {
          {1, 0},                    // Not all defaults:
          {2, 0},                    // a regular frame,
          {1, 1},                    // Modular,
          {2, 0},                    // without flags,
          {1, 0},                    // YCbCr,
          {2, 0},                    // or upsampling of colour
          {alpha_field, 0},          // or alpha,
          {2, kFastGroupSizeShift},  // in groups of 256,
          {2, 0},                    // in one pass,
          {1, 0},                    // not cropped,
          {2, 0},                    // replacing colour
          {alpha_field, 0},          // and alpha.
          {1, is_last},              // Last, or else
          {is_last ? 0u : 3u, 0},    // saved in slot 0, after the colour transform.
          {2, 0},                    // No name.
          {1, 0},                    // The restoration filter is not the default:
          {1, 0},                    // no smoothing,
          {2, 0},                    // no edge-preserving filter,
          {2, 0},                    // no extensions.
          {2, 0},                    // No extensions of the header.
          {1, 0},                    // The TOC is not permuted.
      },
      writer));
  writer->ZeroPadToByte();
  return writer->WriteWithBudget(MaxTocBits(section_sizes.size()), [&] {
    for (uint32_t size : section_sizes) VORN_TRY(WriteU32Field(kTocSizeCoding, size, *writer));
    writer->ZeroPadToByte();
    return Status::Ok();
  });
}

StreamedLayout PlanStreamedLayout(uint32_t global_size, size_t num_lf_groups, size_t num_groups) {
  constexpr size_t kMaxHeaderBytes = 5;
  const size_t empty_entry = TocEntryBits(0);
  const size_t longest_group_entry = TocEntryBits(2);
  const size_t max_padding = 1 + DivCeil((longest_group_entry - empty_entry) * num_groups, 8);

  // Padding must not move the global section's entry into a longer form.
  uint32_t floor = global_size;
  while (TocBucket(floor + max_padding) > TocBucket(floor)) {
    floor = kTocSizeCoding.choices[TocBucket(floor + max_padding)].offset;
  }
  const size_t toc_bits = TocEntryBits(TocBucket(floor)) + (num_lf_groups + 1) * empty_entry +
                          num_groups * longest_group_entry;
  return {kMaxHeaderBytes + DivCeil(toc_bits, 8) + floor, floor};
}

}  // namespace vorn
