// Files that were written once and never change. Their checksums came from this decoder on x86-64,
// so they do not show that it is right: they show that every target and every later version gives
// the same pixels, to the last bit of a float.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/decode_file.h"

namespace vorn::test {
namespace {

// FNV-1a over all channels of all frames.
uint32_t Checksum(const DecodedFile& file) {
  uint32_t hash = 0x811C9DC5;
  const auto add = [&](const Pixels& pixels) {
    for (const uint8_t byte : pixels.bytes) hash = (hash ^ byte) * 0x01000193;
  };
  for (const DecodedFrame& frame : file.frames) {
    add(frame.color);
    for (const Pixels& extra : frame.extra_channels) add(extra);
  }
  return hash;
}

TEST(FixedStreams, DecodeToTheSamePixelsEverywhere) {
  const std::pair<std::string, uint32_t> streams[] = {
      {"filters", 0x399E06C9},
      {"custom_tables", 0x66851372},
      {"progressive_hdr", 0x6EBBC77E},
      {"lf_frames", 0x9FDBF58C},
      {"subsampled_chroma", 0x4D3120CD},
      {"upsampling_and_noise", 0x570A15F0},
      {"patches", 0x3FE6688B},
      {"splines", 0xC10D5115},
      {"blended_animation", 0x9F8BAD47},
      {"preview_and_profile", 0x9D0562F6},
      {"modular_transforms", 0x2313132D},
      {"palette", 0xFB9A7585},
      {"gray_floats", 0xD410020A},
      {"fast_lossless", 0x24A58179},
      {"fast_lossless_streamed", 0x0C033291},
      {"lossless_learned", 0x0C033291},
      {"lossless_text", 0x02274C78},
      {"lossy_palette", 0x25AB3931},
      {"lossy_modular", 0x2E589978},
      {"lossy_text", 0x01136F3C},
      {"lossy_measured", 0xE7B5CBD5},
      {"lossy_progressive", 0x394FA959},
      {"lossy_resampled", 0xE0185DC9},
      {"jpeg", 0x3BE66BBA},
  };
  for (const auto& [name, checksum] : streams) {
    std::ifstream file(VORN_FIXED_STREAMS "/" + name + ".jxl", std::ios::binary);
    const DecodedFile decoded = DecodeFile(Bytes(std::istreambuf_iterator<char>(file), {}));
    ASSERT_TRUE(decoded.ok()) << name;
    EXPECT_EQ(Checksum(decoded), checksum) << name;
  }
}

}  // namespace
}  // namespace vorn::test
