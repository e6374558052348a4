// Stands in for libFuzzer: runs a target once on each file, and on each file of each folder, that
// is named on the command line.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "target.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> InputsAt(const fs::path& path) {
  if (!fs::is_directory(path)) return {path};
  std::vector<fs::path> files(fs::directory_iterator(path), {});
  std::sort(files.begin(), files.end());
  return files;
}

void Replay(const fs::path& path) {
  // The last name printed is that of an input that crashes.
  std::printf("%s\n", path.c_str());
  std::fflush(stdout);
  std::vector<uint8_t> bytes(fs::file_size(path));
  std::ifstream file(path, std::ios::binary);
  FUZZ_CHECK(file.read(reinterpret_cast<char*>(bytes.data()), bytes.size()).good());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    for (const fs::path& path : InputsAt(argv[i])) {
      Replay(path);
      ++count;
    }
  }
  std::printf("%zu inputs replayed\n", count);
  return count > 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
