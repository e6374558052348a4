// Gives the default colour-management system an arbitrary profile to describe, and to convert from
// and to.

#include <vorn/cms.h>

#include <algorithm>
#include <vector>

#include "choices.h"
#include "color_choices.h"
#include "target.h"

namespace vorn::fuzz {
namespace {

constexpr size_t kNumThreads = 2;
constexpr size_t kMaxPixels = 9;

// A profile that cannot be described is still offered for conversion, as RGB.
VornColorProfile Describe(const VornCmsInterface& cms, ByteSpan icc) {
  // The profile borrows the bytes of `icc`, so they must outlive it. The 3 stays unless
  // color_from_icc succeeds.
  VornColorProfile profile = {icc.data(), icc.size(), {}, 3};
  VORN_BOOL is_cmyk = VORN_FALSE;
  if (cms.color_from_icc(cms.color_from_icc_data, icc.data(), icc.size(), &profile.color_encoding,
                         &is_cmyk)) {
    const bool is_gray = profile.color_encoding.color_space == VORN_COLOR_SPACE_GRAY;
    profile.num_channels = is_cmyk ? 4 : is_gray ? 1 : 3;
  }
  return profile;
}

// Takes its choices by copy, so both calls in Run start at the same byte and draw the same nits,
// thread and number of pixels.
void Convert(const VornCmsInterface& cms, const VornColorProfile& from, const VornColorProfile& to,
             Choices choices) {
  const float nits = choices.RoughFloat(255, 10000);
  void* const state = cms.init(cms.init_data, kNumThreads, kMaxPixels, &from, &to, nits);
  // A null state means that this pair of profiles was turned down, which is allowed and leaves
  // nothing to destroy.
  if (state == nullptr) return;

  const size_t thread = choices.Below(kNumThreads);
  // From 1 to 9, so a run is never empty: a byte of 0 gives all 9 pixels, a byte of 8 gives one.
  const size_t num_pixels = kMaxPixels - choices.Below(kMaxPixels);
  std::vector<float> input(num_pixels * from.num_channels);
  std::vector<float> output(num_pixels * to.num_channels);
  for (float& sample : input) {
    sample = choices.OneIn(4) ? choices.ExtremeFloat() : choices.RoughFloat(-0.25f, 1.25f);
  }
  FUZZ_CHECK(cms.run(state, thread, input.data(), output.data(), num_pixels));

  // The second run uses the buffers that belong to the state, so it has to come before destroy.
  float* const source = cms.source_buffer(state, thread);
  std::copy(input.begin(), input.end(), source);
  FUZZ_CHECK(cms.run(state, thread, source, cms.destination_buffer(state, thread), num_pixels));
  cms.destroy(state);
}

void Run(FileWithChoices input) {
  const VornCmsInterface& cms = *VornGetDefaultCms();
  // A heap block of its own: in `data` the trailer follows the file directly, and would hide a
  // read past the end of the profile.
  const std::vector<uint8_t> icc(input.file.begin(), input.file.end());
  const VornColorProfile profile = Describe(cms, icc);
  const VornColorProfile other = Describe(cms, DrawProfile(input.choices));
  Convert(cms, profile, other, input.choices);
  Convert(cms, other, profile, input.choices);
}

}  // namespace
}  // namespace vorn::fuzz

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn::fuzz::Run({data, size});
  return 0;
}
