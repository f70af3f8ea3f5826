// Replays fuzz inputs without libFuzzer: every argument is a file or a folder of files,
// each handed once to LLVMFuzzerTestOneInput.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Drives a linked-in fuzz target from the command line: main tells folders from files, and runFile
// loads one file whole and hands its bytes over, ignoring the target's result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void runFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

int main(int argc, char **argv) {
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path p(argv[i]);
    std::error_code ec;
    // Passing ec makes a missing path yield false instead of throwing, so it is skipped and not
    // counted.
    if (std::filesystem::is_directory(p, ec)) {
      for (const auto &entry : std::filesystem::recursive_directory_iterator(p, ec)) {
        if (entry.is_regular_file()) {
          runFile(entry.path());
          ++count;
        }
      }
    } else if (std::filesystem::is_regular_file(p, ec)) {
      runFile(p);
      ++count;
    }
  }
  std::printf("replayed %d inputs\n", count);
  return 0;
}
