// Which stages a frame gets, and in what order.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "support/color_descriptions.h"
#include "support/expect_status.h"
#include "vorn/base/memory.h"
#include "vorn/frame/frame_decoding_state.h"

namespace vorn::test {
namespace {

// Assembles render pipelines without decoding a pixel and compares the names of their stages, in
// order, with a string. Each case alters a fresh Situation, whose StageNames then initialises the
// output colour, the shared state and the frame state before it builds the pipeline. A pipeline
// that cannot be built yields a word of its own, so refusals fit in the same table.
CodestreamHeaders XybImage() {
  CodestreamHeaders headers;
  EXPECT_OK(headers.size.Set(16, 16));
  headers.metadata.xyb_encoded = true;
  return headers;
}

// At first the last frame of a sequence, without filters, for a decoder that coalesces.
struct Situation {
  Situation() {
    header.color_transform = ColorTransform::kXyb;
    header.restoration_filter.gabor = false;
    // With the filters off, a case names only the stages that its own changes bring in.
    header.restoration_filter.epf_iterations = 0;
    options.coalescing = options.render_spot_colors = options.render_noise = true;
  }

  void AddExtraChannel(ExtraChannelType type, uint32_t upsampling = 1) {
    // Three lists run in parallel, one entry for each extra channel, so they must grow together.
    image.metadata.extra_channels.emplace_back().type = type;
    header.extra_channel_upsampling.push_back(upsampling);
    header.extra_channel_blending.emplace_back();
  }

  void UseCms(const ColorEncoding& encoding) {
    // The interface is empty, because assembling the stages converts no pixels; what counts is
    // that a CMS is present.
    cms = VornCmsInterface{};
    requested = encoding;
  }

  // The stages before the last, which is always the writer of the output.
  std::string StageNames() const {
    FrameDecodingState state(DefaultMemoryManager());
    // The metadata come first, and the CMS, the display intensity and the requested encoding are
    // then set on top of them.
    EXPECT_OK(state.output_color.InitFromMetadata(image));
    state.output_color.cms = cms;
    if (display_nits) state.output_color.desired_intensity_target = *display_nits;
    if (requested) {
      EXPECT_OK(state.output_color.SetRequestedEncoding(*requested));
    }
    EXPECT_OK(state.shared.InitForFrame(header));
    EXPECT_OK(state.InitForFrame(header));
    ImageWithMetadata output(DefaultMemoryManager(), &image.metadata);
    // Only a failure here counts as a refusal; the steps above must succeed even in the cases that
    // expect one.
    if (!state.BuildRenderPipeline(header, &output, options).ok()) return "refused";

    std::string names;
    const auto& links = state.pipeline->chain().links();
    // Adding to i, and not subtracting from the unsigned size, keeps an empty chain from wrapping
    // around.
    for (size_t i = 0; i + 1 < links.size(); ++i) {
      names += std::string(i == 0 ? "" : " ") + links[i].stage->Name();
      // A stage on a single channel gets the index of that channel, which tells HChromaUps0 from
      // HChromaUps2.
      if (links[i].channels.size() == 1) names += std::to_string(links[i].channels[0].index);
    }
    return names;
  }

  // Must stay ahead of header, which is constructed with its address; members are built in the
  // order of declaration.
  CodestreamHeaders image = XybImage();
  FrameHeader header{&image};
  PipelineOptions options;
  std::optional<VornCmsInterface> cms;
  std::optional<ColorEncoding> requested;
  std::optional<float> display_nits;
};

TEST(PipelineAssembly, ChoosesAndOrdersTheStages) {
  using TF = TransferFunction;
  const std::pair<const char*, std::function<void(Situation&)>> kCases[] = {
      {"XYB FromLinear", [](Situation&) {}},
      {"XYB", [](Situation& s) { s.requested = Xyb(); }},
      {"HChromaUps0 VChromaUps0 HChromaUps2 VChromaUps2 Gab EPF0 EPF1 EPF2 YCbCr",
       [](Situation& s) {
         s.image.metadata.xyb_encoded = false;
         s.header.color_transform = ColorTransform::kYCbCr;
         // Channel 1 has the larger sampling factors, so channels 0 and 2 are the ones upsampled,
         // each in both directions.
         s.header.chroma_subsampling.modes = {0, 1, 0};
         s.header.restoration_filter.gabor = true;
         s.header.restoration_filter.epf_iterations = 3;
       }},
      {"Upsample3 Patches Splines Upsample0 Upsample1 Upsample2 ConvNoise AddNoise XYB FromLinear",
       [](Situation& s) {
         s.header.upsampling = 2;
         // Alpha has its own factor and is upsampled before patches and splines are drawn, while
         // the colours follow after them and before the noise.
         s.AddExtraChannel(ExtraChannelType::kAlpha, 4);
         for (const FrameFlag flag :
              {FrameFlag::kPatches, FrameFlag::kSplines, FrameFlag::kNoise}) {
           s.header.SetFlag(flag, true);
         }
       }},
      {"WriteI3F XYB FromLinear",
       [](Situation& s) {
         s.header.frame_type = FrameType::kLf;
         s.header.lf_level = 2;
       }},
      {"WriteIB XYB FromLinear",
       [](Situation& s) {
         s.header.is_last = s.options.coalescing = false;
         // The frame is saved ahead of the XYB stage. The next case lacks this flag and has no
         // writer at all.
         s.header.save_before_color_transform = true;
       }},
      {"XYB FromLinear", [](Situation& s) { s.header.is_last = s.options.coalescing = false; }},
      {"XYB FromLinear Blending WriteIB Spot ToLinear ToneMapping FromLinear",
       [](Situation& s) {
         s.image.metadata.color_encoding = Rgb(Primaries::kBt2100, TF::kPq);
         s.AddExtraChannel(ExtraChannelType::kSpotColor);
         s.header.is_last = false;
         // Blending needs the colours already in the encoding of the image, so it follows
         // FromLinear. The result is saved before the spot colour is rendered, and tone mapping
         // has to return to linear light afterwards.
         s.header.blending.mode = BlendMode::kAdd;
         s.display_nits = 100;
       }},
      {"XYB Cms", [](Situation& s) { s.UseCms(Rgb(Primaries::kP3, TF::kSrgb)); }},
      {"XYB", [](Situation& s) { s.UseCms(LinearSrgbColorEncoding()); }},
      {"XYB FromLinear", [](Situation& s) { s.UseCms(SrgbColorEncoding()); }},
      {"XYB FromLinear", [](Situation& s) { s.UseCms(Gray(TF::kSrgb)); }},
      // Tone mapping, too, gives linear light to the CMS only where the image is converted.
      {"XYB ToneMapping Cms",
       [](Situation& s) {
         s.image.metadata.color_encoding = Rgb(Primaries::kBt2100, TF::kPq);
         s.display_nits = 100;
         s.UseCms(SrgbColorEncoding());
       }},
      {"ToLinear ToneMapping FromLinear",
       [](Situation& s) {
         // Samples that are not XYB stay in the encoding of the image: tone mapping makes them
         // linear and encodes them again, and no Cms stage appears although one is requested.
         s.image.metadata.xyb_encoded = false;
         s.header.color_transform = ColorTransform::kNone;
         s.image.metadata.color_encoding = Rgb(Primaries::kBt2100, TF::kPq);
         s.display_nits = 100;
         s.UseCms(SrgbColorEncoding());
       }},
      // Neither linear samples under another label, nor three channels for a CMS that takes four.
      {"refused",
       [](Situation& s) {
         s.requested = SrgbColorEncoding();
         s.requested->transfer_function = TF::kUnknown;
       }},
      {"refused",
       [](Situation& s) {
         s.UseCms(SrgbColorEncoding());
         // UseCms has to come first, as it gives the optional its value.
         s.requested->cmyk = true;
       }},
  };
  for (const auto& test : kCases) {
    Situation situation;
    test.second(situation);
    // The index identifies the case, since several cases expect the same names.
    EXPECT_EQ(situation.StageNames(), test.first) << &test - kCases;
  }
}

}  // namespace
}  // namespace vorn::test
