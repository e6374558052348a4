// Judges an encoded frame by what the public decoder makes of it.

#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "support/decode_file.h"
#include "support/encode_image.h"
#include "vorn/base/rect.h"

namespace vorn::test {

using Options = std::vector<std::pair<VornOptionId, int64_t>>;

// Takes the options by value and moves them in, so a caller can pass a braced list and leave it
// out when there are none.
inline EncodeSettings Lossless(int effort, Options options = {}) {
  EncodeSettings settings;
  settings.lossless = true;
  settings.effort = effort;
  settings.options = std::move(options);
  return settings;
}

inline EncodeSettings Lossy(int effort, float distance, Options options = {}) {
  // Lossless fills in effort and options, so its flag has to be cleared afterwards.
  EncodeSettings settings = Lossless(effort, std::move(options));
  settings.lossless = false;
  settings.distance = distance;
  return settings;
}

// Codes the samples as exactly as lossless settings do, but takes the options that have the decoder
// filter or enlarge them.
inline EncodeSettings ExactModular(const Picture& picture, int effort, Options options = {}) {
  EncodeSettings settings = Lossy(effort, 0, std::move(options));
  settings.options.emplace_back(VORN_OPTION_MODULAR_MODE, 1);
  // With XYB off the samples stay in the picture's own colour space; a trip through XYB would
  // round them.
  settings.info = BasicInfoOf(picture, /*xyb=*/false);
  return settings;
}

inline DecodedFile DecodeLike(const Picture& picture, ByteSpan file, bool at_image_depth = false) {
  DecodeOptions options;
  options.format = picture.format;
  // Samples then keep the range of the coded depth, such as 0 to 1023 for 10 bits in a 16-bit
  // type, instead of being stretched over the whole type.
  if (at_image_depth) options.bit_depth.type = VORN_BIT_DEPTH_FROM_CODESTREAM;
  return DecodeFile(file, options);
}

// The settings' extra channels have the sample type of the picture.
inline testing::AssertionResult ComesBackExactly(const Picture& picture,
                                                 const EncodeSettings& settings) {
  const EncodeResult encoded = EncodeImage(picture, settings);
  if (!encoded.ok()) return testing::AssertionFailure() << "refused with " << encoded.error;
  // The decoder has to use the same sample range as the encoder was given, or equal samples would
  // differ in their bytes.
  const DecodedFile decoded = DecodeLike(picture, encoded.bytes, settings.samples_at_image_depth);
  if (!decoded.ok()) return testing::AssertionFailure() << "does not decode";

  const DecodedFrame& frame = decoded.frames.at(0);
  if (frame.color.bytes != picture.bytes) return testing::AssertionFailure() << "pixels differ";
  // The settings' channels are matched with the last ones of the frame, and those before them are
  // skipped. With three in the frame and two in the settings, the comparison starts at index 1.
  size_t index = frame.extra_channels.size() - settings.extra_channels.size();
  for (const Picture& extra : settings.extra_channels) {
    if (frame.extra_channels[index++].bytes == extra.bytes) continue;
    // The index has already moved past the channel that differs.
    return testing::AssertionFailure() << "extra channel " << index - 1 << " differs";
  }
  return testing::AssertionSuccess();
}

// Of one channel of integer samples, within `rect`.
inline double RmsError(const Picture& original, const Pixels& decoded, size_t channel,
                       const Rect& rect) {
  double sum = 0;
  for (size_t y = rect.y0; y < rect.y1(); ++y) {
    for (size_t x = rect.x0; x < rect.x1(); ++x) {
      const double error = decoded.At(x, y, channel) - double(original.Get(x, y, channel));
      sum += error * error;
    }
  }
  // The result is in sample steps, so an error of 2 everywhere gives 2. The rect must hold at
  // least one sample, as the sum is divided by its area.
  return std::sqrt(sum / (rect.xsize * rect.ysize));
}

inline double RmsError(const Picture& original, const Pixels& decoded, size_t channel) {
  return RmsError(original, decoded, channel, {0, 0, original.xsize, original.ysize});
}

}  // namespace vorn::test
