// Writes the inputs that fuzzing starts from, in one folder for each target:
//
//   make_seeds FOLDER

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "choices.h"
#include "color_choices.h"
#include "support/decode_file.h"
#include "support/jpeg_files.h"
#include "support/random.h"
#include "support/sample_encodes.h"
#include "support/sample_streams.h"
#include "target.h"

namespace vorn::fuzz {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

constexpr uint64_t kNumHostileRounds = 8;
constexpr size_t kNumEncoderSeeds = 150;
constexpr size_t kEncoderSeedBytes = 300;

// Writes seeds into one folder, as a file's bytes followed by the choices. The generator starts
// from a fixed seed, so the same calls in the same order write the same bytes; an extra call with
// random choices changes those of the later ones in that folder, but not in other folders.
class SeedFolder {
 public:
  // Files already in the folder stay, and a new seed of the same name replaces the old one.
  explicit SeedFolder(fs::path path) : path_(std::move(path)) { fs::create_directories(path_); }

  // With the plainest choices, and with random ones.
  void AddFile(const std::string& name, const Bytes& file) {
    Write(name, file, Bytes(kTrailerBytes));
    AddFileWithRandomChoices(name + "_varied", file);
  }

  void AddFileWithRandomChoices(const std::string& name, const Bytes& file) {
    Write(name, file, RandomBytes(kTrailerBytes));
  }

  // There is no file part here: the whole input is choices.
  void AddRandomChoices(const std::string& name, size_t size) {
    Write(name, {}, RandomBytes(size));
  }

 private:
  Bytes RandomBytes(size_t size) {
    Bytes bytes(size);
    for (uint8_t& byte : bytes) byte = random_.Below(256);
    return bytes;
  }

  void Write(const std::string& name, Bytes bytes, const Bytes& choices) const {
    bytes.insert(bytes.end(), choices.begin(), choices.end());
    std::ofstream out(path_ / name, std::ios::binary);
    // Flushing before the test brings out errors, such as a full disk, that the stream's
    // destructor would swallow.
    FUZZ_CHECK(out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size()).flush().good());
  }

  const fs::path path_;
  test::Random random_{1};
};

// Two frames in parts of the codestream, between plain and compressed boxes, with a frame index.
Bytes AnimationWithBoxes() {
  const test::Picture picture = test::MakePhoto(6, 5, 4);
  test::EncodeSettings settings;
  settings.lossless = true;
  settings.options = {{VORN_OPTION_FRAME_INDEX_ENTRY, 1}};
  settings.info = test::BasicInfoOf(picture, /*xyb=*/false);
  settings.info->have_animation = VORN_TRUE;
  const test::EncoderPtr enc = test::MakeEncoder();
  VornEncoderFrameSettings* frame = test::Configure(enc.get(), picture, settings);
  VornFrameHeader header;
  VornEncoderInitFrameHeader(&header);
  // With a duration of 0 it would be a layer below the next frame, not a frame of its own.
  header.duration = 1;
  VornEncoderSetFrameHeader(frame, &header);
  VornEncoderUseBoxes(enc.get());
  const Bytes content(40, 'x');
  // Boxes are added ahead of the pictures: plain box, picture, compressed box, picture.
  for (const bool compress : {false, true}) {
    VornEncoderAddBox(enc.get(), "xml ", content.data(), content.size(), compress);
    FUZZ_CHECK(test::AddPicture(frame, picture));
  }
  VornEncoderCloseInput(enc.get());
  return test::CollectOutput(enc.get()).value();
}

void AddBuiltStreams(SeedFolder& folder) {
  for (const auto& [name, bytes] : test::SampleStreams()) folder.AddFile(name, bytes);
  for (const auto& [name, bytes] : test::SampleStreams({270, 9})) {
    folder.AddFile(name + "_wide", bytes);
  }
  for (const auto& [name, bytes] : test::SampleStreams({8, 520})) {
    folder.AddFileWithRandomChoices(name + "_tall", bytes);
  }
  // The round goes into the name as well, since seeds of equal names would overwrite one another.
  for (uint64_t round = 1; round <= kNumHostileRounds; ++round) {
    for (const auto& [name, bytes] : test::SampleStreams({17, 16, round})) {
      folder.AddFileWithRandomChoices(name + "_hostile" + std::to_string(round), bytes);
    }
  }
  for (size_t kind = 0; kind < kNumTransformKinds; ++kind) {
    // The cast relies on the kinds being numbered from 0 without gaps.
    folder.AddFileWithRandomChoices("transform" + std::to_string(kind),
                                    test::SingleVarblockStream(static_cast<TransformKind>(kind)));
  }
}

// Mutation seldom gets past an entropy-coded tree, so each Modular tool needs a seed that uses it.
void AddModularTools(SeedFolder& folder) {
  using Options = decltype(test::EncodeSettings::options);
  // Aborts if the encoder refuses a setting, so that a tool cannot drop out of the seeds
  // unnoticed.
  const auto add = [&](const std::string& name, const test::Picture& picture, Options options) {
    test::EncodeSettings settings;
    settings.lossless = true;
    settings.options = std::move(options);
    const test::EncodeResult result = test::EncodeImage(picture, settings);
    FUZZ_CHECK(result.ok());
    folder.AddFile("modular_" + name, result.bytes);
  };
  // The predictor and RCT values advance together, from 0 and 0 to 13 and 39, so 14 seeds cover 14
  // values of both without trying all pairs.
  for (int i = 0; i < 14; ++i) {
    add("predictor" + std::to_string(i), test::MakePhoto(9, 7, 3),
        {{VORN_OPTION_MODULAR_PREDICTOR, i},
         {VORN_OPTION_MODULAR_RCT, 3 * i},
         {VORN_OPTION_PALETTE_MAX_COLORS, 0}});
  }
  for (const int predictor : {0, 4, 6}) {
    add("delta_palette" + std::to_string(predictor), test::MakePhoto(11, 9, 3),
        {{VORN_OPTION_LOSSY_PALETTE, 1}, {VORN_OPTION_MODULAR_PREDICTOR, predictor}});
  }

  // Each channel is noisy exactly where the one before is bright, which a tree can only learn by
  // looking at that channel.
  test::Picture linked(48, 40, 3);
  test::Random random(1);
  for (size_t y = 0; y < linked.ysize; ++y) {
    for (size_t x = 0; x < linked.xsize; ++x) {
      linked.Set(x, y, 0, random.Below(4));
      // The bound follows the channel before: a 0 gives Below(1), which is 0 again, while a 3
      // gives 0 to 6, and a 6 then gives 0 to 12. The added 1 keeps the bound above zero.
      for (size_t c = 1; c < 3; ++c)
        linked.Set(x, y, c, random.Below(1 + 2 * linked.Get(x, y, c - 1)));
    }
  }
  // The 2 matches the third channel, which has two channels before it.
  add("earlier_channels", linked,
      {{VORN_OPTION_EFFORT, 9},
       {VORN_OPTION_PREVIOUS_CHANNEL_PROPERTIES, 2},
       {VORN_OPTION_MODULAR_RCT, 0},
       {VORN_OPTION_PALETTE_MAX_COLORS, 0}});
}

// Gives 3 + 3 * 4 = 15 files. MakeSeeds names seeds by position, so a file inserted early renames
// the later ones.
std::vector<Bytes> JpegFiles() {
  using test::JpegColors;
  std::vector<Bytes> files = {test::TinyJpeg(), test::SampleJpeg(17, 9), test::SampleJpeg(260, 8)};
  for (const JpegColors colors : {JpegColors::kGray, JpegColors::kYCbCr, JpegColors::kRgb}) {
    // Variant 0 is plain; 1 is progressive with double horizontal sampling; 2 has a restart
    // interval of 1 and double vertical sampling; 3 is progressive with that interval and a
    // quality of 10. RGB files keep a sampling of 1 throughout.
    for (int variant = 0; variant < 4; ++variant) {
      test::JpegRecipe recipe;
      recipe.xsize = 19;
      recipe.ysize = 10;
      recipe.colors = colors;
      recipe.progressive = variant % 2 == 1;
      recipe.restart_interval = variant / 2;
      recipe.quality = variant == 3 ? 10 : 70;
      recipe.h_sampling = colors != JpegColors::kRgb && variant == 1 ? 2 : 1;
      recipe.v_sampling = colors != JpegColors::kRgb && variant == 2 ? 2 : 1;
      files.push_back(test::MakeJpeg(recipe));
    }
  }
  return files;
}

void MakeSeeds(const fs::path& root) {
  SeedFolder decoder(root / "decoder");
  AddBuiltStreams(decoder);
  AddModularTools(decoder);
  decoder.AddFile("animation_with_boxes", AnimationWithBoxes());
  for (const test::SampleEncode& sample : test::SampleEncodes(32, 18)) {
    const test::EncodeResult result = sample.Run();
    FUZZ_CHECK(result.ok());
    decoder.AddFile("encoded_" + sample.name, result.bytes);
  }

  SeedFolder jpeg(root / "jpeg");
  const std::vector<Bytes> jpeg_files = JpegFiles();
  for (size_t i = 0; i < jpeg_files.size(); ++i) {
    const std::string name = "jpeg" + std::to_string(i);
    jpeg.AddFile(name, jpeg_files[i]);
    // The same JPEG serves two targets: as it is for one, recompressed for the other.
    const test::EncodeResult result = test::EncodeJpeg(jpeg_files[i]);
    FUZZ_CHECK(result.ok());
    decoder.AddFile(name, result.bytes);
  }

  SeedFolder encoder(root / "encoder");
  for (size_t i = 0; i < kNumEncoderSeeds; ++i) {
    encoder.AddRandomChoices("random" + std::to_string(i), kEncoderSeedBytes);
  }

  SeedFolder cms(root / "cms");
  for (size_t i = 0; i < SampleProfiles().size(); ++i) {
    cms.AddFile("profile" + std::to_string(i), SampleProfiles()[i]);
  }
}

}  // namespace
}  // namespace vorn::fuzz

// A wrong number of arguments or a failed check aborts, so reaching the end means that all seeds
// were written.
int main(int argc, char** argv) {
  FUZZ_CHECK(argc == 2);
  vorn::fuzz::MakeSeeds(argv[1]);
}
