// quendra: converts PDF files from the command line (see quendra --help).
#include <cstdio>
#include <new>

#include "app/CommandLine.h"

int main(int argc, char **argv) {
  try {
    return runCommandLine(argc, argv);
  } catch (const std::bad_alloc &) {
    // Out of memory outside any file's conversion (each of those fails its file alone); the
    // unwinding has removed the run's temporary files.
    std::fputs("Out of memory\n", stderr);
    return kExitFailed;
  }
}
