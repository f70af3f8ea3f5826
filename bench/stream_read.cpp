// Reads every stream object of a PDF file through its filters, the way the document fuzz
// target walks a file (but to the end of each stream and with the normal decoder limits), for
// timing against a peer (bench/jbig2_inputs.sh):
//
//   stream_read FILE.pdf
//
// Prints the streams read and the bytes they delivered. Exit status: 0 done, 1 wrong
// arguments, 2 the document did not open.
#include <cstdio>

#include "fonts/GlobalConfig.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: stream_read FILE.pdf\n");
    return 1;
  }
  GlobalConfig config(nullptr);
  globalConfig = &config;
  config.assignErrQuiet(true);
  int status = 0;
  {
    PdfDocument doc(new ByteString(argv[1]), nullptr, nullptr);
    XrefTable *xref = doc.xref();
    if (!xref) {
      status = 2;
    } else {
      long streams = 0, bytes = 0;
      for (int i = 0; i < xref->size(); ++i) {
        const XrefEntry *e = xref->entry(i);
        if (e->offset == 0xffffffffu) continue;
        PdfObject obj;
        xref->loadObject(i, e->kind == kXrefInObjectStream ? 0 : e->generation, &obj);
        if (!obj.isStream()) continue;
        Stream *str = obj.streamValue();
        str->rewind();
        while (str->readByte() >= 0)
          ++bytes;
        str->finish();
        ++streams;
      }
      std::printf("%ld streams, %ld bytes\n", streams, bytes);
    }
  }
  globalConfig = nullptr;
  return status;
}
