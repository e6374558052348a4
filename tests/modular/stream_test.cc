/*
 * Sends modular images through the encoder and back, and checks the result against the original
 * samples, against reference tokens or against an expected error. An image may first be
 * transformed; it is then turned into tokens by a tree and written with an entropy code. The
 * decoder starts from an image that has shapes only and fills in the samples. Where streams share
 * a global tree, the tree and its code are written and read before the first stream.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "modular/reference_model.h"
#include "modular/stream_helpers.h"
#include "support/tracking_memory.h"
#include "vorn/modular/decode/modular_code.h"
#include "vorn/modular/encode/forward_transforms.h"
#include "vorn/modular/encode/palette_search.h"
#include "vorn/modular/stream_key.h"

namespace vorn::test {
namespace {

using ::testing::Each;

// Ramps with an edge, and noise that grows from the top down.
ModularImage Scene(size_t width, size_t height, size_t num_channels, int bit_depth = 8,
                   const VornMemoryManager* memory = DefaultMemoryManager()) {
  Random random(1);
  return MakeModularImage(
      width, height, num_channels,
      [&](int c, int x, int y) {
        // The noise bound starts again every 32 rows: nothing in rows 0 to 3, up to 7 in rows 28
        // to 31. At x = 20, y = 10 the level is 60 + c plus 0 to 2.
        const int64_t level = (x > y ? 3 * x + c : 200 - y) + random.Int(0, y % 32 / 4);
        // Spreads 0 to 255 over the bit depth: at 16 bits 255 becomes 65535, at 1 bit only 255
        // gives 1. At 32 bits 128 becomes 2155905152, so the cast turns levels from 128 up into
        // negative samples.
        return static_cast<int32_t>(level % 256 * ((int64_t{1} << bit_depth) - 1) / 255);
      },
      bit_depth, memory);
}

TEST(ModularStream, RoundTripsUnderEveryKindOfTree) {
  std::vector<ModularEncodeOptions> all_options;
  for (int kind = 0; kind <= 6; ++kind)
    all_options.emplace_back().tree_kind = static_cast<ModularTreeKind>(kind);
  all_options.emplace_back().predictor = Predictor::kWeighted;
  all_options.back().wp_parameter_set = 3;
  all_options.emplace_back().predictor = Predictor::kAny;
  // Properties from 16 up describe earlier channels, four for each, so 22 in the list below
  // belongs to the second of them.
  all_options.back().previous_channel_properties = 2;
  all_options.back().properties = {0, 2, 8, 15, 19, 22};
  for (const float fraction : {0.0f, -0.004f, 1e-20f})
    all_options.emplace_back().tree_sample_fraction = fraction;

  const ModularImage images[] = {Scene(1, 1, 1), Scene(1, 40, 2, 1), Scene(37, 30, 4, 16),
                                 Scene(20, 9, 1, 32)};
  for (size_t i = 0; i < all_options.size(); ++i) {
    SCOPED_TRACE(i);
    for (const ModularImage& image : images) ExpectDecodesTo(Encode(image, all_options[i]), image);
  }
}

// A decoder that forms the properties in wider arithmetic than 32 bits still walks each tree as the
// format does, because it splits on nothing that these samples make wrap.
TEST(ModularStream, TreesSplitOnNoPropertyThatTheSamplesMakeWrap) {
  std::vector<ModularEncodeOptions> all_options(6);
  all_options[0].tree_kind = ModularTreeKind::kGradientFixed;
  all_options[1].tree_kind = ModularTreeKind::kGradientFixed;
  all_options[1].previous_channel_properties = 1;
  all_options[3].predictor = Predictor::kAny;
  all_options[3].previous_channel_properties = 2;
  all_options[3].properties = {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 23};
  all_options[4].tree_mode = ModularTreeMode::kGradientOnly;
  all_options[5].tree_mode = ModularTreeMode::kWeightedOnly;

  // Of the second, only W + N - NW and what is made of it can wrap.
  const ModularImage images[] = {NormalFloatBits(32, 32, 3, 0),
                                 RandomModularImage(48, 48, 2, 0, 3 << 29)};
  // Samples of the second image end at 3 << 29 = 1610612736, so a difference of two fits in 32
  // bits, while W + N can reach 3221225472 and does not.
  for (size_t i = 0; i < all_options.size(); ++i) {
    for (const ModularImage& image : images) {
      SCOPED_TRACE(testing::Message() << i << " " << image.width);
      const Bytes bytes = Encode(image, all_options[i]);
      BitReader reader(bytes);
      ModularGroupHeader header;
      ASSERT_OK(ReadFieldBundle(reader, header));
      ModularCode code;
      ASSERT_OK(ReadModularCode(image.memory, reader, 1 << 20, &code));
      ModularImage copy = Must(image.DeepCopy());
      // A split on a wrapped property would send the two walks to different leaves, and the tokens
      // would then differ in context or value.
      EXPECT_TRUE(
          ReferenceTokens(copy, code.tree, header.weighted_params, 0) ==
          ReferenceTokens(copy, code.tree, header.weighted_params, 0, PropertyWidth::k64Bits));
      ExpectDecodesTo(bytes, image);
    }
  }
}

// Squeezed, these have empty channels that are wider than any other.
TEST(ModularStream, RoundTripsThinImagesThroughTransformsAndLz77) {
  for (const auto& [width, height] : {std::pair(201, 1), {1, 300}, {41, 23}}) {
    const ModularImage original = MakeModularImage(
        width, height, 3, [](int c, int x, int y) { return (x + y + c) % 5 * 37; });
    ModularImage image = Must(original.DeepCopy());
    // The colour transform goes first because it needs three channels of one shape, which the
    // squeeze breaks up. A transform that does not apply returns false, and the test would then
    // miss its subject.
    ASSERT_TRUE(Must(ApplyTransform(image, ModularTransform::Rct(0, kRctYCoCg), {}, {})));
    ASSERT_TRUE(Must(ApplyTransform(image, ModularTransform::DefaultSqueeze(), {}, {})));
    ModularEncodeOptions options;
    options.entropy.lz77_method = Lz77Method::kOptimal;
    ExpectDecodesTo(Encode(image, options), original);
  }
}

// The middle channel is 0 by 9: it has no samples, but 9 exceeds the limit of 8, so coding stops
// there. Channel 2 gets no plane although 4 by 4 would fit.
TEST(ModularStream, EndsAtTheFirstOversizedChannelEvenIfItIsEmpty) {
  ModularImage image = Scene(4, 4, 3);
  image.channels[1] = ModularChannel(0, 9);
  ModularEncodeOptions encode_options;
  ModularDecodeOptions decode_options;
  // Both sides need the same limit, or they disagree on where the stream ends.
  encode_options.max_channel_size = decode_options.max_channel_size = 8;

  const Bytes bytes = Encode(image, encode_options);
  BitReader reader(bytes);
  ModularImage decoded = ShapesOf(image);
  ModularGroupHeader header;
  ASSERT_OK(DecodeModularChannels(reader, decode_options, decoded, &header));
  EXPECT_EQ(SamplesOf(decoded.channels[0]), SamplesOf(image.channels[0]));
  EXPECT_TRUE(decoded.channels[2].plane.empty());
}

TEST(ModularStream, RefusesChannelsThatGroupsCouldNotHold) {
  // A group is 128 wide; an LF group, which takes channels with both shifts at least 3, is 1024.
  // So 128 >> 7 leaves one column and 128 >> 8 none, 1024 >> 10 leaves one and 1024 >> 11 none.
  const std::tuple<int, int, bool> cases[] = {
      {7, 0, true}, {8, 2, false}, {10, 3, true}, {3, 11, false}};
  for (const auto& [hshift, vshift, valid] : cases) {
    ModularImage image;
    image.channels.emplace_back(129, 1, hshift, vshift);
    EXPECT_EQ(image.CheckGroupShifts(128).ok(), valid) << hshift << " " << vshift;
  }
}

TEST(ModularStream, StreamsShareAGlobalTreeAndCode) {
  constexpr size_t kFirstStream = 21;
  const VornMemoryManager* memory = DefaultMemoryManager();
  ModularImage images[] = {Scene(30, 30, 2), RandomModularImage(20, 25, 1, -3, 3)};
  const ModularEncodeOptions options[2];
  const MaTree tree =
      CodedForm(Must(LearnTreeOfStreams(memory, images, options, kFirstStream, {})));
  ModularGroupHeader headers[2];
  TokenStream tokens[2] = {TokenStream(memory), TokenStream(memory)};
  uint32_t widths[2];
  for (size_t i = 0; i < 2; ++i) {
    // Both streams are tokenized before anything is written, because the one entropy code below is
    // built from the tokens and widths of the two together.
    ASSERT_OK(TokenizeModularStream(images[i], options[i], kFirstStream + i, tree, &headers[i],
                                    &tokens[i], &widths[i]));
  }

  BitWriter writer(memory);
  WriteTree(tree, writer);
  EntropyCoderOptions entropy;
  entropy.stream_widths = widths;
  BuiltEntropyCode code;
  ContextMap context_map;
  ASSERT_OK(EncodeTokenHistograms(memory, entropy, NumTreeContexts(tree), tokens, &code,
                                  &context_map, &writer, StatsLayer::kHeaders, nullptr)
                .status());
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_OK(WriteFieldBundle(headers[i], writer, StatsLayer::kHeaders, nullptr));
    ASSERT_OK(WriteTokensWithBudget(tokens[i], code, context_map, 0, writer, StatsLayer::kHeaders,
                                    nullptr));
  }

  BitReader reader(writer.Bytes());
  ModularCode global_code;
  ASSERT_OK(ReadModularCode(memory, reader, 1000, &global_code));
  for (size_t i = 0; i < 2; ++i) {
    ModularImage decoded = ShapesOf(images[i]);
    // The attempt without the global code must fail. It runs on a copy, so that the reader itself
    // still stands at the start of the stream for the real decode.
    BitReader copy = reader;
    EXPECT_ERROR(DecodeModularImage(copy, {kFirstStream + i, nullptr}, decoded));
    ASSERT_OK(DecodeModularImage(reader, {kFirstStream + i, &global_code}, decoded));
    EXPECT_EQ(ContentsOf(decoded), ContentsOf(images[i]));
  }
}

TEST(ModularStream, TruncationIsAnErrorUnlessAllowed) {
  const ModularImage image = RandomModularImage(16, 16, 4, 1, 255);
  const Bytes bytes = Encode(image);
  const ByteSpan into_third_channel(bytes.data(), bytes.size() * 2 / 3);
  ModularImage decoded = ShapesOf(image);
  EXPECT_ERROR(Decode(into_third_channel, decoded));
  EXPECT_NEEDS_INPUT(Decode({}, decoded));

  ModularDecodeOptions options;
  options.allow_truncated = true;
  // Missing input is still reported, but whole channels are kept. The channel that was cut is
  // cleared, and since the samples are at least 1, a zero cannot pass for a decoded one.
  EXPECT_NEEDS_INPUT(Decode(into_third_channel, decoded, options));
  EXPECT_EQ(SamplesOf(decoded.channels[1]), SamplesOf(image.channels[1]));
  for (const size_t c : {2, 3}) EXPECT_THAT(SamplesOf(decoded.channels[c]), Each(0));
  // Channel 0 still holds samples from the call before, so this also checks that old contents are
  // wiped.
  EXPECT_NEEDS_INPUT(Decode({}, decoded, options));
  EXPECT_THAT(SamplesOf(decoded.channels[0]), Each(0));
}

// Leaves the image transformed and writes it as stream 0. Only the status of each transform
// counts, so one that does not apply is passed over. Positions start at num_meta_channels because
// a palette puts its colours in a meta channel ahead of the image's own.
Status EncodeWithAllTransforms(ModularImage& image, BitWriter& writer) {
  VORN_TRY(TryGlobalPalettes(image, {3, 0, false, 95}, nullptr, {}));
  VORN_TRY(
      ApplyTransform(image, ModularTransform::Rct(image.num_meta_channels, 10), {}, {}).status());
  VORN_TRY(
      ApplyTransform(image, ModularTransform::Palette(image.num_meta_channels + 1, 2, 999), {}, {})
          .status());
  VORN_TRY(ApplyTransform(image, ModularTransform::DefaultSqueeze(), {}, {}).status());
  ModularEncodeOptions options;
  options.predictor = Predictor::kWeightedOrGradient;
  options.entropy.hybrid_uint_mode = HybridUintMode::kFixed420;
  return EncodeModularStreams(image, options, 0, writer, StatsLayer::kHeaders, nullptr);
}

// Whatever a damaged stream yields must not depend on what the memory held before.
TEST(ModularStream, SurvivesAnyFlippedBit) {
  const ModularImage original = Scene(11, 9, 3);
  ModularImage image = Must(original.DeepCopy());
  BitWriter writer(image.memory);
  ASSERT_OK(EncodeWithAllTransforms(image, writer));
  for (size_t bit = 0; bit < std::min<size_t>(writer.BitsWritten(), 1000); ++bit) {
    Bytes bytes = BytesOf(writer);
    bytes[bit / 8] ^= 1 << bit % 8;
    TrackingMemory zeros(1 << 24), ones(1 << 24);
    // The two decodes differ only in what fresh memory contains, so a difference in status or
    // samples means that something was read before it was written.
    zeros.SetFill(0);
    ModularImage first = ShapesOf(original, zeros.manager()),
                 second = ShapesOf(original, ones.manager());
    const Status status = Decode(bytes, first);
    ASSERT_EQ(Decode(bytes, second).code(), status.code()) << bit;
    if (status.ok()) {
      ASSERT_EQ(ContentsOf(first), ContentsOf(second)) << bit;
    }
  }
}

TEST(ModularStream, ReportsEveryFailedAllocation) {
  for (size_t failing_call = 0;; ++failing_call) {
    TrackingMemory memory;
    ModularImage image = Scene(11, 9, 3, 8, memory.manager());
    ModularImage decoded = ShapesOf(image, memory.manager());
    // Calls are counted from here, after both images exist, so 0 refuses the first allocation of
    // the encoding. The index grows until a run meets no refusal, which ends the loop.
    memory.FailCall(memory.calls() + failing_call);
    BitWriter writer(memory.manager());
    const bool ok =
        EncodeWithAllTransforms(image, writer).ok() && Decode(writer.Bytes(), decoded).ok();
    ASSERT_EQ(ok, memory.refusals() == 0) << failing_call;
    if (ok) break;
  }
}

TEST(ModularStreamKey, NumbersTheStreamsKindByKind) {
  FrameSizes sizes;
  sizes.num_lf_groups = 2;
  sizes.num_groups = 10;
  using Key = ModularStreamKey;
  // Global is 0, the three LF kinds start at 1, 3 and 5 with two each, the tables at 7, and the
  // pass groups at 24 with ten to a pass. PassGroup(3, 2) is group 3 of pass 2: 24 + 2 * 10 + 3 =
  // 47.
  const std::pair<Key, size_t> cases[] = {{Key::Global(), 0},        {Key::VarDctLf(1), 2},
                                          {Key::ModularLf(1), 4},    {Key::AcMetadata(1), 6},
                                          {Key::QuantTable(16), 23}, {Key::PassGroup(3, 2), 47}};
  for (const auto& [key, index] : cases) EXPECT_EQ(key.Index(sizes), index);
}

}  // namespace
}  // namespace vorn::test
