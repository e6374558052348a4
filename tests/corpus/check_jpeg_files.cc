// Usage: check_jpeg_files FOLDER
//
// Recompresses every .jpg file under the folder, and prints what came of it and the totals of each
// subfolder. Every file must be refused, or else be restored byte for byte and decode to pixels.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "support/decode_file.h"
#include "support/encode_image.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

// Sums for one subfolder. Each checked file adds to exactly one of the three counts, and the byte
// sums cover restored files alone, so that their ratio compares the same files.
struct Totals {
  size_t restored = 0;
  size_t refused = 0;
  size_t lost = 0;
  double jpeg_bytes = 0;
  double recompressed_bytes = 0;
};

// Decodes twice, first back to a JPEG and then to 8-bit pixels, since a file could give its JPEG
// back and still not decode as an image.
bool ComesBack(const Bytes& recompressed, const Bytes& jpeg) {
  DecodeOptions restoring = DecodeOptions().Pieces(4096);
  restoring.restore_jpeg = true;
  const DecodedFile restored = DecodeFile(recompressed, restoring);
  return restored.ok() && restored.jpeg == jpeg &&
         DecodeFile(recompressed, DecodeOptions().Format(0, VORN_SAMPLE_UINT8)).ok();
}

void CheckFile(const fs::path& path, const std::string& name, Totals& totals) {
  std::ifstream stream(path, std::ios::binary);
  const Bytes jpeg(std::istreambuf_iterator<char>(stream), {});
  const EncodeResult encoded = EncodeJpeg(jpeg);
  std::printf("%-50s ", name.c_str());
  // Two errors are accepted as refusals. Another encoder error falls through to the last branch
  // and counts as lost.
  if (encoded.error == VORN_ENC_ERR_INVALID_INPUT || encoded.error == VORN_ENC_ERR_JPEG_DATA) {
    ++totals.refused;
    std::printf("refused: %s\n", encoded.error == VORN_ENC_ERR_JPEG_DATA
                                     ? "reconstruction data cannot describe it"
                                     : "damaged, or of an unsupported kind");
  } else if (encoded.ok() && ComesBack(encoded.bytes, jpeg)) {
    ++totals.restored;
    totals.jpeg_bytes += jpeg.size();
    totals.recompressed_bytes += encoded.bytes.size();
    std::printf("%zu -> %zu bytes\n", jpeg.size(), encoded.bytes.size());
  } else {
    ++totals.lost;
    std::printf("FAILED %s\n", encoded.ok() ? "to come back" : "in the encoder");
  }
}

bool CheckFolder(const fs::path& folder) {
  std::set<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // The match is exact, so .JPG and .jpeg are passed over.
    if (entry.path().extension() == ".jpg") paths.insert(entry.path());
  }
  std::map<fs::path, Totals> by_folder;
  for (const fs::path& path : paths) {
    const fs::path name = path.lexically_relative(folder);
    // The lookup adds zeroed totals for a new subfolder. For FOLDER/a/b.jpg the name is a/b.jpg
    // and the key is a; a file directly in FOLDER has an empty key.
    CheckFile(path, name.string(), by_folder[name.parent_path()]);
  }

  // A folder without a .jpg file fails, so a wrong path does not pass as success.
  bool ok = !paths.empty();
  for (const auto& [name, totals] : by_folder) {
    std::printf("%s/: %zu restored, %zu refused, %zu failed", name.c_str(), totals.restored,
                totals.refused, totals.lost);
    // Without a restored file both sums are 0, and the ratio would be 0 / 0.
    if (totals.restored > 0) {
      std::printf("; %.3f of the size", totals.recompressed_bytes / totals.jpeg_bytes);
    }
    std::printf("\n");
    ok &= totals.lost == 0;
  }
  return ok;
}

}  // namespace
}  // namespace vorn::test

int main(int argc, char** argv) {
  if (argc != 2 || !std::filesystem::is_directory(argv[1])) {
    std::fprintf(stderr, "Usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  return vorn::test::CheckFolder(argv[1]) ? 0 : 1;
}
