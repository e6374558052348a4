#include "vorn/frame/lf_preview.h"

#include <algorithm>
#include <cstddef>

#include "vorn/base/integer_math.h"
#include "vorn/render/upsampler.h"

namespace vorn {
namespace {

constexpr int kLog2BlockDim = FloorLog2(kBlockDim);
constexpr size_t kBorder = Upsampler::kBorder;
constexpr size_t kWindowDim = kGroupDimInBlocks + 2 * kBorder;

// The LF values of a whole group and of its surroundings.
using LfWindow = float[kWindowDim][kWindowDim];

// `valid` is the part of the plane that the channel fills; it is mirrored at its edges.
void FillWindow(const FloatPlane& lf, const Rect& valid, const Rect& blocks, LfWindow& window) {
  const auto mirror = [](size_t origin, size_t i, size_t size) {
    return MirrorCoordinate(static_cast<ptrdiff_t>(origin + i) - ptrdiff_t{kBorder},
                            static_cast<ptrdiff_t>(size));
  };
  for (size_t y = 0; y < blocks.ysize + 2 * kBorder; ++y) {
    const float* row = lf.Row(mirror(blocks.y0, y, valid.ysize));
    for (size_t x = 0; x < kWindowDim; ++x) window[y][x] = row[mirror(blocks.x0, x, valid.xsize)];
  }
}

// The upsampler writes whole vectors of blocks, for which the region has no room.
void UpsampleWindow(const Upsampler& upsampler, const LfWindow& window, const Rect& blocks,
                    const PlaneRegion& region) {
  float pixels[kBlockDim][kGroupDim];
  float* out[kBlockDim];
  for (size_t i = 0; i < kBlockDim; ++i) out[i] = pixels[i];
  for (size_t y = 0; y < blocks.ysize; ++y) {
    const float* in[Upsampler::kKernelDim];
    for (size_t i = 0; i < Upsampler::kKernelDim; ++i) in[i] = window[y + i] + kBorder;
    upsampler.UpsampleRow(in, blocks.xsize, out);
    for (size_t i = 0; i < kBlockDim; ++i) {
      std::copy_n(pixels[i], blocks.xsize * kBlockDim, region.Row(y * kBlockDim + i));
    }
  }
}

}  // namespace

void DrawGroupFromLf(const FrameHeader& header, const FloatImage& lf, const VarDctGroup& group,
                     const PipelineGroupInput& input) {
  const Upsampler upsampler(header.headers->transform_data, kLog2BlockDim);
  for (size_t c = 0; c < 3; ++c) {
    const Rect valid = ChannelBlockRect(Rect::Of(lf), header.chroma_subsampling, c);
    LfWindow window;
    FillWindow(lf[c], valid, group.channel_blocks(c), window);
    UpsampleWindow(upsampler, window, group.channel_blocks(c), input.Region(c));
  }
}

}  // namespace vorn
