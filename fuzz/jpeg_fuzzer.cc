// Recompresses an arbitrary file as a JPEG file: it must be refused, or come back byte for byte.

#include <algorithm>

#include "choices.h"
#include "support/decode_file.h"
#include "support/encode_image.h"
#include "support/tracking_memory.h"
#include "target.h"

namespace vorn::fuzz {
namespace {

// A few bytes can describe a huge flat picture, which this turns into a refusal.
constexpr size_t kMemoryCap = 12 << 20;

test::EncodeSettings DrawSettings(Choices& choices) {
  test::EncodeSettings settings;
  settings.effort = choices.Among({3, 1, 2, 4, 5, 7, 7, 9});
  settings.options = {{VORN_OPTION_BROTLI_QUALITY, choices.Among({1, 0, 4, -1})},
                      {VORN_OPTION_JPEG_CHROMA_FROM_LUMA, !choices.OneIn(4)},
                      {VORN_OPTION_COMPRESS_JPEG_METADATA, choices.Flag()}};
  // None of these may harm the file, however little sense it makes for it.
  for (uint32_t count = choices.Below(3); count > 0; --count) {
    const auto option = static_cast<VornOptionId>(choices.Int(1, VORN_OPTION_NO_PERCEPTUAL_TUNING));
    settings.options.emplace_back(option, choices.Among({1, 0, 2, 4}));
  }
  return settings;
}

void Run(FileWithChoices input) {
  const test::Bytes jpeg(input.file.begin(), input.file.end());
  test::TrackingMemory memory(kMemoryCap);
  test::EncodeSettings settings = DrawSettings(input.choices);
  settings.memory = memory.manager();
  if (input.choices.OneIn(16)) memory.FailCall(input.choices.Byte());
  const test::EncodeResult encoded = test::EncodeJpeg(jpeg, settings);
  FUZZ_CHECK(memory.live_blocks() == 0);
  if (!encoded.ok()) return;

  test::DecodeOptions options;
  options.restore_jpeg = true;
  options.jpeg_buffer_size = jpeg.size();
  options.piece_size = input.choices.Among({0, 0, 0, 50});
  const test::DecodedFile decoded = test::DecodeFile(encoded.bytes, options);
  FUZZ_CHECK(decoded.ok());
  FUZZ_CHECK(decoded.jpeg == jpeg);
  if (input.choices.Flag()) FUZZ_CHECK(test::DecodeFile(encoded.bytes).ok());
}

}  // namespace
}  // namespace vorn::fuzz

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn::fuzz::Run({data, size});
  return 0;
}
