// Samples or codes the pixels of one group at a time, in scratch memory of its own.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "vorn/base/bit_writer.h"
#include "vorn/base/managed_array.h"
#include "vorn/fast_lossless/fast_palette.h"
#include "vorn/fast_lossless/fast_prefix_code.h"
#include "vorn/fast_lossless/sample_layout.h"
#include "vorn/fast_lossless/sample_rows.h"

namespace vorn {

// What decides how a frame's pixels become tokens.
struct FastCodingPlan {
  FastSampleLayout layout;
  bool one_group = false;
  std::optional<FastPalette> palette;
};

class FastGroupCoder {
 public:
  // For groups of up to the given size. `plan` outlives the coder.
  static ValueOrStatus<FastGroupCoder> Create(const FastCodingPlan& plan, size_t xsize,
                                              size_t ysize);

  // Counts the tokens of about `num_rows` rows in the middle of the group, by channel context.
  Status SampleGroupRows(const PixelRows& group, size_t num_rows,
                         std::array<FastTokenCounts, kFastMaxChannels>* counts);

  // Appends the group's channels, one after the other.
  Status EncodeFastGroup(const PixelRows& group, const FastPrefixCodes& codes, BitWriter* section);

 private:
  // Converts the pixels, and calls visit(rows, context) for each channel that is to be coded.
  template <typename Visit>
  Status ForEachChannel(const PixelRows& pixels, const Visit& visit);

  template <typename Input, typename Sample, typename Visit>
  Status ForEachSplitChannel(const PixelRows& pixels, const Visit& visit);

  template <typename Sample>
  SampleRows<Sample> RowsOf(size_t channel, const PixelRows& pixels);

  const FastCodingPlan* plan_ = nullptr;
  size_t channel_bytes_ = 0;
  AlignedBuffer samples_;
  ManagedArray<uint8_t> bits_;
};

// Appends the palette as a Modular channel with a column per entry and a row per image channel.
Status EncodePaletteColours(const FastPalette& palette, size_t channel_count,
                            const FastPrefixCode& code, BitWriter* section);

}  // namespace vorn
