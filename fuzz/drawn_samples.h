// Input for the encoder, together with what a lossless round trip must give back.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "choices.h"
#include "support/decode_file.h"
#include "support/encode_image.h"

namespace vorn::fuzz {

struct Depth {
  uint32_t bits;
  // 0 for integers.
  uint32_t exp_bits;
};

// One kind of content for all channels of a frame.
class Pattern {
 public:
  explicit Pattern(Choices& choices);

  // From 0 for black to 2^32 - 1 for full intensity.
  uint32_t Level(size_t x, size_t y, size_t channel) const;

  // Wants floats of any bit pattern, and integers beyond the image's depth.
  bool is_wild() const { return is_wild_; }

 private:
  enum class Kind { kFlat, kGrainy, kNoise, kFewColors, kLetters, kDots, kExtremes, kStripes };
  static constexpr uint32_t kNumKinds = 8;

  uint32_t Hash(size_t a, size_t b, size_t c) const;

  Kind kind_;
  uint32_t seed_;
  uint32_t scale_;
  bool is_wild_;
};

class DrawnChannel {
 public:
  // Fills channel `slot` of `picture` with channel `channel` of the pattern, for an image channel
  // of depth `stored`. Full intensity in an integer picture is 2^`picture_bits` - 1.
  DrawnChannel(const Pattern& pattern, size_t channel, Depth stored, uint32_t picture_bits,
               size_t slot, test::Picture& picture);

  // Also true where the image's depth cannot hold the picture's samples.
  bool CameBackIn(const test::Pixels& decoded, size_t slot) const;

 private:
  // That of the picture or of the image, whichever is less.
  Depth precision_;
  bool is_representable_;
  std::vector<uint32_t> codes_;
};

}  // namespace vorn::fuzz
