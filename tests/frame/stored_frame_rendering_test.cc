/*
 * Checks that rendering from coefficients held in memory gives exactly the pixels that decoding
 * the bitstream gives. The frame is decoded once, for the expected pixels and the shared state;
 * its coefficients are then laid out per pass, and a second state made from that shared state
 * renders them on a thread pool.
 */
#include "vorn/frame/stored_frame_rendering.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/reference_frame.h"
#include "support/expect_status.h"
#include "support/thread_pool.h"
#include "vorn/base/plane_ops.h"
#include "vorn/frame/frame_decoder.h"

namespace vorn::test {
namespace {

// Lays the coefficients out by group, one varblock after another in placement order. The three
// channels share one running offset per group, which moves on only after all three are written.
CoefficientImage32 StoredPass(const FrameRecipe& frame, size_t pass, const FrameSizes& sizes) {
  CoefficientImage32 image = Must(CreateCoefficientImage<int32_t>(DefaultMemoryManager(), sizes));
  std::vector<size_t> offsets(sizes.num_groups);
  for (const PlacedVarblock& varblock : PlaceVarblocks(frame)) {
    // Groups are 32 blocks wide and high: with two groups in a row, block (33, 2) belongs to group
    // 1.
    const size_t group = varblock.by / 32 * sizes.xsize_groups + varblock.bx / 32;
    for (size_t i = 0; i < CoefficientCount(varblock.kind); ++i, ++offsets[group]) {
      for (size_t c = 0; c < 3; ++c)
        image.Row(c, group)[offsets[group]] = frame.vardct.coefficient(pass, c, varblock, i);
    }
  }
  return image;
}

TEST(StoredFrameRendering, GivesTheDecodersPixelsOnThreads) {
  const ThreadPool pool(3);
  for (const uint32_t num_passes : {1, 2}) {
    StreamBuilder stream(280, 40);
    stream.headers.metadata.extra_channels.resize(1);
    FrameRecipe frame = RandomVarDctFrame(stream);
    frame.vardct.kind = RandomSmallKind;
    frame.header.restoration_filter = RestorationFilter();
    frame.header.passes.num_passes = num_passes;
    // With two passes the first one's values count double; with one pass the shift is 0.
    frame.header.passes.shift[0] = num_passes - 1;
    const FrameExtent extent = stream.AddFrame(frame);
    const ByteSpan bytes = ByteSpan(stream.bytes()).subspan(extent.begin);

    // Decoding leaves the shared state as an encoder would have made it.
    FrameDecodingState decoding(DefaultMemoryManager());
    ImageWithMetadata decoded(DefaultMemoryManager(), &stream.headers.metadata);
    ASSERT_OK(decoding.output_color.InitFromMetadata(stream.headers));
    ASSERT_OK(
        DecodeFrameFromBuffer(decoding, stream.headers, bytes, RunnerHandle(), &decoded).status());
    std::vector<CoefficientImage32> passes;
    for (size_t pass = 0; pass < num_passes; ++pass)
      passes.push_back(StoredPass(frame, pass, decoding.shared.sizes));

    // Without XYB the scale is not coded, and a decoder takes it to be this.
    frame.header.x_qm_scale = 2;
    FrameDecodingState state(decoding.shared);
    ImageWithMetadata rendered(DefaultMemoryManager(), &stream.headers.metadata);
    ASSERT_OK(state.output_color.InitFromMetadata(stream.headers));
    ASSERT_OK(state.InitForFrame(frame.header));
    ASSERT_OK(state.BuildRenderPipeline(frame.header, &rendered, {}));
    for (int repeat = 0; repeat < 2; ++repeat) {
      ASSERT_OK(RenderFrameFromStoredCoefficients(frame.header, passes, pool.runner(), state));
      EXPECT_TRUE(AreNear(ToDoublePlanes(rendered.color), ToDoublePlanes(decoded.color), 0))
          << num_passes;
      // Clearing the image keeps the second round from passing on pixels left by the first.
      ZeroFillThreePlaneImage(&rendered.color);
    }
  }
}

}  // namespace
}  // namespace vorn::test
