// Encodes images of arbitrary shapes, depths, channels and settings. Whatever the encoder does not
// refuse must decode, and must be exact if it is lossless with no lossy step asked for.

#include <algorithm>
#include <optional>

#include "choices.h"
#include "encode_session.h"
#include "support/decode_file.h"
#include "target.h"

namespace vorn::fuzz {
namespace {

void CheckFrame(const EncodedFile& file, const EncodedFile::Frame& frame,
                const test::DecodedFrame& decoded) {
  if (!frame.is_exact) return;
  for (size_t c = 0; c < frame.color.size(); ++c) {
    FUZZ_CHECK(frame.color[c].CameBackIn(decoded.color, c));
  }
  for (size_t i = 0; i < frame.extra_channels.size(); ++i) {
    if (file.extra_channels[i].dim_shift != 0) continue;
    FUZZ_CHECK(frame.extra_channels[i].CameBackIn(decoded.extra_channels[i], 0));
  }
}

void CheckLayers(const EncodedFile& file) {
  test::DecodeOptions options;
  options.keep_orientation = true;
  options.render_spot_colors = false;
  options.coalescing = false;
  options.boxes = true;
  const test::DecodedFile decoded = test::DecodeFile(file.bytes, options);
  FUZZ_CHECK(decoded.ok());
  FUZZ_CHECK(decoded.info.xsize == file.info.xsize && decoded.info.ysize == file.info.ysize);
  if (file.info.original_profile && !file.icc.empty()) FUZZ_CHECK(decoded.original_icc == file.icc);
  FUZZ_CHECK(decoded.frames.size() == file.frames.size());
  for (size_t i = 0; i < file.frames.size(); ++i)
    CheckFrame(file, file.frames[i], decoded.frames[i]);
  for (const test::DecodedBox& box : file.boxes) {
    FUZZ_CHECK(std::any_of(decoded.boxes.begin(), decoded.boxes.end(), [&](const auto& other) {
      return other.type == box.type && other.content == box.content;
    }));
  }

  // Layers that decode one by one could still be impossible to blend. The decoder blends only in
  // the image's own colour space, and cannot produce every such space from XYB.
  if (decoded.pixel_icc != decoded.original_icc) return;
  const VornFrameLayer& first = decoded.frames[0].header.layer;
  if (file.frames.size() > 1 || first.have_crop ||
      first.blend_info.blend_mode != VORN_BLEND_REPLACE) {
    FUZZ_CHECK(test::DecodeFile(file.bytes).ok());
  }
}

void Run(Choices choices) {
  const bool fails_allocation = choices.OneIn(8);
  const size_t magnitude = choices.Below(5);
  const size_t allocation = choices.Below(8 << 2 * magnitude);
  const bool encodes_twice = choices.OneIn(4) && !fails_allocation;

  const std::optional<EncodedFile> file =
      EncodeAsChosen(choices, {/*memory_fill=*/0xFF, /*num_threads=*/1, /*output_room=*/4096},
                     fails_allocation ? std::optional(allocation) : std::nullopt);
  if (file) CheckLayers(*file);
  if (!encodes_twice) return;

  const std::optional<EncodedFile> again = EncodeAsChosen(
      choices, {/*memory_fill=*/0, /*num_threads=*/3, /*output_room=*/7}, std::nullopt);
  FUZZ_CHECK(file.has_value() == again.has_value());
  FUZZ_CHECK(!file || file->bytes == again->bytes);
}

}  // namespace
}  // namespace vorn::fuzz

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn::fuzz::Run(vorn::fuzz::Choices({data, size}));
  return 0;
}
