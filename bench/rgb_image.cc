/*
 * Makes the picture that the benchmark codes, and compares the results with it. The picture comes
 * from a folder, whose files ReadPng loads and Paste lays out in a grid, or from a formula; Repeat
 * uses the same Paste to cover any size. Samples are packed RGB bytes without row padding, and the
 * offsets here depend on that. Failures go through Require, which exits, so callers need no error
 * paths.
 */
#include "rgb_image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

namespace bench {
namespace {

constexpr size_t kTilesPerRow = 4;

RgbImage ReadPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  Require(png_image_begin_read_from_file(&png, path.c_str()), "read " + path);
  // Set between the two calls, it makes libpng convert what the file holds to three bytes a pixel,
  // as RgbImage expects.
  png.format = PNG_FORMAT_RGB;
  RgbImage image(png.width, png.height);
  Require(png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr), "decode " + path);
  return image;
}

// Fills a rectangle of `to` with `from`, repeated as needed.
void Paste(const RgbImage& from, bool transposed, size_t x0, size_t y0, size_t width, size_t height,
           RgbImage* to) {
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      const size_t column = (transposed ? y : x) % from.width;
      const size_t row = (transposed ? x : y) % from.height;
      std::copy_n(&from.pixels[row * from.Stride() + 3 * column], 3,
                  &to->pixels[(y0 + y) * to->Stride() + 3 * (x0 + x)]);
    }
  }
}

}  // namespace

void Require(bool condition, const std::string& what) {
  if (condition) return;
  std::fprintf(stderr, "vorn_bench: cannot %s\n", what.c_str());
  std::exit(EXIT_FAILURE);
}

RgbImage TileFolder(const std::string& folder) {
  std::error_code error;
  // Directory order is unspecified; the set sorts it, so that a folder gives the same picture each
  // time. A folder that cannot be opened leaves the set empty and ends in Require.
  std::set<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".png") paths.insert(entry.path());
  }
  Require(!paths.empty(), "find PNG files in " + folder);
  std::vector<RgbImage> tiles;
  for (const std::string& path : paths) tiles.push_back(ReadPng(path));

  const size_t width = std::max(tiles[0].width, tiles[0].height);
  const size_t height = std::min(tiles[0].width, tiles[0].height);
  const size_t columns = std::min(tiles.size(), kTilesPerRow);
  const size_t rows = (tiles.size() + columns - 1) / columns;
  RgbImage image(columns * width, rows * height);
  // Spare cells start over with the first tiles: 6 files give 4 columns and 2 rows, and cells 6
  // and 7 show files 0 and 1.
  for (size_t i = 0; i < columns * rows; ++i) {
    const RgbImage& tile = tiles[i % tiles.size()];
    Paste(tile, tile.height > tile.width, i % columns * width, i / columns * height, width, height,
          &image);
  }
  return image;
}

// The engine keeps its default seed, so the grain is the same in each run. Samples stay within 40
// to 215: light is 100 to 155, and the sine moves it by up to 60 either way.
RgbImage GenerateImage(size_t width, size_t height) {
  RgbImage image(width, height);
  std::minstd_rand random;
  uint8_t* sample = image.pixels.data();
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      const double texture = (x / 83 + y / 61) % 3 == 0 ? 30 + 20 * std::sin(0.002 * x * y) : 0;
      const double light = 100 + texture + random() % 6;
      for (int c = 0; c < 3; ++c) *sample++ = light + 60 * std::sin((x + c * y) / (90.0 + 40 * c));
    }
  }
  return image;
}

RgbImage Repeat(const RgbImage& tile, size_t width, size_t height) {
  RgbImage image(width, height);
  Paste(tile, false, 0, 0, width, height, &image);
  return image;
}

double Psnr(const RgbImage& a, const RgbImage& b) {
  uint64_t sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const int difference = a.pixels[i] - b.pixels[i];
    sum += difference * difference;
  }
  return sum == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * a.pixels.size() / sum);
}

}  // namespace bench
