// Filters, upsampling, features and layers, from hand-built streams through the public interface.
// Frames are a little larger than a group, so that each effect crosses a seam.

#include "decoder/planes_io.h"
#include "support/expect_status.h"
#include "support/render_formulas.h"
#include "vorn/frame/features/noise.h"

namespace vorn::test {
namespace {

// FrameOf makes groups of 128 pixels, so 141 columns put a seam at x = 128 with 13 columns beyond
// it.
constexpr int kXSize = 141;
constexpr int kYSize = 19;
// Leaves room for float rounding and little more: one step of a coded byte is 1 / 255, about 4e-3.
constexpr double kTolerance = 2e-6;

int CodedSize(int size, int upsampling) { return (size + upsampling - 1) / upsampling; }

// Each channel by as much as it is smaller than the image.
DoublePlanes Upsampled(DoublePlanes channels, const StreamBuilder& stream) {
  // Finds the factor from the width alone, doubling it until the rounded-up coded width no longer
  // exceeds the channel. For an image 259 wide and a channel of 65, the widths are 259, 130 and
  // 65, so the factor is 4. Channels of full size stay as they are, so a second call changes
  // nothing.
  const int xsize = stream.headers.XSize();
  for (DoublePlane& channel : channels) {
    int factor = 1;
    while (CodedSize(xsize, factor) > channel.xsize) factor *= 2;
    if (factor == 1) continue;
    channel = ReferenceUpsample(channel, stream.headers.transform_data, factor, xsize,
                                stream.headers.YSize());
  }
  return channels;
}

// Each pass works on the output of the one before, so the order matters. One iteration runs pass
// 1, two run passes 1 and 2, and three put pass 0 in front of them.
DoublePlanes Filtered(DoublePlanes planes, const RestorationFilter& filter,
                      const DoublePlane& sigma) {
  if (filter.gabor) planes = ReferenceGabor(planes, filter);
  if (filter.epf_iterations >= 3) planes = ReferenceEpf(planes, filter, 0, sigma);
  if (filter.epf_iterations >= 1) planes = ReferenceEpf(planes, filter, 1, sigma);
  if (filter.epf_iterations >= 2) planes = ReferenceEpf(planes, filter, 2, sigma);
  return planes;
}

TEST(Rendering, SmoothsAndFiltersModularFrames) {
  const DoublePlanes coded = RandomBytePlanes(3, kXSize, kYSize, 1, 100, 104);
  for (const auto& [gabor, iterations] : {std::pair{true, 0}, {false, 1}, {true, 2}, {true, 3}}) {
    StreamBuilder stream(kXSize, kYSize);
    FrameRecipe frame = FrameOf(stream, coded);
    RestorationFilter& filter = frame.header.restoration_filter;
    filter.gabor = gabor;
    filter.epf_iterations = iterations;
    filter.epf_sigma_for_modular = 2.5f;
    stream.AddFrame(frame);
    // A modular frame has one sigma throughout, so a single value, the same as
    // epf_sigma_for_modular, is enough.
    const DoublePlane sigma(1, 1, Always(2.5));
    EXPECT_TRUE(AreNear(DecodePlanes(stream), Filtered(coded, filter, sigma), kTolerance))
        << iterations;
  }
}

TEST(Rendering, FiltersVarDctFramesByQuantisationAndSharpness) {
  const auto quant = [](size_t bx, size_t by) { return 1 + (bx + by) % 3; };
  const auto sharpness = [](size_t bx, size_t by) { return (bx * 3 + by) % 8; };
  // No formula here predicts the unfiltered samples of such a frame. It is therefore decoded with
  // 0 and with 3 iterations, and the reference filter has to turn the first result into the
  // second.
  const auto decode = [&](uint32_t iterations) {
    StreamBuilder stream(270, kYSize);
    FrameRecipe frame = stream.VarDctFrame();
    frame.header.restoration_filter.epf_iterations = iterations;
    frame.vardct.quant = quant;
    frame.vardct.sharpness = sharpness;
    frame.vardct.lf = [](size_t c, size_t bx, size_t by) { return (c + bx * bx + by) % 7; };
    stream.AddFrame(frame);
    return DecodePlanes(stream);
  };
  // One sigma for each block of 8 by 8 pixels: 270 by 19 pixels make 34 by 3 blocks. It falls as
  // quant grows and rises with the sharpness. Block (1, 0) has quant 2 and sharpness 3, so it gets
  // 0.46 / (scale * 2) * 3 / 7, where scale is global_scale / 65536.
  const DoublePlane sigma(34, 3, [&](int bx, int by) {
    return 0.46 / (VarDctRecipe().global_scale / 65536.0 * quant(bx, by)) * sharpness(bx, by) / 7;
  });
  RestorationFilter filter;
  // Any gabor smoothing that VarDctFrame asks for is already in the result of decode(0) and must
  // not be applied twice.
  filter.gabor = false;
  filter.epf_iterations = 3;
  const DoublePlanes unfiltered = decode(0);
  ASSERT_FALSE(unfiltered.empty());
  const DoublePlanes expected = Filtered(unfiltered, filter, sigma);
  // Otherwise the test could pass with a decoder that skips the filter, if these blocks gave it no
  // work.
  EXPECT_FALSE(AreNear(expected, unfiltered, 1e-3)) << "the filter has nothing to do";
  EXPECT_TRUE(AreNear(decode(3), expected, kTolerance));
}

TEST(Rendering, UpsamplesColourAndExtraChannels) {
  for (const auto& [factor, extra_factor] : {std::pair{1, 8}, {2, 2}, {2, 4}, {4, 4}, {8, 8}}) {
    // For factors above 1 the coded width is 130, just past the seam at 128. The image is one
    // column short of a multiple of the factor, so the last coded column is cut.
    const int xsize = 130 * factor - 1;
    StreamBuilder stream(xsize, kYSize);
    stream.headers.metadata.extra_channels.resize(1);
    // Weights that half floats hold exactly.
    TransformDataHeader& weights = stream.headers.transform_data;
    weights.custom_weights_mask = TransformDataHeader::kCustomWeights4;
    for (float& weight : weights.upsampling4_weights) weight = std::round(weight * 64) / 64;

    DoublePlanes coded = RandomBytePlanes(3, CodedSize(xsize, factor), CodedSize(kYSize, factor));
    coded.push_back(
        RandomBytePlanes(1, CodedSize(xsize, extra_factor), CodedSize(kYSize, extra_factor))[0]);
    FrameRecipe frame = FrameOf(stream, coded);
    frame.header.upsampling = factor;
    // Counted from the image and not on top of the colour factor: for the pair {2, 4} the extra
    // channel is coded at a quarter of the image width.
    frame.header.extra_channel_upsampling = {uint32_t(extra_factor)};
    stream.AddFrame(frame);
    EXPECT_TRUE(AreNear(DecodePlanes(stream), Upsampled(coded, stream), kTolerance))
        << factor << " " << extra_factor;
  }
}

TEST(Rendering, DrawsPatchesBeforeUpsampling) {
  const DoublePlanes source = RandomBytePlanes(4, 30, 10, /*seed=*/2);
  for (const auto& [factor, extra_factor] : {std::pair{1, 1}, {1, 2}, {2, 2}, {2, 4}}) {
    StreamBuilder stream(kXSize * factor, kYSize * factor);
    stream.headers.metadata.extra_channels.resize(1);
    FrameRecipe reference = FrameOf(stream, source);
    reference.header.frame_type = FrameType::kReferenceOnly;
    reference.header.custom_size_or_origin = true;
    reference.header.xsize = source[0].xsize;
    reference.header.ysize = source[0].ysize;
    reference.header.save_as_reference = 2;
    reference.header.save_before_color_transform = true;
    stream.AddFrame(reference);

    DoublePlanes expected = RandomBytePlanes(3, kXSize, kYSize);
    expected.push_back(RandomBytePlanes(1, CodedSize(kXSize * factor, extra_factor),
                                        CodedSize(kYSize * factor, extra_factor))[0]);
    // FrameOf copies the planes into its sample function, so expected can be changed later without
    // touching the coded frame.
    FrameRecipe frame = FrameOf(stream, expected);
    frame.header.upsampling = factor;
    frame.header.extra_channel_upsampling = {uint32_t(extra_factor)};
    // In an upsampled frame, patches can reach only the extra channels of the same resolution.
    const bool patches_alpha = factor == 1 || factor == extra_factor;
    const std::vector<BlendOpParams> ops = {{BlendOp::kAdd},
                                            {patches_alpha ? BlendOp::kReplace : BlendOp::kKeep}};
    // Takes 20 by 8 pixels from (3, 1) of slot 2. The second placement crosses the seam and ends
    // at the bottom edge, and the third ends at the right edge, 121 + 20 = 141. These two overlap
    // in columns 121 to 134, so colours add up there and the later alpha wins.
    frame.patches = {{2, 3, 1, 20, 8, {{0, 0, ops}, {115, 11, ops}, {121, 6, ops}}}};
    stream.AddFrame(frame);

    // Without colour upsampling, patches land on an extra channel that is already enlarged to full
    // size. Otherwise they are drawn at the coded size, and the comparison below enlarges the
    // result.
    if (factor == 1) expected = Upsampled(expected, stream);
    for (const PatchRecipe::Placement& at : frame.patches[0].placements) {
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 20; ++x) {
          for (size_t c = 0; c < 3; ++c)
            expected[c].At(at.x + x, at.y + y) += source[c](3 + x, 1 + y);
          if (patches_alpha) expected[3].At(at.x + x, at.y + y) = source[3](3 + x, 1 + y);
        }
      }
    }
    EXPECT_TRUE(AreNear(DecodePlanes(stream), Upsampled(expected, stream), kTolerance))
        << factor << " " << extra_factor;
  }
}

TEST(Rendering, DrawsASplineAsAStringOfDabsBeforeUpsampling) {
  for (const int factor : {1, 2}) {
    StreamBuilder stream(kXSize * factor, kYSize * factor);
    DoublePlanes expected = RandomBytePlanes(3, kXSize, kYSize);
    FrameRecipe frame = FrameOf(stream, expected);
    frame.header.upsampling = factor;
    // A straight line 30 pixels long, of one colour and width.
    SplineRecipe& spline = frame.splines.emplace_back();
    // Steps of 24 and 18 pixels make a length of 30 in the direction (0.8, 0.6). Dab n lies at
    // (110 + 0.8 n, 1 + 0.6 n), and 31 dabs, 0 to 30, include both ends.
    spline.control_points = {{110, 1}, {134, 19}};
    spline.color_dct = {{{50}, {4}, {-6}}};
    spline.sigma_dct = {6};
    stream.AddFrame(frame);

    // With one coefficient for each channel the colour is constant along the line. The third
    // channel has the second one added: -0.42 + 0.3 = -0.12.
    const Color color = {50 * 0.0042, 4 * 0.075, -6 * 0.07 + 4 * 0.075};
    const double sigma = 6 * 0.3333;
    for (int dab = 0; dab <= 30; ++dab) {
      for (int y = 0; y < kYSize; ++y) {
        for (int x = 0; x < kXSize; ++x) {
          const double distance = std::hypot(x - 110 - 0.8 * dab, y - 1 - 0.6 * dab);
          // At the centre of a dab, with sigma close to 2, the profile is 2 * erf(0.177), about
          // 0.39, so one dab adds about 0.078 of the colour there.
          const double profile = std::erf((distance / 2 + std::sqrt(0.125)) / sigma) -
                                 std::erf((distance / 2 - std::sqrt(0.125)) / sigma);
          for (size_t c = 0; c < 3; ++c)
            expected[c].At(x, y) += color[c] * sigma / 4 * profile * profile;
        }
      }
    }
    // The format prescribes an error function that is good to about 1e-3.
    EXPECT_TRUE(AreNear(DecodePlanes(stream), Upsampled(expected, stream), 1e-3)) << factor;
  }
}

// Seeded for each square of 128 upsampled pixels, in the first frame that is shown.
DoublePlanes WhiteNoise(int xsize, int ysize) {
  FloatImage planes = Must(FloatImage::Create(DefaultMemoryManager(), xsize, ysize));
  // The squares advance in x alone, so ysize may be at most 128. A width of 282 gives squares at
  // 0, 128 and 256, the last clipped to 26 columns.
  for (size_t x0 = 0; x0 < planes.xsize(); x0 += 128) {
    const Rect rect = Rect{x0, 0, 128, 128}.ClippedTo(xsize, ysize);
    GenerateNoisePlanes({1, 0}, x0, 0,
                        {{{&planes[0], rect}, {&planes[1], rect}, {&planes[2], rect}}});
  }
  DoublePlanes noise;
  for (const FloatPlane& plane : planes) {
    noise.emplace_back(xsize, ysize, [&](int x, int y) { return plane.Row(y)[x]; });
  }
  return noise;
}

TEST(Rendering, AddsNoiseAfterUpsampling) {
  for (const int factor : {1, 2}) {
    StreamBuilder stream(kXSize * factor, kYSize * factor);
    stream.headers.metadata.extra_channels.resize(1);
    const DoublePlanes coded = RandomBytePlanes(4, kXSize, kYSize);
    FrameRecipe frame = FrameOf(stream, coded);
    frame.header.upsampling = factor;
    frame.header.extra_channel_upsampling = {uint32_t(factor)};
    // Strengths are coded in steps of 1 / 1024: 128 is 0.125 and 768 is 0.75, as in the list
    // passed to ReferenceNoise.
    frame.noise = {128, 512, 256, 0, 768, 128, 256, 512};
    stream.AddFrame(frame);
    const DoublePlanes expected =
        ReferenceNoise(Upsampled(coded, stream), WhiteNoise(kXSize * factor, kYSize * factor),
                       {0.125f, 0.5f, 0.25f, 0, 0.75f, 0.125f, 0.25f, 0.5f}, 0, 1);
    EXPECT_TRUE(AreNear(DecodePlanes(stream), expected, 5e-6)) << factor;
  }
}

// Predicts one blended sample from the background and the layer. The channel index matters because
// alpha has rules of its own in kAlphaWeightedAdd and kBlend.
struct Blending {
  BlendMode mode;
  bool clamp = false;
  bool premultiplied = false;

  // Channel 3 is alpha, and channel 4 is blended like a colour.
  double operator()(size_t c, double below, double below_alpha, double above, double alpha) const {
    // Clamping applies to the layer's alpha and, in kMultiply, to the layer's sample. The result
    // itself is not limited.
    const auto limited = [&](double v) { return clamp ? std::clamp(v, 0.0, 1.0) : v; };
    alpha = limited(alpha);
    const double total_alpha = alpha + below_alpha * (1 - alpha);
    switch (mode) {
      case BlendMode::kReplace:
        return above;
      case BlendMode::kAdd:
        return below + above;
      case BlendMode::kMultiply:
        return below * limited(above);
      case BlendMode::kAlphaWeightedAdd:
        return c == 3 ? below : below + above * alpha;
      case BlendMode::kBlend:
        if (c == 3) return total_alpha;
        if (premultiplied) return above + below * (1 - alpha);
        // The colours are weighted by their alphas and divided by the total, which must not be 0.
        // A layer of 1 with alpha 0.5 over a background of 0 with alpha 0.5 gives 0.5 / 0.75,
        // about 0.67.
        return (above * alpha + below * below_alpha * (1 - alpha)) / total_alpha;
    }
    return NAN;
  }
};

// Uses just the dimensions of size. The loop fills entries that exist already, so the extra
// channels must be in the metadata before the frame is made from the stream. The source is slot 1,
// where BackgroundFrame saves. The premultiplied flag is not written here, as it belongs to the
// image metadata.
void MakeLayer(const Blending& blending, int x0, int y0, const DoublePlane& size,
               FrameHeader& header) {
  header.custom_size_or_origin = true;
  header.x0 = x0;
  header.y0 = y0;
  header.xsize = size.xsize;
  header.ysize = size.ysize;
  header.blending.mode = blending.mode;
  header.blending.clamp = blending.clamp;
  header.blending.source = 1;
  for (BlendingInfo& info : header.extra_channel_blending) info = header.blending;
}

FrameRecipe BackgroundFrame(const StreamBuilder& stream, const DoublePlanes& channels) {
  FrameRecipe frame = FrameOf(stream, channels);
  frame.header.is_last = false;
  frame.header.save_as_reference = 1;
  return frame;
}

TEST(Rendering, BlendsLayersInEveryMode) {
  constexpr Blending kBlendings[] = {{BlendMode::kReplace},
                                     {BlendMode::kAdd},
                                     {BlendMode::kMultiply},
                                     {BlendMode::kMultiply, true},
                                     {BlendMode::kAlphaWeightedAdd},
                                     {BlendMode::kAlphaWeightedAdd, true},
                                     {BlendMode::kBlend},
                                     {BlendMode::kBlend, true},
                                     {BlendMode::kBlend, true, true}};
  // A background alpha of at least 128 / 255 keeps the total alpha above 0 even where the layer's
  // alpha is negative. The layer's range of -40 to 300 goes beyond that of a byte, so that
  // clamping makes a difference.
  const DoublePlanes background = RandomBytePlanes(5, kXSize, kYSize, 1, 128, 255);
  const DoublePlanes layer = RandomBytePlanes(5, 135, 9, 2, -40, 300);
  for (const Blending& blending : kBlendings) {
    // The layer of 135 by 9 pixels lies inside the image, is cut at the top left, is cut at the
    // bottom right, and misses the image altogether, which has to leave the background unchanged.
    for (const auto& [x0, y0] : {std::pair{3, 4}, {-5, -2}, {20, 15}, {-200, 0}}) {
      StreamBuilder stream(kXSize, kYSize);
      auto& extra_channels = stream.headers.metadata.extra_channels;
      extra_channels.resize(2);
      extra_channels[0].alpha_associated = blending.premultiplied;
      extra_channels[1].type = ExtraChannelType::kDepth;
      stream.AddFrame(BackgroundFrame(stream, background));
      FrameRecipe frame = FrameOf(stream, layer);
      MakeLayer(blending, x0, y0, layer[0], frame.header);
      stream.AddFrame(frame);

      DoublePlanes expected = background;
      for (size_t c = 0; c < expected.size(); ++c) {
        for (int y = std::max(y0, 0); y < std::min(y0 + layer[0].ysize, kYSize); ++y) {
          for (int x = std::max(x0, 0); x < std::min(x0 + layer[0].xsize, kXSize); ++x) {
            // Reads background and not expected, because channel 3 is already blended when channel
            // 4 needs the old alpha.
            expected[c].At(x, y) = blending(c, background[c](x, y), background[3](x, y),
                                            layer[c](x - x0, y - y0), layer[3](x - x0, y - y0));
          }
        }
      }
      EXPECT_TRUE(AreNear(DecodePlanes(stream), expected, kTolerance))
          << "case " << &blending - kBlendings << " at " << x0 << ", " << y0;
    }
  }
}

TEST(Rendering, TakesEachChannelsBackgroundFromItsOwnSlotAndAnEmptyOneAsZero) {
  StreamBuilder stream(9, 5);
  stream.headers.metadata.extra_channels.resize(1);
  const DoublePlanes background = RandomBytePlanes(4, 9, 5);
  const DoublePlanes layer = RandomBytePlanes(4, 1, 1, /*seed=*/2);
  stream.AddFrame(BackgroundFrame(stream, background));
  FrameRecipe frame = FrameOf(stream, layer);
  MakeLayer({BlendMode::kAdd}, 4, 2, layer[0], frame.header);
  // MakeLayer has already copied slot 1 to the extra channel, so this changes the source of the
  // colour alone. Nothing was saved in slot 3, so the colour is zero everywhere but at pixel (4,
  // 2).
  frame.header.blending.source = 3;
  stream.AddFrame(frame);

  DoublePlanes expected(3, DoublePlane(9, 5));
  expected.push_back(background[3]);
  for (size_t c = 0; c < 4; ++c) expected[c].At(4, 2) += layer[c](0, 0);
  EXPECT_TRUE(AreNear(DecodePlanes(stream), expected, kTolerance));
}

// A frame that was saved before the colour transform can serve only the extra channels.
TEST(Rendering, RefusesBackgroundsThatAreSmallOrSavedBeforeTheColourTransform) {
  const DoublePlanes content = RandomBytePlanes(4, 9, 5);
  // The first case decodes, as the extra channel alone uses the saved frame. In the second, 8
  // columns are too few for an image of 9, and in the third the colour would use the frame as
  // well.
  for (const auto& [xsize, serves_color] : {std::pair{9, false}, {8, false}, {9, true}}) {
    StreamBuilder stream(9, 5);
    stream.headers.metadata.extra_channels.resize(1);
    FrameRecipe background = BackgroundFrame(stream, content);
    background.header.frame_type = FrameType::kReferenceOnly;
    background.header.custom_size_or_origin = true;
    background.header.xsize = xsize;
    background.header.ysize = 5;
    background.header.save_before_color_transform = true;
    stream.AddFrame(background);
    FrameRecipe frame = FrameOf(stream, content);
    MakeLayer({BlendMode::kAdd}, 0, 0, content[0], frame.header);
    if (!serves_color) frame.header.blending.source = 0;
    stream.AddFrame(frame);
    EXPECT_EQ(DecodePlanes(stream).empty(), xsize < 9 || serves_color) << xsize;
  }
}

TEST(Rendering, KeepsTheNoiseChannelsOutOfSavedFramesAndOfBlending) {
  // Shows a noisy frame directly, or saves it in slot 1 and puts an empty layer on top. If the
  // noise channels were saved or blended along, the two results would differ, so they are compared
  // with a tolerance of 0.
  const auto decode = [](bool add_empty_layer) {
    StreamBuilder stream(kXSize, kYSize);
    stream.headers.metadata.have_animation = true;
    FrameRecipe frame = FrameOf(stream, RandomBytePlanes(3, 135, 9));
    MakeLayer({BlendMode::kAdd}, 3, 4, DoublePlane(135, 9), frame.header);
    frame.noise = {512, 512, 512, 512, 512, 512, 512, 512};
    if (add_empty_layer) {
      frame.header.is_last = false;
      frame.header.animation.duration = 1;
      frame.header.save_as_reference = 1;
      stream.AddFrame(frame);
      frame = stream.ModularFrame();
      MakeLayer({BlendMode::kAdd}, 0, 0, DoublePlane(1, 1), frame.header);
    }
    stream.AddFrame(frame);
    return DecodePlanes(stream);
  };
  const DoublePlanes shown = decode(false);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(AreNear(decode(true), shown, 0));
}

TEST(Rendering, KeepsHalfFloatNanPayloadsOnlyForSamplesThatLeaveAsTheyWereCoded) {
  // Half floats with a full exponent and the top mantissa bit set; 0x7E01 also carries the payload
  // 1. Arithmetic is expected to give 0x7E00, while a plain copy keeps the payload.
  constexpr int kQuietNan = 0x7E00;
  constexpr int kNan = 0x7E01;
  const struct {
    // Colour and extra channel are judged separately. The gabor filter and unpremultiplying touch
    // the colour, upsampling touches extra channel 1, and kAdd touches both, whereas kReplace
    // copies.
    std::function<void(FrameHeader&)> edit;
    int color;
    int extra;
    bool unpremultiply = false;
  } kCases[] = {
      {[](FrameHeader&) {}, kNan, kNan},
      {[](FrameHeader& h) {
         MakeLayer({BlendMode::kReplace}, 0, 0, {1, 1}, h);
       },
       kNan, kNan},
      {[](FrameHeader& h) {
         MakeLayer({BlendMode::kAdd}, 0, 0, {1, 1}, h);
       },
       kQuietNan, kQuietNan},
      {[](FrameHeader& h) { h.restoration_filter.gabor = true; }, kQuietNan, kNan},
      {[](FrameHeader& h) { h.extra_channel_upsampling[1] = 2; }, kNan, kQuietNan},
      {[](FrameHeader&) {}, kQuietNan, kNan, /*unpremultiply=*/true},
  };
  for (const auto& test : kCases) {
    StreamBuilder stream(2, 2);
    ImageMetadata& metadata = stream.headers.metadata;
    metadata.modular_16_bit_buffers_suffice = false;
    metadata.bit_depth.floating_point = true;
    metadata.bit_depth.bits_per_sample = 16;
    metadata.bit_depth.exponent_bits = 5;
    metadata.extra_channels.resize(2);
    metadata.extra_channels[0].alpha_associated = true;
    metadata.extra_channels[1].type = ExtraChannelType::kDepth;
    // The depth channel is coded as half floats like the colour. Alpha keeps its own bit depth,
    // which is why it gets 255 below and not the NaN.
    metadata.extra_channels[1].bit_depth = metadata.bit_depth;
    FrameRecipe frame = stream.ModularFrame();
    frame.sample = [&](size_t c, size_t, size_t) { return c == 3 ? 255 : int{kNan}; };
    test.edit(frame.header);
    stream.AddFrame(frame);

    DecodeOptions options;
    options.unpremultiply_alpha = test.unpremultiply;
    const DecodedFile file = DecodeFile(stream.bytes(), options.Format(4, VORN_SAMPLE_FLOAT16));
    ASSERT_TRUE(file.ok());
    // Puts the first sample together with its low byte first: the bytes 0x01 and 0x7E give 0x7E01.
    const auto first = [](const Pixels& pixels) { return pixels.bytes[0] | pixels.bytes[1] << 8; };
    EXPECT_EQ(first(file.frames[0].color), test.color) << &test - kCases;
    EXPECT_EQ(first(file.frames[0].extra_channels[1]), test.extra) << &test - kCases;
  }
}

TEST(Rendering, LaysSpotColoursOnInOrderUnlessToldNotTo) {
  StreamBuilder stream(kXSize, kYSize);
  auto& extra_channels = stream.headers.metadata.extra_channels;
  extra_channels.resize(3);
  extra_channels[1].type = extra_channels[2].type = ExtraChannelType::kSpotColor;
  extra_channels[1].spot_color = {1, 0.25f, 0, 0.75f};
  extra_channels[2].spot_color = {0.125f, 0.5f, 1, 1};
  const DoublePlanes coded = RandomBytePlanes(6, kXSize, kYSize);
  stream.AddFrame(FrameOf(stream, coded));

  DoublePlanes expected = coded;
  // The inks are coded channels 4 and 5, after alpha, and the second goes over the result of the
  // first. Where the first ink covers fully, a channel 0 value of 0.2 becomes 0.2 + 0.75 * (1 -
  // 0.2) = 0.8.
  for (const size_t i : {1, 2}) {
    const std::array<float, 4>& ink = extra_channels[i].spot_color;
    for (size_t c = 0; c < 3; ++c) {
      expected[c] = DoublePlane(kXSize, kYSize, [&](int x, int y) {
        return expected[c](x, y) + ink[3] * coded[3 + i](x, y) * (ink[c] - expected[c](x, y));
      });
    }
  }
  EXPECT_TRUE(AreNear(DecodePlanes(stream), expected, kTolerance));
  DecodeOptions options;
  options.render_spot_colors = false;
  EXPECT_TRUE(AreNear(DecodePlanes(stream, options), coded, kTolerance));
}

TEST(Rendering, UnpremultipliesOnRequestAndOnlyAssociatedAlpha) {
  // Alpha is at least 64 / 255, so the division below cannot meet a 0. Quotients can reach 255 /
  // 64, about 4, and the float output has to keep them.
  const DoublePlanes coded = RandomBytePlanes(4, 9, 5, 1, 64, 255);
  for (const auto& [associated, asked] : {std::pair{true, true}, {true, false}, {false, true}}) {
    StreamBuilder stream(9, 5);
    stream.headers.metadata.extra_channels.emplace_back().alpha_associated = associated;
    stream.AddFrame(FrameOf(stream, coded));

    DoublePlanes expected = coded;
    // With four channels the main buffer ends in alpha, and DecodePlanes then appends the same
    // alpha again as an extra channel.
    expected.push_back(coded[3]);
    for (size_t c = 0; associated && asked && c < 3; ++c) {
      expected[c] =
          DoublePlane(9, 5, [&](int x, int y) { return coded[c](x, y) / coded[3](x, y); });
    }
    DecodeOptions options;
    options.unpremultiply_alpha = asked;
    EXPECT_TRUE(AreNear(DecodePlanes(stream, options, 4), expected, kTolerance));
  }
}

}  // namespace
}  // namespace vorn::test
