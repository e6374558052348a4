// The benchmark's input, and its way of giving up.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<uint8_t>;

struct RgbImage {
  RgbImage(size_t xsize = 0, size_t ysize = 0)
      : width(xsize), height(ysize), pixels(3 * xsize * ysize) {}

  size_t Stride() const { return 3 * width; }
  double Megapixels() const { return 1e-6 * width * height; }

  size_t width;
  size_t height;
  Bytes pixels;
};

// Ends the program unless the condition holds.
void Require(bool condition, const std::string& what);

// The folder's PNG files in the order of their names, four to a row, upright ones turned.
RgbImage TileFolder(const std::string& folder);

// Gradients, edges and grain.
RgbImage GenerateImage(size_t width, size_t height);

// `tile`, repeated or cut to fill the size.
RgbImage Repeat(const RgbImage& tile, size_t width, size_t height);

// Infinite for equal images.
double Psnr(const RgbImage& a, const RgbImage& b);

}  // namespace bench
