// Planes into hand-built streams, and out of the public decoder.

#pragma once

#include <cmath>

#include "support/decode_file.h"
#include "support/double_plane.h"
#include "support/stream_builder.h"

namespace vorn::test {

// A frame in groups of 128 pixels that holds `channels`, each at its coded resolution.
inline FrameRecipe FrameOf(const StreamBuilder& stream, const DoublePlanes& channels) {
  FrameRecipe frame = stream.ModularFrame();
  frame.header.group_size_shift = 0;
  if (!stream.headers.metadata.xyb_encoded) {
    const int max = (1 << stream.headers.metadata.bit_depth.bits_per_sample) - 1;
    frame.sample = [=](size_t c, int x, int y) { return std::lround(channels[c](x, y) * max); };
    return frame;
  }
  constexpr float kStep = 1.0f / (1 << 20);
  frame.lf_factors = {kStep, kStep, kStep};
  frame.sample = [=](size_t c, int x, int y) {
    const auto steps = [&](size_t channel) { return std::lround(channels[channel](x, y) / kStep); };
    return c == 0 ? steps(1) : c == 1 ? steps(0) : steps(2) - steps(1);
  };
  return frame;
}

// The channels of the last frame's main buffer, then all its extra channels; nothing on failure.
inline DoublePlanes DecodePlanes(const StreamBuilder& stream, DecodeOptions options = {},
                                 uint32_t num_channels = 3) {
  const DecodedFile file =
      DecodeFile(stream.bytes(), options.Format(num_channels, VORN_SAMPLE_FLOAT32));
  if (!file.ok()) return {};
  DoublePlanes planes;
  const auto append = [&](const Pixels& pixels) {
    for (size_t c = 0; c < pixels.format.num_channels; ++c) {
      planes.emplace_back(pixels.xsize, pixels.ysize,
                          [&](int x, int y) { return pixels.At(x, y, c); });
    }
  };
  append(file.frames.back().color);
  for (const Pixels& channel : file.frames.back().extra_channels) append(channel);
  return planes;
}

}  // namespace vorn::test
