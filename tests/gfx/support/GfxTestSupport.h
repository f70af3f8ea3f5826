// Helpers of the graphics tests: PDF objects written in PDF syntax, small files with a
// cross-reference table for objects that refer to each other, and captured error messages.
#ifndef QUENDRA_TESTS_GFX_SUPPORT_GFXTESTSUPPORT_H
#define QUENDRA_TESTS_GFX_SUPPORT_GFXTESTSUPPORT_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/PdfObject.h"
#include "pdf/support/DecoderTestSupport.h"

class BaseStream;
class XrefTable;

// The first object of `text` (PDF syntax; a stream needs a direct "Length"). The bytes stay
// alive until the test process ends, so streams may be read at any time.
PdfObject parseObject(const std::string &text);

// PDF text of a stream with the given dictionary entries ("/Key value ...") and data; the
// "Length" is added.
std::string streamText(const std::string &entries, const std::string &data);

// A function of type 2 over [0 1] from the colour c0 to c1 (components in PDF syntax).
std::string rampFunction(const std::string &c0, const std::string &c1);
// A stitching function over [0 1] of n even pieces, piece(i) each (PDF syntax).
std::string stitchingFunction(int n, const std::function<std::string(int)> &piece);

// A file holding numbered objects (number -> body) with a classic cross-reference table.
class XrefFixture {
public:
  explicit XrefFixture(const std::map<int, std::string> &objects);
  ~XrefFixture();
  XrefFixture(const XrefFixture &) = delete;
  XrefFixture &operator=(const XrefFixture &) = delete;

  // Object (number, 0), loaded through the table. Objects are released before the fixture.
  PdfObject load(int number);
  XrefTable *xref() const { return table.get(); }

private:
  std::string bytes;
  BaseStream *stream;
  std::unique_ptr<XrefTable> table;
};

// The messages reported while `body` runs, without their "Error: " or "Error (N): " prefix
// (the splitter of the document-layer test helpers).
std::vector<std::string> splitMessages(const std::string &stderrText);
// capturedMessages comes with it from pdf/support/DecoderTestSupport.h.

// 16.16 fixed point of a double, truncated toward zero.
inline int fixed(double v) {
  return static_cast<int>(v * 65536);
}

#endif
