#include "PdfTestFiles.h"

#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

#include <cstdio>
#include <fstream>
#include <sstream>

std::string buildClassicPdf(const PdfObjects &objects, const std::string &trailerExtra) {
  std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::map<int, size_t> offsets;
  int maxNum = 0;
  for (const auto &o : objects) {
    offsets[o.first] = out.size();
    out += std::to_string(o.first) + " 0 obj\n" + o.second + "\nendobj\n";
    if (o.first > maxNum) maxNum = o.first;
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(maxNum + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (int i = 1; i <= maxNum; ++i) {
    auto it = offsets.find(i);
    if (it == offsets.end()) {
      out += "0000000000 65535 f \n";
    } else {
      snprintf(line, sizeof(line), "%010zu 00000 n \n", it->second);
      out += line;
    }
  }
  out += "trailer\n<< /Size " + std::to_string(maxNum + 1) + " /Root 1 0 R" + trailerExtra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

size_t offsetOf(const std::string &data, const std::string &needle) {
  return data.find(needle);
}

OpenedDocument::~OpenedDocument() {
  doc.reset();
}

std::unique_ptr<OpenedDocument> openFromBytes(const std::string &data, const char *owner,
                                              const char *user) {
  auto opened = std::make_unique<OpenedDocument>();
  opened->bytes = data;
  PdfObject none;
  none.initNull();
  MemStream *stream =
      new MemStream(opened->bytes.data(), 0, (unsigned int)opened->bytes.size(), &none);
  std::unique_ptr<ByteString> ownerPw(owner ? new ByteString(owner) : nullptr);
  std::unique_ptr<ByteString> userPw(user ? new ByteString(user) : nullptr);
  opened->doc = std::make_unique<PdfDocument>(stream, ownerPw.get(), userPw.get());
  return opened;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
