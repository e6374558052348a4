/*
 * Pairs each sample stream, plus one recompressed JPEG, with options picked by the stream's name,
 * and decodes it on request with the caller's memory manager and runner. A run joins the delivered
 * profile, pixels, JPEG and box contents into one byte string, so two runs can be compared with a
 * single equality test.
 */
#include "robustness/sample_decodes.h"

#include <vorn/cms.h>

#include "support/foreign_profiles.h"
#include "support/sample_encodes.h"
#include "support/sample_streams.h"

namespace vorn::test {
namespace {

// Gives the streams that suit them the options that take the decoder down further paths.
DecodeOptions OptionsFor(const std::string& name) {
  DecodeOptions options;
  if (name == "preview_and_profile") {
    const IccBytes icc = Save(RgbProfile(cmsBuildGamma(nullptr, 1.8)));
    options.cms = VornGetDefaultCms();
    options.output_icc.assign(icc.begin(), icc.end());
  }
  if (name == "progressive_hdr") options.desired_intensity_target = 300;
  // A 120-byte file then arrives as 50, 50 and 20 new bytes, each time behind whatever the decoder
  // had left over.
  if (name == "modular_transforms" || name == "custom_tables") options.piece_size = 50;
  if (name == "subsampled_chroma" || name == "patches") options.use_callback = true;
  options.unpremultiply_alpha = true;
  return options;
}

}  // namespace

std::optional<Bytes> SampleDecode::Run(const VornMemoryManager* memory, RunnerHandle runner) const {
  // Memory and Runner change the object they are called on, so they work on a copy and the sample
  // can be run again.
  const DecodedFile decoded =
      DecodeFile(file, DecodeOptions(options).Memory(memory).Runner(runner));
  if (!decoded.ok()) return std::nullopt;
  Bytes all;
  const auto append = [&](const Bytes& bytes) {
    all.insert(all.end(), bytes.begin(), bytes.end());
  };
  append(decoded.original_icc);
  append(decoded.preview.bytes);
  append(decoded.jpeg);
  for (const DecodedBox& box : decoded.boxes) append(box.content);
  for (const DecodedFrame& frame : decoded.frames) {
    append(frame.color.bytes);
    for (const Pixels& channel : frame.extra_channels) append(channel.bytes);
  }
  return all;
}

std::vector<SampleDecode> SampleDecodes(uint32_t xsize, uint32_t ysize) {
  std::vector<SampleDecode> samples;
  for (const auto& [name, bytes] : SampleStreams({xsize, ysize})) {
    samples.push_back({name, bytes, OptionsFor(name)});
  }
  DecodeOptions restore;
  restore.restore_jpeg = restore.boxes = true;
  samples.push_back({"jpeg", EncodeJpeg(SampleJpeg(xsize, ysize)).bytes, restore});
  return samples;
}

}  // namespace vorn::test
