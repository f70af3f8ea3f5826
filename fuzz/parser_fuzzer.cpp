// Lexer and parser on arbitrary bytes: objects read one after another (streams decoded),
// and the same bytes as a content split over two streams, read token by token.
#include "fonts/GlobalConfig.h"
#include "pdf/PdfLexer.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfParser.h"
#include "pdf/Stream.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// Wraps a window of the caller's buffer, so bytes must outlive the stream. The casts to unsigned
// lose nothing, because the caller has already refused input over 1 MiB.
static MemStream *memStream(std::vector<char> &bytes, size_t start, size_t length) {
  PdfObject dict;
  dict.initNull();
  return new MemStream(bytes.data(), static_cast<unsigned>(start), static_cast<unsigned>(length),
                       &dict);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static FILE *sink = std::fopen("/dev/null", "w");
  // A static initialiser runs once per process, so each later input reuses this quiet
  // configuration.
  static GlobalConfig *quiet = [] {
    GlobalConfig *config = new GlobalConfig(nullptr);
    config->assignErrQuiet(true);
    globalConfig = config;
    return config;
  }();
  (void)quiet;
  if (size > (1u << 20)) {
    return 0;
  }
  std::vector<char> bytes(data, data + size);

  {
    PdfParser parser(nullptr, std::make_unique<PdfLexer>(
                                  nullptr, std::unique_ptr<Stream>(memStream(bytes, 0, size))));
    PdfObject obj;
    for (int i = 0; i < 10000 && !parser.readObject(&obj)->isEof(); ++i) {
      obj.writeTo(sink);
      if (obj.isStream()) {
        Stream *s = obj.streamValue();
        s->rewind();
        // The count bounds the work on a small stream that decodes to very many bytes.
        for (int n = 0; n < (1 << 20) && s->readByte() != -1; ++n) {
        }
        s->finish();
      }
    }
  }

  {
    PdfObject content, item;
    content.becomeArray(nullptr);
    content.arrayAdd(item.becomeStream(memStream(bytes, 0, size / 2)));
    // The second length is the remainder, so no byte is lost on odd sizes: 5 bytes split into 2
    // from offset 0 and 3 from offset 2. The cut can fall inside a token.
    content.arrayAdd(item.becomeStream(memStream(bytes, size / 2, size - size / 2)));
    PdfLexer lexer(nullptr, &content);
    PdfObject token;
    for (int i = 0; i < 100000 && !lexer.readToken(&token)->isEof(); ++i) {
    }
  }
  return 0;
}
