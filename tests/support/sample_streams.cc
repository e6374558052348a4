#include "support/sample_streams.h"

#include <iterator>
#include <utility>

#include "support/random.h"
#include "support/stream_builder.h"
#include "support/stream_sections.h"

namespace vorn::test {
namespace {

// A stream under construction, and the source of its numbers.
class Sample : public StreamBuilder {
 public:
  explicit Sample(const SampleStreamOptions& options)
      : StreamBuilder(options.xsize, options.ysize),
        hostility_(options.hostility),
        random_(options.hostility) {}

  ImageMetadata& metadata() { return headers.metadata; }
  uint32_t xsize() const { return headers.XSize(); }
  uint32_t ysize() const { return headers.YSize(); }

  ExtraChannelInfo& AddChannel(ExtraChannelType type) {
    ExtraChannelInfo& channel = metadata().extra_channels.emplace_back();
    channel.type = type;
    return channel;
  }

  // `tame`, or in a hostile stream at times one of the ends.
  int32_t Int(int32_t tame, int32_t low, int32_t high) {
    return !Strikes() ? tame : random_.OneIn(2) ? low : high;
  }
  float Half(float tame) {
    constexpr float kExtremes[] = {0, 65504, -65504, 6e-8f, -1};
    return Strikes() ? kExtremes[random_.Below(std::size(kExtremes))] : tame;
  }

  // Blocky, and mostly flat away from the top left corner, so that streams stay small.
  SampleFunction Samples(int32_t low, int32_t high) {
    return [=, strikes = Strikes(), seed = random_.Bits()](size_t c, size_t x, size_t y) {
      Random random(seed + (c << 24) + (y / 3 << 12) + x / 5);
      if (x + y > 40 && !random.OneIn(16)) return low;
      return strikes && random.OneIn(8) ? Extreme(random)
                                        : low + (high - low) * random.Int(0, 3) / 3;
    };
  }

  FrameRecipe Modular() {
    FrameRecipe frame = ModularFrame();
    frame.sample = Samples(0, 255);
    return frame;
  }

  FrameRecipe VarDct() {
    FrameRecipe frame = VarDctFrame();
    frame.sample = Samples(0, 255);
    VarDctRecipe& vardct = frame.vardct;
    vardct.global_scale = Int(4096, 1, 73728);
    vardct.lf_quant = Int(16, 1, 65536);
    vardct.quant = Always(Int(16, 1, 256));
    vardct.x_factor = Always(Int(3, -128, 127));
    vardct.lf = Samples(0, 60);
    vardct.coefficient = [strikes = Strikes()](size_t pass, size_t c, const PlacedVarblock& block,
                                               size_t position) {
      Random random(pass + 4 * c + 16 * position + (block.bx << 20) + (block.by << 26));
      if (position > 200 || !random.OneIn(24)) return 0;
      return strikes && random.OneIn(4) ? Extreme(random) : random.Int(-3, 3);
    };
    return frame;
  }

 private:
  bool Strikes() { return hostility_ != 0 && random_.OneIn(3); }

  static int32_t Extreme(Random& random) {
    constexpr int32_t kExtremes[] = {INT32_MAX, INT32_MIN, 1 << 30, -(1 << 24), 32768, -1};
    return kExtremes[random.Below(std::size(kExtremes))];
  }

  const uint64_t hostility_;
  Random random_;
};

TransformKind MixedKinds(size_t bx, size_t by) {
  return static_cast<TransformKind>((4 + 5 * bx + 11 * by) % kNumTransformKinds);
}

void UseFilters(Sample& sample, FrameRecipe& frame, uint32_t epf_iterations) {
  RestorationFilter& filter = frame.header.restoration_filter;
  filter.gabor = filter.gabor_custom = true;
  filter.gabor_weights[1] = {sample.Half(0.125f), sample.Half(0.0625f)};
  filter.epf_iterations = epf_iterations;
  filter.epf_weights_custom = filter.epf_sigma_custom = filter.epf_sharpness_custom = true;
  filter.epf_channel_scale[0] = sample.Half(30);
  filter.epf_quant_multiplier = sample.Half(0.5f);
  filter.epf_border_sad_multiplier = sample.Half(0.5f);
  filter.epf_sharpness[4] = sample.Half(0.5f);
}

void UseThreePasses(FrameRecipe& frame) {
  PassesInfo& passes = frame.header.passes;
  passes.num_passes = 3;
  passes.shift = {2, 1};
  passes.num_downsample = 2;
  passes.downsample = {4, 2};
  passes.last_pass = {0, 1};
}

void Crop(FrameRecipe& frame, int32_t x0, int32_t y0, uint32_t xsize, uint32_t ysize) {
  FrameHeader& header = frame.header;
  header.custom_size_or_origin = true;
  header.x0 = x0;
  header.y0 = y0;
  header.xsize = xsize;
  header.ysize = ysize;
}

void Filters(Sample& sample) {
  sample.metadata().xyb_encoded = true;
  OpsinInverseMatrix& opsin = sample.headers.transform_data.opsin_inverse_matrix;
  opsin.inverse_matrix[0][0] = sample.Half(11);
  opsin.opsin_biases[1] = sample.Half(-0.004f);
  opsin.quant_biases[3] = sample.Half(0.125f);
  FrameRecipe frame = sample.VarDct();
  frame.vardct.kind = MixedKinds;
  frame.vardct.entropy.force_prefix_codes = true;
  UseFilters(sample, frame, 3);
  sample.AddFrame(frame);
}

void CustomTables(Sample& sample) {
  sample.metadata().xyb_encoded = true;
  FrameRecipe frame = sample.VarDct();
  VarDctRecipe& vardct = frame.vardct;
  vardct.kind = MixedKinds;
  for (const size_t table : {1, 2, 3, 4, 9, 10}) vardct.tables[table] = LibraryQuantEncoding(table);
  vardct.tables[0].mode = QuantEncodingMode::kRaw;
  vardct.tables[0].raw_values.assign(3 * 64, sample.Int(7, 1, INT32_MAX));
  vardct.tables[0].raw_denominator = kJpegQuantDenominator;
  vardct.chroma_from_luma = {256, 0.25f, 0.75f, -3, 5};
  vardct.block_contexts = {{{{20}, {}, {}}}, {8}, std::vector<uint8_t>(39 * 4)};
  for (size_t i = 0; i < 39 * 4; ++i) vardct.block_contexts->map[i] = i / 2 % 3;
  vardct.shuffled_buckets = 1;
  vardct.lf_extra_precision = 1;
  vardct.entropy.lz77_method = Lz77Method::kGreedy;
  frame.lf_factors = {{1.0f / 2048, 1.0f / 512, 1.0f / 128}};
  sample.AddFrame(frame);
}

void ProgressiveHdr(Sample& sample) {
  sample.metadata().xyb_encoded = true;
  sample.metadata().color_encoding.primaries = Primaries::kBt2100;
  sample.metadata().color_encoding.SetTransferFunction(TransferFunction::kPq);
  sample.metadata().tone_mapping.intensity_target = sample.Int(4000, 1, 65504);
  FrameRecipe frame = sample.VarDct();
  UseThreePasses(frame);
  frame.vardct.num_histogram_sets = ComputeFrameSizes(frame.header).num_groups;
  frame.toc_shuffle = 1;
  UseFilters(sample, frame, 1);
  sample.AddFrame(frame);
}

void LfFrames(Sample& sample) {
  sample.metadata().xyb_encoded = true;
  sample.metadata().color_encoding.SetTransferFunction(TransferFunction::kHlg);
  for (const uint32_t level : {2, 1, 0}) {
    FrameRecipe frame = level == 2 ? sample.Modular() : sample.VarDct();
    frame.header.frame_type = level > 0 ? FrameType::kLf : FrameType::kRegular;
    frame.header.lf_level = level;
    frame.header.SetFlag(FrameFlag::kUseLfFrame, level < 2);
    sample.AddFrame(frame);
  }
}

void SubsampledChroma(Sample& sample) {
  sample.metadata().have_animation = true;
  sample.metadata().orientation = 6;
  for (const uint32_t luma_mode : {1, 2, 3}) {
    FrameRecipe frame = luma_mode == 2 ? sample.Modular() : sample.VarDct();
    frame.header.color_transform = ColorTransform::kYCbCr;
    frame.header.chroma_subsampling.modes = {0, luma_mode, 0};
    frame.header.SetFlag(FrameFlag::kSkipAdaptiveLfSmoothing, true);
    frame.header.animation.duration = 1;
    frame.header.is_last = luma_mode == 3;
    sample.AddFrame(frame);
  }
}

void UpsamplingAndNoise(Sample& sample) {
  sample.metadata().xyb_encoded = true;
  sample.AddChannel(ExtraChannelType::kAlpha).alpha_associated = true;
  sample.AddChannel(ExtraChannelType::kDepth).dim_shift = 3;
  sample.headers.transform_data.custom_weights_mask = TransformDataHeader::kCustomWeights2;
  sample.headers.transform_data.upsampling2_weights[3] = sample.Half(0.25f);
  FrameRecipe frame = sample.VarDct();
  frame.header.upsampling = 2;
  frame.header.extra_channel_upsampling = {4, 8};
  frame.noise = {{10, 50, 100, 200, 300, 500, 800, 1023}};
  UseFilters(sample, frame, 2);
  sample.AddFrame(frame);
}

void Patches(Sample& sample) {
  sample.metadata().xyb_encoded = true;
  sample.AddChannel(ExtraChannelType::kAlpha);
  sample.AddChannel(ExtraChannelType::kAlpha).alpha_associated = true;
  FrameRecipe source = sample.Modular();
  source.header.frame_type = FrameType::kReferenceOnly;
  source.header.save_as_reference = 2;
  source.header.save_before_color_transform = true;
  Crop(source, 0, 0, 9, 7);
  sample.AddFrame(source);

  FrameRecipe frame = sample.VarDct();
  PatchRecipe& patch = frame.patches.emplace_back(PatchRecipe{2, 1, 1, 7, 5, {}});
  for (uint32_t i = 0; i < kNumBlendOps; ++i) {
    const BlendOpParams blending = {static_cast<BlendOp>(i), i % 2, i % 3 == 0};
    patch.placements.push_back({(sample.xsize() - patch.xsize) * i / (kNumBlendOps - 1),
                                (sample.ysize() - patch.ysize) * (i % 3) / 2,
                                {blending, blending, blending}});
  }
  sample.AddFrame(frame);
}

void Splines(Sample& sample) {
  sample.metadata().xyb_encoded = true;
  FrameRecipe frame = sample.Modular();
  UseFilters(sample, frame, 2);
  const auto right = static_cast<int32_t>(sample.xsize());
  const auto bottom = static_cast<int32_t>(sample.ysize());
  for (const int32_t start : {1, 6}) {
    SplineRecipe& spline = frame.splines.emplace_back();
    spline.control_points = {{start, 2}, {right / 2, sample.Int(bottom, -900, 900)}, {right, 0}};
    spline.color_dct[1] = {sample.Int(9, -(1 << 20), 1 << 20), 2};
    spline.sigma_dct = {sample.Int(3, 0, -300), sample.Int(1, 0, 4)};
  }
  frame.spline_quantization_adjustment = sample.Int(2, -40, INT32_MAX);
  sample.AddFrame(frame);
}

void BlendedAnimation(Sample& sample) {
  sample.metadata().have_animation = true;
  sample.metadata().animation.have_timecodes = true;
  sample.metadata().orientation = 7;
  sample.AddChannel(ExtraChannelType::kAlpha);
  ExtraChannelInfo& spot = sample.AddChannel(ExtraChannelType::kSpotColor);
  spot.spot_color = {1, sample.Half(0.5f), 0, sample.Half(0.75f)};
  spot.name = "varnish";
  for (uint32_t i = 0; i < 5; ++i) {
    FrameRecipe frame = i == 2 ? sample.VarDct() : sample.Modular();
    FrameHeader& header = frame.header;
    if (i % 2 == 1) {
      Crop(frame, sample.Int(static_cast<int32_t>(5 * i) - 9, -(1 << 29), 1 << 29), 3,
           sample.xsize() - 2, 7);
    }
    header.blending.mode = static_cast<BlendMode>(i);
    header.blending.source = 1;
    header.blending.clamp = i == 4;
    header.extra_channel_blending.assign(2, header.blending);
    header.animation.duration = i % 2;
    header.save_as_reference = 1;
    header.name = "layer";
    header.is_last = i == 4;
    sample.AddFrame(frame);
  }
}

void PreviewAndProfile(Sample& sample) {
  ImageMetadata& metadata = sample.metadata();
  metadata.xyb_encoded = true;
  metadata.have_preview = true;
  metadata.preview.div8 = false;
  metadata.preview.xsize = 9;
  metadata.preview.ysize = 5;
  ColorEncoding color;
  color.primaries = Primaries::kP3;
  Check(color.BuildIcc());
  sample.icc.assign(color.icc.begin(), color.icc.end());
  for (const bool is_preview : {true, false}) {
    FrameRecipe frame = sample.VarDct();
    frame.header.is_preview = is_preview;
    sample.AddFrame(frame);
  }
}

void ModularTransforms(Sample& sample) {
  sample.AddChannel(ExtraChannelType::kAlpha);
  FrameRecipe frame = sample.Modular();
  frame.header.group_size_shift = 0;
  frame.transforms = {ModularTransform::Rct(0, 7 * 3 + 5), ModularTransform::DefaultSqueeze()};
  frame.global_tree = true;
  UseThreePasses(frame);
  sample.AddFrame(frame);
}

void Palette(Sample& sample) {
  FrameRecipe frame = sample.ModularFrame();
  frame.sample = [](size_t c, size_t x, size_t y) { return 50 * ((c + x / 4 * y) % 5); };
  frame.transforms = {ModularTransform::Palette(0, 3, 16)};
  sample.AddFrame(frame);
}

void GrayFloats(Sample& sample) {
  ImageMetadata& metadata = sample.metadata();
  metadata.color_encoding = LinearSrgbColorEncoding(/*is_gray=*/true);
  metadata.bit_depth.floating_point = true;
  metadata.bit_depth.bits_per_sample = 16;
  metadata.bit_depth.exponent_bits = 5;
  FrameRecipe frame = sample.ModularFrame();
  frame.sample = sample.Samples(0, 0x3C00);
  frame.header.upsampling = 4;
  sample.AddFrame(frame);
}

}  // namespace

std::vector<SampleStream> SampleStreams(const SampleStreamOptions& options) {
  constexpr std::pair<const char*, void (*)(Sample&)> kBuilders[] = {
      {"filters", Filters},
      {"custom_tables", CustomTables},
      {"progressive_hdr", ProgressiveHdr},
      {"lf_frames", LfFrames},
      {"subsampled_chroma", SubsampledChroma},
      {"upsampling_and_noise", UpsamplingAndNoise},
      {"patches", Patches},
      {"splines", Splines},
      {"blended_animation", BlendedAnimation},
      {"preview_and_profile", PreviewAndProfile},
      {"modular_transforms", ModularTransforms},
      {"palette", Palette},
      {"gray_floats", GrayFloats},
  };
  std::vector<SampleStream> streams;
  for (const auto& [name, build] : kBuilders) {
    Sample sample(options);
    build(sample);
    streams.push_back({name, sample.bytes()});
  }
  return streams;
}

std::vector<uint8_t> SingleVarblockStream(TransformKind kind) {
  Sample sample({static_cast<uint32_t>(kBlockDim * CoveredBlocksX(kind)),
                 static_cast<uint32_t>(kBlockDim * CoveredBlocksY(kind))});
  sample.metadata().xyb_encoded = true;
  FrameRecipe frame = sample.VarDct();
  frame.vardct.kind = Always(kind);
  frame.vardct.entropy.force_prefix_codes = true;
  sample.AddFrame(frame);
  return sample.bytes();
}

}  // namespace vorn::test
