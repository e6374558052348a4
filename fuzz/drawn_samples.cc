/*
 * Fills pictures with synthetic content and later checks that a lossless decode returned it. A
 * Pattern computes a 32-bit level for each sample from hashes of its position, DrawnChannel cuts
 * that level to a code of the picture's or the image's depth, whichever is less precise, and
 * Convert writes the code in the picture's own format. The codes are kept in row order, so
 * CameBackIn can walk the decoded 32-bit floats with the same index. Where the image cannot hold
 * what the picture was given, no comparison is made.
 */
#include "drawn_samples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "support/random.h"
#include "vorn/base/integer_math.h"

namespace vorn::fuzz {
namespace {

constexpr Depth kHalf = {16, 5};
constexpr Depth kSingle = {32, 8};

uint32_t MantissaBits(Depth depth) { return depth.bits - 1 - depth.exp_bits; }
int ExponentBias(Depth depth) { return (1 << (depth.exp_bits - 1)) - 1; }
double MaxCode(uint32_t bits) { return std::ldexp(1.0, bits) - 1; }

// The top exponent of every depth is that of infinities and NaN, whose payload stays on top.
uint32_t WidenToSingle(uint32_t code, Depth depth) {
  // An equal exponent width means an equal bias, so shifting the code to the top is enough: the
  // missing mantissa bits become zeros.
  if (depth.exp_bits == kSingle.exp_bits) return code << (32 - depth.bits);
  const int mantissa_bits = MantissaBits(depth);
  const int exponent = code >> mantissa_bits & ((1u << depth.exp_bits) - 1);
  const uint32_t sign = code >> (depth.bits - 1) << 31;
  const uint32_t fraction = code & ((1u << mantissa_bits) - 1);
  if (exponent == (1 << depth.exp_bits) - 1) {
    return sign | 0x7F800000u | fraction << (23 - mantissa_bits);
  }
  // The implicit leading one is there only if the exponent is not zero, and subnormals count as
  // exponent 1. For a half, 0x3C00 gives 1024 * 2^(15 - 15 - 10) = 1, and 0x0001 gives 2^(1 - 15 -
  // 10) = 2^-24.
  const uint32_t mantissa = fraction | (exponent > 0) << mantissa_bits;
  const float magnitude = std::ldexp(static_cast<float>(mantissa),
                                     std::max(exponent, 1) - ExponentBias(depth) - mantissa_bits);
  return BitCast<uint32_t>(magnitude) | sign;
}

// Unless wild, floats keep to the four octaves below 1.
uint32_t CodeOfLevel(uint32_t level, Depth depth, bool is_wild) {
  if (depth.exp_bits == 0 || is_wild) return level >> (32 - depth.bits);
  // This is the code of 1.0, and each octave below it takes 2^mantissa_bits codes. For a half, the
  // levels map to codes from 15360 - 4096 = 11264, which is 1/16, to 15359. A bias below 4 limits
  // the range to `one`, so the subtraction cannot wrap.
  const uint32_t one = ExponentBias(depth) << MantissaBits(depth);
  const uint64_t range = std::min(one, 4u << MantissaBits(depth));
  return static_cast<uint32_t>(one - range + (range * level >> 32));
}

Depth DepthOfPicture(const test::Picture& picture, uint32_t picture_bits, bool is_wild) {
  switch (picture.format.data_type) {
    case VORN_SAMPLE_FLOAT32:
      return kSingle;
    case VORN_SAMPLE_FLOAT16:
      return kHalf;
    default:
      const uint32_t type_bits = picture.format.data_type == VORN_SAMPLE_UINT8 ? 8 : 16;
      return {is_wild ? type_bits : std::min(picture_bits, type_bits), 0};
  }
}

// Whether `wide` has, or comes close enough to tell apart, every value of `narrow`.
bool Covers(Depth wide, Depth narrow) {
  if (wide.exp_bits == 0) return narrow.exp_bits == 0 && wide.bits >= narrow.bits;
  if (narrow.exp_bits == 0) return wide.bits == kSingle.bits;
  return wide.exp_bits >= narrow.exp_bits && MantissaBits(wide) >= MantissaBits(narrow);
}

uint32_t Convert(uint32_t code, Depth from, Depth to) {
  if (from.bits == to.bits && from.exp_bits == to.exp_bits) return code;
  // A float code comes out as single whatever `to` is. The constructor relies on this only for
  // single pictures, as it never picks the stored depth for a half picture.
  if (from.exp_bits != 0) return WidenToSingle(code, from);
  const double value = code / MaxCode(from.bits);
  // Code 10 of 5 bits becomes 82 of 8 bits, and 82 / 255 * 31 = 9.97 rounds back to 10.
  return to.exp_bits != 0 ? BitCast<uint32_t>(static_cast<float>(value))
                          : static_cast<uint32_t>(value * MaxCode(to.bits) + 0.5);
}

}  // namespace

Pattern::Pattern(Choices& choices)
    : kind_(static_cast<Kind>(choices.Below(kNumKinds))),
      seed_(choices.Byte()),
      scale_(choices.Below(8)),
      is_wild_(choices.OneIn(6)) {}

uint32_t Pattern::Hash(size_t a, size_t b, size_t c) const {
  const uint64_t key = uint64_t{a} << 40 | uint64_t{b} << 16 | c << 8 | seed_;
  return static_cast<uint32_t>(test::Random(key).Bits());
}

uint32_t Pattern::Level(size_t x, size_t y, size_t channel) const {
  const uint32_t background = Hash(0, 0, channel);
  switch (kind_) {
    case Kind::kFlat:
      return background;
    case Kind::kGrainy:
      return background + static_cast<uint32_t>((x + 2 * y) << 23) +
             (Hash(x, y, channel) >> (2 + scale_));
    case Kind::kNoise:
      return Hash(x, y, channel);
    case Kind::kFewColors:
      // The palette index is hashed without the channel, so all channels change colour at the same
      // pixels.
      return Hash(Hash(x / 2, y, 0) % (2u << scale_), 0, channel);
    case Kind::kLetters: {
      const bool in_cell = x % 12 >= 4 && x % 12 < 9 && y % 12 >= 4 && y % 12 < 10;
      const uint32_t letter = Hash(x / 12, y / 12, 0) % (1 + scale_);
      return in_cell && Hash(x % 12, y % 12, letter) % 3 != 0 ? background + (1u << 31)
                                                              : background;
    }
    case Kind::kDots:
      return Hash(x, y, 0) % (16 << scale_) == 0 ? ~0u - background / 4 : background / 8;
    case Kind::kExtremes:
      return Hash(x >> scale_ % 4, y >> scale_ % 4, channel) % 2 == 0 ? 0 : ~0u;
    case Kind::kStripes:
      return Hash((x + y * scale_) % (2 + seed_ % 16), 0, channel);
  }
  return 0;
}

DrawnChannel::DrawnChannel(const Pattern& pattern, size_t channel, Depth stored,
                           uint32_t picture_bits, size_t slot, test::Picture& picture) {
  const Depth given = DepthOfPicture(picture, picture_bits, pattern.is_wild());
  // Wild floats can lie outside 0 to 1, which an integer image cannot hold. Integer samples must
  // have the same full intensity as the picture is declared to have.
  const bool in_range =
      given.exp_bits != 0 ? stored.exp_bits != 0 || !pattern.is_wild() : given.bits == picture_bits;
  const bool can_give_stored =
      in_range && Covers(given, stored) && given.exp_bits != kHalf.exp_bits;
  is_representable_ = can_give_stored || (in_range && Covers(stored, given));
  precision_ = can_give_stored ? stored : given;

  for (size_t y = 0; y < picture.ysize; ++y) {
    for (size_t x = 0; x < picture.xsize; ++x) {
      codes_.push_back(CodeOfLevel(pattern.Level(x, y, channel), precision_, pattern.is_wild()));
      picture.Set(x, y, slot, Convert(codes_.back(), precision_, given));
    }
  }
}

bool DrawnChannel::CameBackIn(const test::Pixels& decoded, size_t slot) const {
  if (!is_representable_) return true;
  if (decoded.xsize * decoded.ysize != codes_.size()) return false;
  for (size_t i = 0; i < codes_.size(); ++i) {
    uint32_t bits;
    std::memcpy(&bits, &decoded.bytes[4 * (i * decoded.format.num_channels + slot)], 4);
    // Floats are compared as bits, so NaN payloads and the sign of zero count too. Integers are
    // scaled back and rounded to the nearest code.
    const bool is_same =
        precision_.exp_bits != 0
            ? bits == WidenToSingle(codes_[i], precision_)
            : std::round(BitCast<float>(bits) * MaxCode(precision_.bits)) == codes_[i];
    if (is_same) continue;
    std::fprintf(stderr, "sample %zu: code %#x of depth %u/%u came back as %.9g (%#x)\n", i,
                 codes_[i], precision_.bits, precision_.exp_bits, BitCast<float>(bits), bits);
    return false;
  }
  return true;
}

}  // namespace vorn::fuzz
