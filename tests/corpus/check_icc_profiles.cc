// Usage: check_icc_profiles FOLDER
//
// Prints what the default CMS makes of each file in the folder. Every one must be refused cleanly,
// or be described and then convert to linear sRGB as Little CMS converts it on its own.

#define CMS_NO_REGISTER_KEYWORD
#include <lcms2.h>
#include <vorn/cms.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "support/random.h"
#include "vorn/headers/color_encoding.h"
#include "vorn/headers/icc_description.h"

namespace vorn::test {
namespace {

// Both converters pass this count along with bare pointers, so the input must hold this many
// pixels times the encoding's channels, and the output three times as many floats.
constexpr size_t kNumPixels = 1000;
// A profile within 0.002 of a named encoding, in XYZ, may be converted as that encoding.
constexpr float kTolerance = 0.005f;

// Empty on failure, like the next.
std::vector<float> ConvertWithDefaultCms(const ColorEncoding& from, const std::vector<float>& in) {
  const VornCmsInterface& cms = *VornGetDefaultCms();
  const ColorEncoding& to = LinearSrgbColorEncoding();
  const VornColorProfile input = {from.icc.data(), from.icc.size(), from.ToPublic(),
                                  from.NumChannels()};
  const VornColorProfile output = {to.icc.data(), to.icc.size(), to.ToPublic(), 3};
  std::vector<float> out(3 * kNumPixels);
  void* state = cms.init(cms.init_data, 1, kNumPixels, &input, &output, 255);
  // The null test comes first, so run is not given a null state. A failed run clears the output,
  // since CheckConversion would take a half-filled buffer for a result.
  if (state == nullptr || !cms.run(state, 0, in.data(), out.data(), kNumPixels)) out.clear();
  cms.destroy(state);
  return out;
}

std::vector<float> ConvertWithLittleCms(const ColorEncoding& from, std::vector<float> in) {
  if (from.cmyk) {
    // Little CMS takes float CMYK as ink in percent, where 0 is no ink, while these samples have 1
    // for no ink: 0.25 becomes 100 * 0.75 = 75.
    for (float& sample : in) sample = 100 * (1 - sample);
  }
  const IccBytes& to = LinearSrgbColorEncoding().icc;
  const cmsHPROFILE source = cmsOpenProfileFromMem(from.icc.data(), from.icc.size());
  const cmsHPROFILE destination = cmsOpenProfileFromMem(to.data(), to.size());
  // Writing null removes the tag from the opened profile, not from the bytes in from.icc. With
  // AToB1 gone, the relative colorimetric intent below falls back to AToB0. A profile without
  // AToB0 keeps its AToB1, as it has no such table to fall back to.
  if (cmsIsTag(source, cmsSigAToB0Tag)) cmsWriteTag(source, cmsSigAToB1Tag, nullptr);
  const cmsUInt32Number format = from.cmyk       ? TYPE_CMYK_FLT
                                 : from.IsGray() ? TYPE_GRAY_FLT
                                                 : TYPE_RGB_FLT;
  const cmsHTRANSFORM transform = cmsCreateTransform(
      source, format, destination, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  // The finished transform no longer needs the profiles, and closing them ahead of the null test
  // frees them on both paths.
  cmsCloseProfile(source);
  cmsCloseProfile(destination);
  if (transform == nullptr) return {};
  std::vector<float> out(3 * kNumPixels);
  cmsDoTransform(transform, in.data(), out.data(), kNumPixels);
  cmsDeleteTransform(transform);
  return out;
}

bool CheckConversion(const ColorEncoding& encoding) {
  Random random(1);
  std::vector<float> in(kNumPixels * encoding.NumChannels());
  for (float& sample : in) sample = random.Float(0, 1);
  const std::vector<float> ours = ConvertWithDefaultCms(encoding, in);
  // For these the CMS applies the real curve, and not the profile's stand-in for it.
  if (encoding.HasTransfer(TransferFunction::kPq) || encoding.HasTransfer(TransferFunction::kHlg)) {
    return !ours.empty();
  }
  const std::vector<float> theirs = ConvertWithLittleCms(encoding, in);
  // The form with four iterators compares lengths too, so a failure on one side alone is a
  // mismatch. A NaN fails as well, since its comparison with the tolerance is false.
  return std::equal(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                    [](float a, float b) { return std::abs(a - b) <= kTolerance; });
}

bool CheckProfile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
  std::printf("%-30s ", path.filename().c_str());
  ColorEncoding encoding;
  if (!encoding.SetIccProfile(IccBytes::Take(std::move(bytes)), VornGetDefaultCms()).ok()) {
    std::printf("refused\n");
    // A refusal counts as a pass and leaves the exit code at 0.
    return true;
  }
  const bool agrees = CheckConversion(encoding);
  std::printf("%s%s%s\n", encoding.cmyk ? "CMYK as " : "",
              IccDescriptionText(encoding.ToPublic()).c_str(),
              agrees ? "" : "  FAILED: converts differently");
  return agrees;
}

}  // namespace
}  // namespace vorn::test

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::set<fs::path> paths;
  // Given an error code, a folder that cannot be opened yields an end iterator instead of
  // throwing, so the set stays empty and the usage is printed.
  if (argc == 2) paths.insert(fs::directory_iterator(argv[1], error), fs::directory_iterator());
  if (paths.empty()) {
    std::fprintf(stderr, "usage: %s FOLDER_OF_ICC_PROFILES\n", argv[0]);
    return 2;
  }
  bool all_good = true;
  // The &= does not short-circuit, so files after a failure are still checked.
  for (const fs::path& path : paths) all_good &= vorn::test::CheckProfile(path);
  return all_good ? 0 : 1;
}
