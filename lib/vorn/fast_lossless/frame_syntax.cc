#include "vorn/fast_lossless/frame_syntax.h"

#include <initializer_list>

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

// Splits on the channel number alone, into four leaves with the gradient predictor.
Status WriteTree(BitWriter* writer) {
  VORN_TRY(WriteFields(
      {
          {1, 0},  // No LZ77.
          {1, 1},
          {2, 0},   // A simple context map: one cluster.
          {1, 1},   // Prefix codes.
          {4, 0},   // Split exponent 0.
          {6, 35},  // Four symbols,
          {2, 1},
          {2, 3},  // in a simple code:
          {2, 0},
          {2, 1},
          {2, 2},
          {2, 3},  // these,
          {1, 0},  // of two bits each.
      },
      writer));
  constexpr Field kCodedValues[] = {{2, 0}, {2, 2}, {3, 1}, {3, 5}, {4, 3}, {4, 7}};
  // Each split is (property + 1, zig-zagged threshold).
  for (size_t value : {1, 2, 1, 4, 1, 0}) VORN_TRY(WriteFields({kCodedValues[value]}, writer));
  for (size_t leaf = 0; leaf < kFastMaxChannels; ++leaf) {
    for (size_t value : {0, 5, 0, 0, 0}) VORN_TRY(WriteFields({kCodedValues[value]}, writer));
  }
  return Status::Ok();
}

// Cluster 0 serves the LZ77 distance, and cluster c + 1 channel c.
Status WriteEntropyCode(const FastPrefixCodes& codes, BitWriter* writer) {
  VORN_TRY(WriteFields(
      {
          {1, 1},   // LZ77,
          {2, 0},   // from symbol 224,
          {4, 10},  // copying at least 7,
          {4, 4},
          {3, 0},
          {3, 0},  // its lengths with split exponent 4.
          {1, 1},
          {2, 3},  // A simple context map of 3 bits an entry:
          {3, 4},
          {3, 3},
          {3, 2},
          {3, 1},
          {3, 0},   // the leaves of channels 3 to 0, the distance.
          {1, 1},   // Prefix codes.
          {20, 0},  // Split exponent 0 in all five clusters.
          {5, 1},   // Cluster 0 has two symbols,
      },
      writer));
  for (size_t c = 0; c < codes.size(); ++c) {
    VORN_TRY(WriteFields({{1, 1}, {4, 8}, {8, 0}}, writer));  // and the others 257.
  }
  // The only distance is symbol 1, the previous sample, which therefore takes no bits.
  VORN_TRY(WriteFields({{2, 1}, {2, 0}, {1, 1}}, writer));
  for (const FastPrefixCode& code : codes) VORN_TRY(WriteFastPrefixCode(code, writer));
  return Status::Ok();
}

constexpr Field kUseGlobalTree = {1, 1};
constexpr Field kDefaultWeightedPredictor = {1, 1};
constexpr Field kNoTransform = {2, 0};
constexpr Field kOneTransform = {2, 1};
constexpr Field kFromChannel0 = {5, 0};

// A selector of two bits, and the bits that it calls for.
constexpr Field Selected(uint32_t selector, uint32_t bits = 0, uint32_t value = 0) {
  return {2 + bits, selector | value << 2};
}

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

struct TocBucket {
  uint32_t first_size;
  uint32_t value_bits;
};
constexpr TocBucket kTocBuckets[] = {{0, 10}, {1024, 14}, {17408, 22}, {4211712, 30}};
constexpr uint32_t kTocSelectorBits = 2;

uint32_t TocBucketOf(size_t size) {
  uint32_t bucket = 3;
  while (size < kTocBuckets[bucket].first_size) --bucket;
  return bucket;
}

size_t TocEntryBits(uint32_t bucket) { return kTocSelectorBits + kTocBuckets[bucket].value_bits; }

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
          {1, 0},                  // Not all defaults:
          {2, 0},                  // a regular frame,
          {1, 1},                  // Modular,
          {2, 0},                  // without flags,
          {1, 0},                  // YCbCr,
          {2, 0},                  // or upsampling of colour
          {alpha_field, 0},        // or alpha,
          {2, 1},                  // in groups of 256,
          {2, 0},                  // in one pass,
          {1, 0},                  // not cropped,
          {2, 0},                  // replacing colour
          {alpha_field, 0},        // and alpha.
          {1, is_last},            //
          {is_last ? 0u : 3u, 0},  // Saved in slot 0, after the colour transform.
          {2, 0},                  // No name.
          {1, 0},                  // The restoration filter is not the default:
          {1, 0},                  // no smoothing,
          {2, 0},                  // no edge-preserving filter,
          {2, 0},                  // no extensions.
          {2, 0},                  // No extensions of the header.
          {1, 0},                  // The TOC is not permuted.
      },
      writer));
  writer->ZeroPadToByte();
  for (uint32_t size : section_sizes) {
    const uint32_t bucket = TocBucketOf(size);
    const TocBucket& range = kTocBuckets[bucket];
    VORN_TRY(WriteFields({Selected(bucket, range.value_bits, size - range.first_size)}, writer));
  }
  writer->ZeroPadToByte();
  return Status::Ok();
}

StreamedLayout PlanStreamedLayout(uint32_t global_size, size_t num_lf_groups, size_t num_groups) {
  constexpr size_t kMaxHeaderBytes = 5;
  const size_t empty_entry = TocEntryBits(0);
  const size_t longest_group_entry = TocEntryBits(2);
  const size_t max_padding = 1 + DivCeil((longest_group_entry - empty_entry) * num_groups, 8);

  StreamedLayout layout;
  layout.global_size_floor = global_size;
  while (TocBucketOf(layout.global_size_floor + max_padding) >
         TocBucketOf(layout.global_size_floor)) {
    layout.global_size_floor =
        kTocBuckets[TocBucketOf(layout.global_size_floor + max_padding)].first_size;
  }
  const size_t toc_bits = TocEntryBits(TocBucketOf(layout.global_size_floor)) +
                          (num_lf_groups + 1) * empty_entry + num_groups * longest_group_entry;
  layout.first_group_offset = kMaxHeaderBytes + DivCeil(toc_bits, 8) + layout.global_size_floor;
  return layout;
}

}  // namespace vorn
