#include "vorn/render/pixel_packer.h"

#include <algorithm>
#include <type_traits>

#include "vorn/base/integer_math.h"
#include "vorn/base/simd_wide.h"

// Four pixels are packed at a time. The samples of each are first shifted together into one to four
// 32-bit words; the words are interleaved, so that each pixel has a slot of 4, 8 or 16 bytes; and
// one shuffle for each vector then removes what the slots have to spare.

namespace vorn {
namespace {

constexpr size_t kDitherDim = 8;

// clang-format off
constexpr uint8_t kBayerMatrix[kDitherDim][kDitherDim] = {
    { 0, 32,  8, 40,  2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44,  4, 36, 14, 46,  6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    { 3, 35, 11, 43,  1, 33,  9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47,  7, 39, 13, 45,  5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
};
// clang-format on

// Offsets within half a step. Each row is there twice, so that a vector can start anywhere in it.
constexpr auto kDither = [] {
  std::array<std::array<float, 2 * kDitherDim>, kDitherDim> dither{};
  for (size_t y = 0; y < kDitherDim; ++y) {
    for (size_t x = 0; x < 2 * kDitherDim; ++x) {
      dither[y][x] = (kBayerMatrix[y][x % kDitherDim] + 0.5f) / 64 - 0.5f;
    }
  }
  return dither;
}();

// To the nearest integer from 0 to `max`, ties to even; NaN gives 0.
VORN_INLINE Uint4 ClampAndRound(Float4 v, float max) {
  // Adding 2^23 leaves the rounded integer in the mantissa, on any target.
  return As<uint32_t>(Clamp(v, 0.0f, max) + kNoFraction) & 0xFFFFu;
}

// A value, where std::min would give a reference, which the loops read from memory anew for every
// vector.
VORN_INLINE float AtMostLimit(float max, float limit) { return max < limit ? max : limit; }

// The quantizers give the bits of a sample in each lane.
struct ToUint8 {
  static constexpr size_t kBytes = 1;
  static constexpr float kLimit = 255;
  static VORN_INLINE Uint4 Quantize(Float4 v, float max, Float4 dither) {
    return ClampAndRound(v * max + dither, AtMostLimit(max, kLimit));
  }
};

struct ToUint16 {
  static constexpr size_t kBytes = 2;
  static constexpr float kLimit = 65535;
  static VORN_INLINE Uint4 Quantize(Float4 v, float max, Float4 /*dither*/) {
    return ClampAndRound(v * max, AtMostLimit(max, kLimit));
  }
};

// Rounds to nearest, ties to even. A NaN keeps the top of its payload, or becomes the quiet NaN.
template <bool kKeepsNanPayloads>
struct ToFloat16 {
  static constexpr size_t kBytes = 2;
  static VORN_INLINE Uint4 Quantize(Float4 v, float /*max*/, Float4 /*dither*/) {
    constexpr int kDroppedBits = 23 - 10;
    constexpr int32_t kExponentDifference = (127 - 15) << 23;
    constexpr int32_t kInfinity = 0x7C00;
    constexpr int32_t kNan = 0x7E00;
    constexpr int32_t kPayload = 0x3FF;
    constexpr float kSmallestNormal = 1.0f / (1 << 14);
    // The last place of this float is that of a subnormal half.
    constexpr float kSubnormalBase = 0.5f;

    const Float4 magnitude = Abs(v);
    const Int4 bits = As<int32_t>(magnitude);
    const Int4 half_unit = (bits >> kDroppedBits & 1) + ((1 << (kDroppedBits - 1)) - 1);
    const Int4 unlimited = (bits - kExponentDifference + half_unit) >> kDroppedBits;
    const Int4 normal = Min(unlimited, kInfinity);
    const Int4 subnormal =
        As<int32_t>(magnitude + kSubnormalBase) - As<int32_t>(Broadcast(kSubnormalBase));
    const Int4 number = Select(As<int32_t>(magnitude < kSmallestNormal), subnormal, normal);
    Int4 nan = kNan;
    if constexpr (kKeepsNanPayloads) {
      const Int4 payload = bits >> kDroppedBits & kPayload;
      nan = Select(payload == 0, kNan, payload | kInfinity);
    }
    const Uint4 sign = As<uint32_t>(v) >> 16 & 0x8000u;
    return As<uint32_t>(Select(As<int32_t>(v == v), number, nan)) | sign;
  }
};

struct ToFloat32 {
  static constexpr size_t kBytes = 4;
  static VORN_INLINE Uint4 Quantize(Float4 v, float /*max*/, Float4 /*dither*/) {
    return As<uint32_t>(v);
  }
};

#if VORN_HAS_FLOAT8
// ToUint8::Quantize on eight lanes.
VORN_AVX2 __m256i QuantizeUint8(Float8 v, Float8 max, Float8 limit, Float8 dither) {
  const Float8 rounded = AtMost(AtLeast(v * max + dither, 0.0f), limit) + kNoFraction;
  return _mm256_and_si256(_mm256_castps_si256(rounded.raw), _mm256_set1_epi32(0xFFFF));
}

// Packs the pixels of the whole steps of eight in `count` as PackAs<ToUint8, kChannels> does, with
// the same stores, and returns how many. Each half of a step is a step of PackAs, whose dither
// offsets repeat every eight pixels.
template <size_t kChannels>
VORN_AVX2_LOOP size_t PackBytesOf8(const PixelPacker::Sources& rows, float max,
                                   const uint8_t* shuffle_bytes, const float* dither_row,
                                   size_t count, uint8_t* pixels) {
  const __m256i shuffle =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle_bytes)));
  const Float8 dither = LoadVector<Float8>(dither_row);
  const Float8 limit = AtMostLimit(max, ToUint8::kLimit);
  size_t i = 0;
  for (; i + Float8::kSize <= count; i += Float8::kSize) {
    __m256i word = _mm256_setzero_si256();
    VORN_UNROLL
    for (size_t c = 0; c < kChannels; ++c) {
      const __m256i sample = QuantizeUint8(LoadVector<Float8>(rows[c] + i), max, limit, dither);
      word = _mm256_or_si256(word, _mm256_slli_epi32(sample, static_cast<int>(c * 8)));
    }
    const __m256i packed = _mm256_shuffle_epi8(word, shuffle);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + kLanes * kChannels),
                     _mm256_extracti128_si256(packed, 1));
    pixels += Float8::kSize * kChannels;
  }
  return i;
}
#endif

constexpr size_t WordsPerSlot(size_t bytes_per_pixel) {
  return bytes_per_pixel <= 4 ? 1 : bytes_per_pixel <= 8 ? 2 : 4;
}

// From one vector for each word of a slot to vectors of whole slots.
template <size_t kWords>
VORN_INLINE void InterleaveWords(std::array<Uint4, kWords>& words) {
  if constexpr (kWords == 2) {
    words = {InterleaveLow(words[0], words[1]), InterleaveHigh(words[0], words[1])};
  } else if constexpr (kWords == 4) {
    Transpose4x4(words[0], words[1], words[2], words[3]);
  }
}

}  // namespace

template <typename Quantizer, size_t kChannels>
void PixelPacker::PackAs(const PixelPacker& packer, const Sources& rows, size_t count, size_t x,
                         size_t y, uint8_t* pixels) {
  constexpr size_t kPixelBytes = kChannels * Quantizer::kBytes;
  constexpr size_t kWords = WordsPerSlot(kPixelBytes);
  const float max = packer.max_value_;
  const Uint8x16 shuffle = Load(packer.shuffle_.data());
  const float* dither_row = kDither[y % kDitherDim].data() + x % kDitherDim;

  size_t i = 0;
#if VORN_HAS_FLOAT8
  if constexpr (std::is_same_v<Quantizer, ToUint8>) {
    if (HasAvx2()) {
      i = PackBytesOf8<kChannels>(rows, max, packer.shuffle_.data(), dither_row, count, pixels);
      pixels += i * kPixelBytes;
    }
  }
#endif
  for (; i < count; i += kLanes) {
    const Float4 dither = Load(dither_row + i % kDitherDim);
    std::array<Uint4, kWords> words;
    words.fill(0u);
    VORN_UNROLL
    for (size_t c = 0; c < kChannels; ++c) {
      const size_t byte = c * Quantizer::kBytes;
      const Uint4 sample = Quantizer::Quantize(Load(rows[c] + i), max, dither);
      words[byte / 4] = words[byte / 4] | sample << static_cast<int>(byte % 4 * 8);
    }
    InterleaveWords(words);
    VORN_UNROLL
    for (size_t w = 0; w < kWords; ++w) {
      Store(As<uint8_t>(ShuffleBytes(words[w], shuffle)), pixels);
      pixels += kLanes / kWords * kPixelBytes;
    }
  }
}

template <typename Quantizer>
void PixelPacker::Init(bool big_endian) {
  constexpr PackFunction kByChannels[kMaxChannels] = {PackAs<Quantizer, 1>, PackAs<Quantizer, 2>,
                                                      PackAs<Quantizer, 3>, PackAs<Quantizer, 4>};
  pack_ = kByChannels[num_channels_ - 1];
  bytes_per_pixel_ = num_channels_ * Quantizer::kBytes;

  const size_t slot_bytes = WordsPerSlot(bytes_per_pixel_) * sizeof(uint32_t);
  const size_t pixels_per_store = shuffle_.size() / slot_bytes;
  overrun_bytes_ = shuffle_.size() - pixels_per_store * bytes_per_pixel_;
  const size_t swap = big_endian ? Quantizer::kBytes - 1 : 0;
  uint8_t* next = shuffle_.data();
  for (size_t slot = 0; slot < shuffle_.size(); slot += slot_bytes) {
    for (size_t i = 0; i < bytes_per_pixel_; ++i) *next++ = static_cast<uint8_t>(slot + (i ^ swap));
  }
}

PixelPacker::PixelPacker(const VornPixelFormat& format, uint32_t bits_per_sample,
                         bool keeps_nan_payloads)
    : num_channels_(format.num_channels),
      max_value_(static_cast<float>(LowBitsMask(std::min(bits_per_sample, 32u)))) {
  if (num_channels_ < 1 || num_channels_ > kMaxChannels) return;
  const bool big_endian = format.endianness == VORN_ENDIAN_BIG;
  if (format.data_type == VORN_SAMPLE_UINT8) Init<ToUint8>(big_endian);
  if (format.data_type == VORN_SAMPLE_UINT16) Init<ToUint16>(big_endian);
  if (format.data_type == VORN_SAMPLE_FLOAT16) {
    keeps_nan_payloads ? Init<ToFloat16<true>>(big_endian) : Init<ToFloat16<false>>(big_endian);
  }
  if (format.data_type == VORN_SAMPLE_FLOAT32) Init<ToFloat32>(big_endian);
}

}  // namespace vorn
