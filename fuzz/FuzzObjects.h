// PDF objects from arbitrary bytes for fuzz targets that build graphics objects: the bytes are
// read as a file with a cross-reference table (rebuilt by scanning when damaged), then as a
// sequence of objects whose references resolve through that table.
#ifndef QUENDRA_FUZZ_FUZZOBJECTS_H
#define QUENDRA_FUZZ_FUZZOBJECTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "pdf/PdfLexer.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfParser.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

// A quiet configuration made current once per process.
inline void fuzzQuietConfig() {
  static GlobalConfig *config = [] {
    GlobalConfig *c = new GlobalConfig(nullptr);
    c->assignErrQuiet(true);
    return c;
  }();
  globalConfig = config;
}

// Calls visit(PdfObject *) for at most maxObjects objects of the input.
template <typename Visit>
void forEachFuzzObject(const uint8_t *data, size_t size, int maxObjects, Visit visit) {
  std::vector<char> bytes(data, data + size);
  auto memStream = [&bytes] {
    PdfObject dict;
    dict.initNull();
    return new MemStream(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &dict);
  };
  MemStream *fileStream = memStream();
  {
    XrefTable xref(fileStream);
    PdfParser parser(&xref,
                     std::make_unique<PdfLexer>(&xref, std::unique_ptr<Stream>(memStream())));
    PdfObject obj;
    for (int i = 0; i < maxObjects && !parser.readObject(&obj)->isEof(); ++i) {
      visit(&obj);
    }
  }
  delete fileStream;
}

#endif
