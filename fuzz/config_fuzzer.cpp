// Configuration file reader: every command, quoting, comments and long lines.
#include <cstdint>
#include <cstdio>

#include "fonts/GlobalConfig.h"
#include "pdf/ByteString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Opened for reading only, so nothing is written through the const_cast. A null result, which
  // some C libraries give for an empty buffer, ends the run.
  FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "r");
  if (!f) {
    return 0;
  }
  GlobalConfig config("/nonexistent/quendra-fuzz.conf");
  config.assignErrQuiet(true);
  ByteString name("fuzz.conf");
  config.readConfigFile(&name, f);
  fclose(f);
  ByteString font("Font"), collection("Adobe-Japan1");
  // The lookups come after the parse so that they search what the input's commands stored.
  config.displayFontFor(&font);
  config.displayCidFontFor(&font, &collection);
  config.psFontFor(&font);
  config.psFont16For(&font, &collection, 0);
  return 0;
}
