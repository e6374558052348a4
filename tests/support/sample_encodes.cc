#include "support/sample_encodes.h"

#include <utility>

#include "support/foreign_profiles.h"
#include "support/jpeg_files.h"
#include "vorn/headers/color_encoding.h"

namespace vorn::test {
namespace {

// Just over the width of a region.
constexpr size_t kLongSide = 2056;

// Two letters, again and again, on white.
Picture MakeText(size_t xsize, size_t ysize) {
  Picture picture(xsize, ysize, 3);
  for (size_t y = 0; y < ysize; ++y) {
    for (size_t x = 0; x < xsize; ++x) {
      const bool in_cell = x % 16 >= 9 && x % 16 < 15 && y % 16 >= 9 && y % 16 < 15;
      const bool is_ink = in_cell && (x % 16 == 9 || y % 16 == (x / 32 % 2 == 0 ? 9 : 14));
      for (size_t c = 0; c < 3; ++c) picture.Set(x, y, c, is_ink ? 10 * c : 255);
    }
  }
  return picture;
}

class List {
 public:
  EncodeSettings& Lossless(const char* name, int effort, Picture picture) {
    EncodeSettings& settings = Lossy(name, effort, std::move(picture));
    settings.lossless = true;
    return settings;
  }

  EncodeSettings& Lossy(const char* name, int effort, Picture picture) {
    SampleEncode& sample = samples.emplace_back(SampleEncode{name, {}, std::move(picture), {}});
    sample.settings.effort = effort;
    return sample.settings;
  }

  std::vector<SampleEncode> samples;
};

}  // namespace

EncodeResult SampleEncode::Run(const VornMemoryManager* memory, RunnerHandle runner) const {
  EncodeSettings complete = settings;
  complete.memory = memory;
  complete.runner = runner;
  return jpeg.empty() ? EncodeImage(picture, complete) : EncodeJpeg(jpeg, complete);
}

std::vector<uint8_t> SampleJpeg(size_t xsize, size_t ysize) {
  JpegRecipe recipe;
  recipe.xsize = xsize;
  recipe.ysize = ysize;
  recipe.h_sampling = recipe.v_sampling = 2;
  recipe.progressive = true;
  recipe.restart_interval = 1;
  const Bytes exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 1, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0};
  const Bytes text(30, 't');
  constexpr uint8_t kComment = 0xFE;
  return WithSegments(MakeJpeg(recipe), {ExifSegment(exif), XmpSegment(text),
                                         IccSegment(1, 1, SrgbColorEncoding().icc.span()),
                                         JpegSegment(kComment, text)});
}

std::vector<SampleEncode> SampleEncodes(size_t xsize, size_t ysize) {
  const Picture rgb = MakePhoto(xsize, ysize, 3);
  const Picture rgba = MakePhoto(xsize, ysize, 4);
  const Picture deep_gray = MakePhoto(xsize, ysize, 1, VORN_SAMPLE_UINT16, 16);
  const IccBytes profile = Save(RgbProfile(cmsBuildGamma(nullptr, 1.8)));

  List list;
  list.Lossless("fast_lossless", 1, rgba);
  list.Lossless("fast_lossless_streamed", 1, deep_gray).route =
      EncodeRoute::kChunkedToPlainProcessor;
  list.Lossless("lossless_with_profile", 3, rgb).icc.assign(profile.begin(), profile.end());
  list.Lossless("lossless_learned", 9, deep_gray);
  list.Lossless("lossless_text", 7, MakeText(xsize, ysize));
  list.Lossless("lossless_by_regions", 2, MakePhoto(kLongSide, 1, 2)).route =
      EncodeRoute::kChunkedToSeekingProcessor;
  list.Lossless("lossy_palette", 4, rgb).options = {{VORN_OPTION_LOSSY_PALETTE, 1},
                                                    {VORN_OPTION_PALETTE_MAX_COLORS, 0}};
  list.Lossy("lossy_modular", 5, rgb).options = {{VORN_OPTION_MODULAR_MODE, 1}};
  list.Lossy("lossy_with_profile", 3, rgba).icc.assign(profile.begin(), profile.end());
  list.Lossy("lossy_text", 7, MakeText(xsize, ysize)).options = {{VORN_OPTION_PATCH_DICTIONARY, 1}};
  list.Lossy("lossy_measured", 8, rgb).options = {{VORN_OPTION_NOISE_SYNTHESIS, 1},
                                                  {VORN_OPTION_DOT_DETECTION, 1}};
  list.Lossy("lossy_progressive", 5, rgb).options = {{VORN_OPTION_LF_FRAME_LEVELS, 1},
                                                     {VORN_OPTION_AC_PASSES_BY_FREQUENCY, 1}};
  list.Lossy("lossy_resampled", 4, rgba).options = {{VORN_OPTION_RESAMPLING_FACTOR, 2}};
  list.Lossy("lossy_by_regions", 3, MakePhoto(kLongSide, 1, 3)).route =
      EncodeRoute::kChunkedToPlainProcessor;
  list.samples.push_back({"jpeg", {}, {}, SampleJpeg(xsize, ysize)});
  return std::move(list.samples);
}

}  // namespace vorn::test
