// Helpers of the font tests: fonts made from small documents, and strings decoded the way the
// text operators walk them.
#ifndef QUENDRA_TESTS_FONTS_FONTDOCSUPPORT_H
#define QUENDRA_TESTS_FONTS_FONTDOCSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fonts/GfxFont.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/support/PdfTestFiles.h"

class PdfObject;
class XrefTable;

// A document with a catalog (object 1), a page tree (2), a page (3) and the given objects.
class FontDocument {
public:
  explicit FontDocument(const PdfObjects &objects);
  ~FontDocument();
  FontDocument(const FontDocument &) = delete;
  FontDocument &operator=(const FontDocument &) = delete;

  XrefTable *xref() const;
  // Loads object `number` into dst.
  PdfObject *object(int number, PdfObject *dst) const;
  // The font of dictionary object `number` with tag "F1" and identity (number, 0); what the
  // construction reported goes to `messages` when given.
  std::unique_ptr<GfxFont> font(int number, std::string *messages = nullptr) const;

private:
  std::unique_ptr<OpenedDocument> opened;
};

// A test with its own configuration (made current) and documents that live as long as the test.
class FontTest : public ::testing::Test {
protected:
  void SetUp() override { useConfig(""); }
  void TearDown() override;
  // Replaces the configuration by one read from `text`.
  void useConfig(const std::string &text);
  // The font of object 10 of a new document of `objects`; what the construction reported goes
  // to `messages` when given (and is dropped otherwise).
  std::unique_ptr<GfxFont> fontOf(const PdfObjects &objects, std::string *messages = nullptr);

  TempDir dir;
  std::unique_ptr<ScopedConfig> config;
  std::vector<std::unique_ptr<FontDocument>> documents;
};

// Body of a stream object holding `data`, with extra dictionary entries.
std::string streamBody(const std::string &data, const std::string &entries = "");

// One character as decodeNextChar gives it.
struct DecodedChar {
  CharCode code;
  std::vector<Unicode> unicode;
  double dx, dy, originX, originY;
  int used; // as returned, before the caller's clamping
};

// Decodes a whole string: each step advances by what the font says, at least 1 byte and at most
// what remains.
std::vector<DecodedChar> decodeAll(const GfxFont &font, const std::string &bytes);

#endif
