// Turns rows of float samples into interleaved pixels of an application's format.

#pragma once

#include <vorn/pixel_format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vorn {

class PixelPacker {
 public:
  static constexpr size_t kMaxChannels = 4;
  static constexpr size_t kMaxBytesPerPixel = kMaxChannels * sizeof(float);
  // What Pack may write past its last pixel.
  static constexpr size_t kOverrunBytes = 4 * kMaxBytesPerPixel;

  // Only the first `num_channels` count.
  using Sources = std::array<const float*, kMaxChannels>;

  // Integer samples reach 2^bits_per_sample - 1, or the limit of their type.
  // See ImageOutputTarget for `keeps_nan_payloads`.
  PixelPacker(const VornPixelFormat& format, uint32_t bits_per_sample,
              bool keeps_nan_payloads = false);

  // False for a format that does not exist.
  bool IsUsable() const { return pack_ != nullptr; }

  size_t num_channels() const { return num_channels_; }
  size_t bytes_per_pixel() const { return bytes_per_pixel_; }

  // The most pixels, a multiple of four, that Pack can write into the bytes of `count` pixels
  // without passing their end.
  size_t PixelsThatFit(size_t count) const {
    const size_t room = count * bytes_per_pixel_;
    if (room < overrun_bytes_) return 0;
    const size_t fit = std::min(count, (room - overrun_bytes_) / bytes_per_pixel_);
    return fit / kPixelsPerStep * kPixelsPerStep;
  }

  // Reads whole vectors. 8-bit samples are dithered by their position, which starts at (x, y).
  void Pack(const Sources& sources, size_t count, size_t x, size_t y, uint8_t* pixels) const {
    pack_(*this, sources, count, x, y, pixels);
  }

 private:
  // The sources are passed by reference: a copy would be read in whole vectors just after the
  // caller stored its pointers one by one, which stalls until the stores are done.
  using PackFunction = void (*)(const PixelPacker&, const Sources&, size_t, size_t, size_t,
                                uint8_t*);

  template <typename Quantizer, size_t kChannels>
  static void PackAs(const PixelPacker& packer, const Sources& sources, size_t count, size_t x,
                     size_t y, uint8_t* pixels);

  template <typename Quantizer>
  void Init(bool big_endian);

  static constexpr size_t kPixelsPerStep = 4;

  size_t num_channels_;
  size_t bytes_per_pixel_ = 0;
  // What the last store of a step writes past its pixels.
  size_t overrun_bytes_ = 0;
  float max_value_;
  // Closes the gaps between the pixels of a vector, and puts their bytes in order.
  std::array<uint8_t, 16> shuffle_{};
  PackFunction pack_ = nullptr;
};

}  // namespace vorn
