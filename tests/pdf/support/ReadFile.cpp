// Apart from PdfTestFiles.cpp so that tests without the document layer link it alone.
#include "PdfTestFiles.h"

#include <fstream>
#include <sstream>

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
