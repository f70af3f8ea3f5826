#include "codecs/ImageDecoders.h"

#include "codecs/CCITTFaxStream.h"
#include "codecs/DCTStream.h"
#include "codecs/JBIG2Stream.h"
#include "codecs/JPXStream.h"
#include "pdf/Stream.h"

#include <cstring>

namespace {

bool isOneOf(const char *name, const char *full, const char *abbreviation) {
  return std::strcmp(name, full) == 0 || (abbreviation && std::strcmp(name, abbreviation) == 0);
}

Stream *makeImageDecoder(const char *name, Stream *source, PdfObject *params) {
  if (isOneOf(name, "CCITTFaxDecode", "CCF")) {
    return new CCITTFaxStream(
        source, intParam(params, "K", 0), boolParam(params, "EndOfLine", false),
        boolParam(params, "EncodedByteAlign", false), intParam(params, "Columns", 1728),
        intParam(params, "Rows", 0), boolParam(params, "EndOfBlock", true),
        boolParam(params, "BlackIs1", false));
  }
  if (isOneOf(name, "DCTDecode", "DCT")) {
    return new DCTStream(source);
  }
  if (isOneOf(name, "JBIG2Decode", nullptr)) {
    PdfObject globals;
    if (params->isDict()) {
      params->dictGetResolved("JBIG2Globals", &globals);
    }
    Stream *str = new JBIG2Stream(source, &globals);
    globals.release();
    return str;
  }
  if (isOneOf(name, "JPXDecode", nullptr)) {
    return new JPXStream(source);
  }
  return nullptr;
}

} // namespace

void installImageDecoders() {
  setImageDecoderMaker(makeImageDecoder);
}

// Non-zero once the decoders are installed at start-up. The library's link interface names
// this symbol (codecs/CMakeLists.txt), so the linker keeps this object, and with it the
// installation, in every program that links the library.
extern "C" const int quendraImageDecodersInstalled = (installImageDecoders(), 1);
