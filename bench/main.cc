// Prints size, speed and memory of Vorn beside libpng, libjpeg-turbo and libwebp.

#include <vorn/thread_parallel_runner.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "memory_use.h"
#include "other_codecs.h"
#include "vorn_codec.h"

namespace bench {
namespace {

constexpr char kUsage[] = R"(usage: vorn_bench [FOLDER] [OPTION...]
  FOLDER       PNG files to tile into the test image; without it one is generated
  --runs N     keep the best of N runs (default 5)
  --only TEXT  only the rows whose name contains TEXT
  --repeat N   the test image N times across and N times down (default 1)
  --large      in place of the table: memory and time on images of up to 8192 x 8192
  --tiny       everything once on a tiny image, to see that it works
)";

// The size of the pool. Vorn() and the rows of kRatios spell the number out as "8 threads", so a
// change here needs the same change in those strings.
constexpr size_t kThreads = 8;
// The floor for lossy codecs. 28 dB is a root mean square error of about 10 out of 255, so it
// catches a broken decode and not a slight loss of quality.
constexpr double kMinLossyPsnr = 28;
constexpr double kMegabyte = 1e6;

struct Options {
  std::string folder;
  std::string only;
  int runs = 5;
  size_t repeat = 1;
  bool large = false;
  bool tiny = false;
};

// One row of the table. Both functions run several times on the same output object, so encode has
// to replace what the Bytes hold, and decode has to overwrite an image that already has its size.
struct Codec {
  std::string name;
  bool lossless;
  std::function<void(const RgbImage&, Bytes*)> encode;
  std::function<void(const Bytes&, RgbImage*)> decode;
};

struct Measurement {
  double speed = 0;  // Megapixels a second.
  size_t peak_bytes = 0;
};

// By the row's name followed by " encode" or " decode".
using Speeds = std::map<std::string, double>;

// The first run warms the heap and is the one whose memory is counted.
Measurement Measure(double megapixels, int runs, const std::function<void()>& work) {
  // Calls work runs + 1 times: once for the memory, untimed, then once for each timed run. Only
  // the fastest run counts, since other load on the machine slows a run down. At 4 megapixels,
  // runs of 0.5 and 0.4 seconds give 8 and then 10, and 10 stays.
  Measurement result;
  result.peak_bytes = PeakHeapBytes(work);
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    result.speed = std::max(result.speed, megapixels / seconds.count());
  }
  return result;
}

// FNV-1a. It shows whether a change to a codec has left its output alone.
uint32_t Checksum(const Bytes& bytes) {
  uint32_t hash = 0x811C9DC5;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x01000193;
  return hash;
}

// Ends the program when the picture is not good enough. A lossless codec must reach an infinite
// PSNR, so even a single sample that is off by 1 is refused.
double CheckedPsnr(const RgbImage& image, const RgbImage& decoded, bool lossless) {
  const double psnr = Psnr(image, decoded);
  Require(lossless ? std::isinf(psnr) : psnr >= kMinLossyPsnr, "get the picture back");
  return psnr;
}

void Record(const std::string& name, const RgbImage& image, const Bytes& file, const Bytes& decoded,
            double psnr, Measurement encode, Measurement decode, Speeds* speeds) {
  // Bits per pixel are 8 * bytes / pixels; the 1e-6 cancels the one in Megapixels(). A file of
  // 1,000,000 bytes for 4 megapixels prints 2.000.
  std::printf("%-28s %6.3f %6.2f %8.2f %8.2f %7.1f %7.1f  %08" PRIx32 " %08" PRIx32 "\n",
              name.c_str(), 8e-6 * file.size() / image.Megapixels(), psnr, encode.speed,
              decode.speed, encode.peak_bytes / kMegabyte, decode.peak_bytes / kMegabyte,
              Checksum(file), Checksum(decoded));
  std::fflush(stdout);
  (*speeds)[name + " encode"] = encode.speed;
  (*speeds)[name + " decode"] = decode.speed;
}

void RunCodec(const Codec& codec, const RgbImage& image, int runs, Speeds* speeds) {
  Bytes file;
  // Reserved ahead, so that growth of the output vector does not count towards the encoder's peak.
  // A file longer than twice the raw samples would still fit, but its reallocation would be
  // counted.
  file.reserve(2 * image.pixels.size());
  RgbImage decoded(image.width, image.height);
  const Measurement encode = Measure(image.Megapixels(), runs, [&] { codec.encode(image, &file); });
  const Measurement decode =
      Measure(image.Megapixels(), runs, [&] { codec.decode(file, &decoded); });
  Record(codec.name, image, file, decoded.pixels, CheckedPsnr(image, decoded, codec.lossless),
         encode, decode, speeds);
}

// The JPEG file is made once and stays outside the measurements. Speed is still given in pixels of
// the image, which keeps the row comparable with the others.
void RunJpegRecompression(const std::string& name, const RgbImage& image, int runs,
                          Speeds* speeds) {
  Bytes jpeg;
  EncodeJpeg(image, &jpeg);
  Bytes file;
  file.reserve(2 * jpeg.size());
  // RestoreJpeg takes the size it finds as the room it may fill, then trims the vector to the
  // result. Later runs start from the trimmed size, which is enough as long as each restores the
  // same file.
  Bytes restored(jpeg.size());
  const Measurement encode =
      Measure(image.Megapixels(), runs, [&] { RecompressJpeg(jpeg, &file); });
  const Measurement decode =
      Measure(image.Megapixels(), runs, [&] { RestoreJpeg(file, &restored); });
  Require(restored == jpeg, "get the JPEG file back");
  Record(name, image, file, restored, INFINITY, encode, decode, speeds);
}

// For {true, 7} with a pool the name is "Vorn lossless e7, 8 threads", which --only and kRatios
// match against. The lambdas copy mode and pool because the Codec outlives this call; the pool
// itself must outlive the Codec's last use.
Codec Vorn(VornMode mode, void* pool = nullptr) {
  return {std::string(mode.lossless ? "Vorn lossless e" : "Vorn lossy e") +
              std::to_string(mode.effort) + (pool ? ", 8 threads" : ""),
          mode.lossless,
          [=](const RgbImage& image, Bytes* file) { EncodeVorn(image, mode, pool, file); },
          [=](const Bytes& file, RgbImage* image) { DecodeVorn(file, pool, image); }};
}

// Both names in a row must match the keys that Record writes, letter for letter, or the ratio is
// left out without a word.
void PrintRatios(const Speeds& speeds) {
  constexpr struct {
    const char* work;
    const char* reference;
    double goal;
  } kRatios[] = {
      {"Vorn lossy e7 decode", "libwebp q90 decode", 1.3},
      {"Vorn lossy e3 encode", "libwebp q90 encode", 1.5},
      {"Vorn lossy e7 encode", "libwebp q90 encode", 0.2},
      {"Vorn lossless e1 encode", "libpng encode", 25},
      {"Vorn lossless e1 decode", "libpng decode", 1},
      {"Vorn lossless e3 encode", "libpng encode", 2},
      {"Vorn lossless e7 encode", "libwebp lossless encode", 0.4},
      {"Vorn lossless e7 decode", "libpng decode", 0.35},
      {"Vorn JPEG encode", "libjpeg-turbo q90 decode", 0.1},
      {"Vorn JPEG decode", "libjpeg-turbo q90 decode", 0.1},
      {"Vorn lossy e7, 8 threads decode", "Vorn lossy e7 decode", 6},
      {"Vorn lossless e7, 8 threads decode", "Vorn lossless e7 decode", 5},
  };
  std::puts("");
  for (const auto& [work, reference, goal] : kRatios) {
    // With --only, one side of a ratio may not have been measured, and at() would throw for it.
    if (speeds.count(work) == 0 || speeds.count(reference) == 0) continue;
    std::printf("%-35s %6.2f x %-25s (goal %g)\n", work, speeds.at(work) / speeds.at(reference),
                reference, goal);
  }
}

void PrintTable(const RgbImage& image, const Options& options) {
  // Created before the codecs that hold it and destroyed after the last row has run.
  void* pool = VornThreadParallelRunnerCreate(nullptr, kThreads);
  const Codec codecs[] = {
      {"libpng", true, EncodePng, DecodePng},
      {"libwebp lossless", true, EncodeLosslessWebp, DecodeWebp},
      Vorn({true, 1}),
      Vorn({true, 3}),
      Vorn({true, 7}),
      Vorn({true, 7}, pool),
      {"libjpeg-turbo q90", false, EncodeJpeg, DecodeJpeg},
      {"libwebp q90", false, EncodeLossyWebp, DecodeWebp},
      Vorn({false, 3}),
      Vorn({false, 7}),
      Vorn({false, 7}, pool),
  };
  // Without --only the text is empty; find then returns 0 and every name passes.
  const auto wanted = [&](const std::string& name) { return name.find(options.only) != name.npos; };
  std::printf("%zu x %zu pixels, best of %d\n", image.width, image.height, options.runs);
  std::puts(
      "                              bits/   PSNR     megapixels/s    peak heap, MB      "
      "checksums");
  std::puts(
      "                              pixel     dB   encode   decode  encode  decode      file  "
      "decoded");
  Speeds speeds;
  for (const Codec& codec : codecs) {
    if (wanted(codec.name)) RunCodec(codec, image, options.runs, &speeds);
  }
  if (wanted("Vorn JPEG")) RunJpegRecompression("Vorn JPEG", image, options.runs, &speeds);
  PrintRatios(speeds);
  VornThreadParallelRunnerDestroy(pool);
}

// Chunked encodes and callback decodes on one thread, at three sizes.
void PrintScaling(const RgbImage& tile, size_t largest_side, const Options& options) {
  std::puts("\n                               megapixels/s    peak heap, MB   decode heap,");
  std::puts("                              encode   decode  encode  decode    bytes/pixel");
  for (VornMode mode : {VornMode{false, 7}, VornMode{true, 7}}) {
    const std::string name = Vorn(mode).name;
    if (name.find(options.only) == name.npos) continue;
    for (size_t side : {largest_side / 4, largest_side / 2, largest_side}) {
      const RgbImage image = Repeat(tile, side, side);
      RgbImage decoded(side, side);
      Bytes file;
      file.reserve(2 * image.pixels.size());
      const Measurement encode =
          Measure(image.Megapixels(), 1, [&] { EncodeVornChunked(image, mode, &file); });
      const Measurement decode =
          Measure(image.Megapixels(), 1, [&] { DecodeVornByCallback(file, &decoded); });
      CheckedPsnr(image, decoded, mode.lossless);
      // The last column divides the decoder's peak by the pixels: 49152 bytes at 128 x 128 would
      // print 3.00, as much as a whole RGB image. A figure that falls as the side grows shows
      // memory that grows more slowly than the picture.
      std::printf("%-16s %4zu x %-4zu %7.2f %8.2f %7.1f %7.1f %14.2f\n", name.c_str(), side, side,
                  encode.speed, decode.speed, encode.peak_bytes / kMegabyte,
                  decode.peak_bytes / kMegabyte, 1.0 * decode.peak_bytes / (side * side));
      std::fflush(stdout);
    }
  }
}

// Options apply in order and later ones win: --runs 3 after --tiny gives three runs, but before
// --tiny it gives one.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // An option that lacks its value fails this test, begins with '-' and so ends in the usage
    // text.
    if (argument == "--runs" && i + 1 < argc) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--only" && i + 1 < argc) {
      options.only = argv[++i];
    } else if (argument == "--repeat" && i + 1 < argc) {
      options.repeat = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--large") {
      options.large = true;
    } else if (argument == "--tiny") {
      options.tiny = true;
      options.runs = 1;
    } else if (argument[0] != '-') {
      options.folder = argument;
    } else {
      std::fputs(kUsage, stderr);
      std::exit(argument == "--help" ? EXIT_SUCCESS : EXIT_FAILURE);
    }
  }
  return options;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  const Options options = ParseOptions(argc, argv);
  KeepHeapWarm();
  const RgbImage tile = !options.folder.empty() ? TileFolder(options.folder)
                        : options.tiny          ? GenerateImage(300, 64)
                                                : GenerateImage(3072, 1536);
  const RgbImage image = Repeat(tile, options.repeat * tile.width, options.repeat * tile.height);
  if (!options.large) PrintTable(image, options);
  // --tiny prints both the table and the scaling, the latter at sides 32, 64 and 128. --large
  // leaves the table out and goes up to 8192.
  if (options.large || options.tiny) PrintScaling(image, options.tiny ? 128 : 8192, options);
  return EXIT_SUCCESS;
}
