/*
 * Writes a flag bit, the permutation if there is one, and then the byte length of each section,
 * with padding after the permutation and after the lengths. The combined function derives the
 * lengths from finished sections and calls the two parts in that order.
 */
#include "vorn/encoder/frame/toc_writer.h"

#include <vector>

#include "vorn/entropy/encode/permutation_writer.h"
#include "vorn/frame/frame_toc.h"

namespace vorn {

Status WriteTocPermutation(Span<const uint32_t> permutation, BitWriter& writer,
                           EncoderStatsRecord* stats) {
  VORN_TRY(writer.WriteField(1, !permutation.empty(), StatsLayer::kToc, stats));
  if (!permutation.empty()) {
    VORN_TRY(WritePermutation(permutation, /*skip=*/0, writer, StatsLayer::kToc, stats));
  }
  return writer.WritePadding(StatsLayer::kToc, stats);
}

Status WriteTocEntries(Span<const uint64_t> sizes, BitWriter& writer, EncoderStatsRecord* stats) {
  return writer.WriteWithBudget(MaxTocBits(sizes.size()), StatsLayer::kToc, stats, [&] {
    for (const uint64_t size : sizes) {
      // A section of 4 GiB or more fails here, where the cast below would cut its length short.
      VORN_REQUIRE(size <= UINT32_MAX);
      VORN_TRY(WriteU32Field(kTocSizeCoding, static_cast<uint32_t>(size), writer));
    }
    writer.ZeroPadToByte();
    return Status::Ok();
  });
}

Status WriteTocWithPermutation(Span<const BitWriter> sections, Span<const uint32_t> permutation,
                               BitWriter& writer, EncoderStatsRecord* stats) {
  VORN_REQUIRE(permutation.empty() || permutation.size() == sections.size());
  std::vector<uint64_t> sizes;
  for (const BitWriter& section : sections) {
    // Entries count whole bytes, so a section must have been padded before it gets here.
    VORN_REQUIRE(section.BitsWritten() % 8 == 0);
    sizes.push_back(section.BitsWritten() / 8);
  }
  VORN_TRY(WriteTocPermutation(permutation, writer, stats));
  return WriteTocEntries(sizes, writer, stats);
}

}  // namespace vorn
