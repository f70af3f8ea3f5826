// quendra: converts PDF files from the command line (see quendra --help).
#include "app/CommandLine.h"

int main(int argc, char **argv) {
  return runCommandLine(argc, argv);
}
