/*
 * Checks how UnpackAcMetadata turns decoded metadata channels into per-block state, and which
 * input it refuses. A fixture sizes the shared frame state from a stream's header and fills the
 * channels by hand, so no entropy decoding is involved. The tests then look at the status, the
 * returned set of kinds and the fields written to the shared state.
 */
#include "vorn/frame/ac_metadata.h"

#include <gtest/gtest.h>

#include "support/expect_status.h"
#include "support/stream_builder.h"
#include "vorn/base/plane_ops.h"

namespace vorn::test {
namespace {

constexpr int32_t k8x8 = 0;
constexpr int32_t k16x16 = 4;
constexpr int32_t kTall = 6;
constexpr int32_t kWide = 7;

// A frame of one LF group, two blocks high.
struct MetadataFixture {
  // `value` is every quantisation value and chroma-from-luma factor.
  MetadataFixture(size_t xsize_blocks, const std::vector<int32_t>& kinds, int32_t value = 0,
                  int32_t sharpness = 0)
      : blocks{0, 0, xsize_blocks, 2} {
    const StreamBuilder stream(8 * xsize_blocks, 16);
    EXPECT_OK(shared.InitForFrame(stream.VarDctFrame().header));
    image.channels = DescribeAcMetadataChannels(blocks, kinds.size());
    for (ModularChannel& channel : image.channels) {
      EXPECT_OK(channel.Shrink(DefaultMemoryManager()));
      FillPlane(&channel == &image.channels.back() ? sharpness : value, &channel.plane);
    }
    // Has to follow the fill, which would otherwise overwrite the kinds. The rest of this channel
    // keeps `value`.
    std::copy(kinds.begin(), kinds.end(), image.channels[2].Row(0));
  }

  ValueOrStatus<uint32_t> Unpack(const ChromaSubsampling& subsampling = {}) {
    return UnpackAcMetadata(image, blocks, subsampling, shared);
  }

  Rect blocks;
  SharedFrameState shared{DefaultMemoryManager()};
  ModularImage image;
};

std::vector<int32_t> SingleBlocksWithOneWideAt(size_t position) {
  std::vector<int32_t> kinds(80, k8x8);
  kinds[position] = kWide;
  return kinds;
}

// A kind is placed at the next free block in raster order. In "overlap" the 8x8 block takes (0, 0)
// and the tall one fills column 1, so the wide one starts at (0, 1) and runs into it. Groups are
// 32 blocks wide: a wide block at 30 ends with its group, one at 31 straddles two.
TEST(AcMetadata, VarblocksMustTileTheGroups) {
  const struct {
    const char* name;
    size_t xsize_blocks;
    std::vector<int32_t> kinds;
    bool valid;
  } cases[] = {
      {"exact", 3, {kTall, k16x16}, true},
      {"kinds left over", 2, {k16x16, 99}, true},
      {"too few", 2, {kWide, k8x8}, false},
      {"unknown kind", 1, {27, k8x8}, false},
      {"negative kind", 1, {-1, k8x8}, false},
      {"past the right edge", 1, {kWide, k8x8}, false},
      {"past the bottom edge", 1, {k8x8, kTall}, false},
      {"overlap", 2, {k8x8, kTall, kWide}, false},
      {"up to a group's edge", 40, SingleBlocksWithOneWideAt(30), true},
      {"across a group's edge", 40, SingleBlocksWithOneWideAt(31), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MetadataFixture(c.xsize_blocks, c.kinds).Unpack().ok(), c.valid) << c.name;

  ChromaSubsampling subsampled;
  // This kind tiles the 2x2 blocks exactly, so only the subsampling can be the reason for refusal.
  subsampled.modes = {0, 1, 0};
  EXPECT_FALSE(MetadataFixture(2, {k16x16}).Unpack(subsampled).ok());
}

TEST(AcMetadata, ClampsFactorsAndQuantisationButRefusesBadSharpness) {
  for (const auto& [value, factor, quant] : {std::tuple(300, 127, 256), {-300, -128, 1}}) {
    MetadataFixture fixture(3, {kTall, k16x16}, value, 7);
    // The result has one bit for each kind that occurs, here bits 6 and 4.
    EXPECT_EQ(Must(fixture.Unpack()), 1u << kTall | 1u << k16x16);
    EXPECT_EQ(fixture.shared.chroma_from_luma.b_factors.Row(0)[0], factor);
    EXPECT_EQ(fixture.shared.raw_quant_field.Row(0)[1], quant);
  }
  // These are the neighbours of the accepted range; the 7 used above is its upper end.
  for (const int32_t sharpness : {-1, 8})
    EXPECT_FALSE(MetadataFixture(1, {kTall}, 0, sharpness).Unpack().ok());
}

}  // namespace
}  // namespace vorn::test
