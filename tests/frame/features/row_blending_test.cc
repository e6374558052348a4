/*
 * Checks the arithmetic of blending a layer with a background, operation by operation, and the
 * division by alpha that undoes premultiplication. Blend makes every channel a row of one sample,
 * calls BlendRowChannels with the output laid over either input, and returns the result once both
 * agree. The first operation in a list serves all three colours, and the following ones serve the
 * extra channels in order.
 */
#include "vorn/frame/features/row_blending.h"

#include <gmock/gmock.h>

#include <cmath>
#include <vector>

#include "support/expect_status.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;
using testing::FloatNear;
using testing::Pointwise;

// Three colours, then the extra channels.
using Pixel = std::vector<float>;

std::vector<ExtraChannelInfo> ExtraChannels(std::initializer_list<ExtraChannelType> types,
                                            bool premultiplied = false) {
  std::vector<ExtraChannelInfo> channels;
  for (const ExtraChannelType type : types) {
    channels.emplace_back().type = type;
    channels.back().alpha_associated = premultiplied;
  }
  return channels;
}

// Blends in place into either side, which must make no difference.
Pixel Blend(const Pixel& background, const Pixel& layer, const std::vector<BlendOpParams>& ops,
            const std::vector<ExtraChannelInfo>& extra_channels) {
  Pixel results[2];
  for (const size_t target : {0, 1}) {
    Pixel sides[2] = {background, layer};
    std::vector<float*> rows[2];
    for (const size_t side : {0, 1}) {
      for (float& sample : sides[side]) rows[side].push_back(&sample);
    }
    ManagedVector<float> scratch(DefaultMemoryManager());
    // Since the output is also an input, overwriting an alpha before the other channels have used
    // it would make the two results differ.
    EXPECT_OK(BlendRowChannels({rows[0].data(), rows[1].data(), rows[target].data()}, 1, ops,
                               extra_channels, &scratch));
    results[target] = sides[target];
  }
  EXPECT_EQ(results[0], results[1]);
  return results[0];
}

// The channels are the colours, alpha, and a depth that is blended like the colours.
TEST(RowBlending, EveryOperationMatchesValuesWorkedByHand) {
  const Pixel background = {0.8f, 0.0f, 2.0f, 0.5f, 0.8f};
  const Pixel layer = {0.4f, 1.0f, -1.0f, 0.25f, 0.4f};
  // The alphas are 0.5 and 0.25, so both alpha blends give 1 - 0.5 * 0.75 = 0.625. For the first
  // colour, blending above gives (0.4 * 0.25 + 0.8 * 0.5 * 0.75) / 0.625 = 0.64, or 0.4 + 0.8 *
  // 0.75 = 1 if premultiplied. Weighted addition scales the upper side only, 0.8 + 0.4 * 0.25 =
  // 0.9, and keeps the alpha of the lower one. The variants named below swap the two sides.
  const struct {
    BlendOp op;
    bool premultiplied;
    Pixel expected;
  } kCases[] = {
      {BlendOp::kKeep, false, background},
      {BlendOp::kReplace, false, layer},
      {BlendOp::kAdd, false, {1.2f, 1.0f, 1.0f, 0.75f, 1.2f}},
      {BlendOp::kMultiply, false, {0.32f, 0.0f, -2.0f, 0.125f, 0.32f}},
      {BlendOp::kAlphaBlendAbove, false, {0.64f, 0.4f, 0.8f, 0.625f, 0.64f}},
      {BlendOp::kAlphaBlendBelow, false, {0.72f, 0.2f, 1.4f, 0.625f, 0.72f}},
      {BlendOp::kAlphaBlendAbove, true, {1.0f, 1.0f, 0.5f, 0.625f, 1.0f}},
      {BlendOp::kAlphaBlendBelow, true, {1.0f, 0.5f, 1.5f, 0.625f, 1.0f}},
      {BlendOp::kWeightedAddAbove, false, {0.9f, 0.25f, 1.75f, 0.5f, 0.9f}},
      {BlendOp::kWeightedAddBelow, false, {0.8f, 1.0f, 0.0f, 0.25f, 0.8f}},
  };
  for (const auto& c : kCases) {
    const auto extra =
        ExtraChannels({ExtraChannelType::kAlpha, ExtraChannelType::kDepth}, c.premultiplied);
    EXPECT_THAT(Blend(background, layer, {{c.op}, {c.op}, {c.op}}, extra),
                Pointwise(FloatNear(1e-6f), c.expected))
        << static_cast<int>(c.op);
  }
}

TEST(RowBlending, AlphaBlendedColorsOverruleTheOperationOfTheirAlpha) {
  const auto extra = ExtraChannels({ExtraChannelType::kAlpha, ExtraChannelType::kAlpha}, true);
  // The colours use the second alpha: 0 + 1 * (1 - 0.25) = 0.75. That alpha becomes 1 - 0.75 * 0.5
  // = 0.625 instead of the sum 0.75 that its own operation asks for. The first alpha is not
  // involved and is added as usual, 0.5 + 1.
  EXPECT_THAT(Blend({1, 1, 1, 0.5f, 0.5f}, {0, 0, 0, 1, 0.25f},
                    {{BlendOp::kAlphaBlendAbove, 1}, {BlendOp::kAdd}, {BlendOp::kAdd}}, extra),
              ElementsAre(0.75f, 0.75f, 0.75f, 1.5f, 0.625f));
}

TEST(RowBlending, WithoutAlphaTheLayerIsOpaque) {
  // Index 7 names no channel, and must not be looked up when there are none.
  EXPECT_THAT(Blend({1, 2, 3}, {4, 5, 6}, {{BlendOp::kAlphaBlendBelow, 7}}, {}),
              ElementsAre(4, 5, 6));
  // The depth is 0 on both sides. If it were mistaken for alpha, the colours would stay at 1, 2,
  // 3.
  EXPECT_THAT(Blend({1, 2, 3, 0}, {4, 5, 6, 0}, {{BlendOp::kWeightedAddAbove}, {}},
                    ExtraChannels({ExtraChannelType::kDepth})),
              ElementsAre(5, 7, 9, 0));
}

TEST(RowBlending, ClampsOnlyOnRequest) {
  const auto extra = ExtraChannels({ExtraChannelType::kAlpha});
  // An opaque black background and a white layer make the resulting colour equal to the weight
  // that was applied. NaN is clamped to 1.
  const struct {
    float alpha;
    bool clamp;
    float weight;
  } kCases[] = {{1.5f, true, 1}, {-0.5f, true, 0}, {NAN, true, 1}, {1.5f, false, 1.5f}};
  for (const auto& c : kCases) {
    for (const BlendOp op : {BlendOp::kAlphaBlendAbove, BlendOp::kWeightedAddAbove}) {
      EXPECT_EQ(Blend({0, 0, 0, 1}, {1, 1, 1, c.alpha}, {{op, 0, c.clamp}, {}}, extra)[0],
                c.weight);
    }
    // For a multiplication it is the layer's sample itself that is clamped, not an alpha.
    EXPECT_EQ(Blend({1, 1, 1}, {c.alpha, 0, 0}, {{BlendOp::kMultiply, 0, c.clamp}}, {})[0],
              c.weight);
  }
}

TEST(RowBlending, NothingDividesByZeroAlpha) {
  // Both alphas are 0, and so is the blended one; dividing by it would give NaN where 0 is
  // expected.
  EXPECT_THAT(Blend({1, 1, 1, 0}, {1, 1, 1, 0}, {{BlendOp::kAlphaBlendAbove}, {}},
                    ExtraChannels({ExtraChannelType::kAlpha})),
              testing::Each(0));

  float colors[3][3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  const float alpha[] = {0.5f, 0, NAN};
  UnpremultiplyRow(colors[0], colors[1], colors[2], alpha, 3);
  // The divisor does not fall below 2^-26: 3 / 0.5 is 6, while alphas of 0 and NaN both give 3 *
  // 2^26.
  EXPECT_THAT(colors[2], ElementsAre(6, 3 << 26, 3 << 26));
}

}  // namespace
}  // namespace vorn::test
