/*
 * Builds small PDF documents in memory, makes fonts from their dictionaries and decodes strings
 * with those fonts. A test sets a configuration, then passes its objects to fontOf, which stores a
 * new document in the fixture and builds the font through that document's cross-reference table.
 * Objects 1 to 3 are overwritten by the fixed page structure, so tests must number theirs from 4,
 * with the font at 10 for fontOf.
 */
#include "fonts/support/FontDocSupport.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/XrefTable.h"

FontDocument::FontDocument(const PdfObjects &objects) {
  PdfObjects all = objects;
  all[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  all[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  all[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
  opened = openFromBytes(buildClassicPdf(all));
}

FontDocument::~FontDocument() = default;

XrefTable *FontDocument::xref() const {
  return opened->doc->xref();
}

PdfObject *FontDocument::object(int number, PdfObject *dst) const {
  return xref()->loadObject(number, 0, dst);
}

std::unique_ptr<GfxFont> FontDocument::font(int number, std::string *messages) const {
  PdfObject dict;
  object(number, &dict);
  EXPECT_TRUE(dict.isDict()) << "object " << number;
  // This return comes before the capture starts, so stderr is not left captured.
  if (!dict.isDict()) {
    return nullptr;
  }
  if (messages) {
    testing::internal::CaptureStderr();
  }
  std::unique_ptr<GfxFont> font(
      GfxFont::makeFont(xref(), "F1", GfxFontRef{number, 0}, dict.dictValue()));
  if (messages) {
    *messages = testing::internal::GetCapturedStderr();
  }
  return font;
}

void FontTest::TearDown() {
  // Documents go first, while their configuration still exists.
  documents.clear();
  config.reset();
}

void FontTest::useConfig(const std::string &text) {
  // Destroys the old configuration before the new one is built; the reset below alone would
  // construct the new one first.
  config.reset();
  config.reset(new ScopedConfig(dir, text));
}

std::unique_ptr<GfxFont> FontTest::fontOf(const PdfObjects &objects, std::string *messages) {
  documents.push_back(std::make_unique<FontDocument>(objects));
  // Passing a string even when the caller gave none makes font() capture stderr, which is then
  // dropped.
  std::string ignored;
  return documents.back()->font(10, messages ? messages : &ignored);
}

std::string streamBody(const std::string &data, const std::string &entries) {
  // Length counts only the data, not the newline before "endstream": "abc" gives 3.
  return "<< /Length " + std::to_string(data.size()) + " " + entries + " >>\nstream\n" + data +
         "\nendstream";
}

std::vector<DecodedChar> decodeAll(const GfxFont &font, const std::string &bytes) {
  std::vector<DecodedChar> out;
  const char *p = bytes.data();
  int remaining = static_cast<int>(bytes.size());
  while (remaining > 0) {
    DecodedChar c;
    Unicode u[kMaxUnicodePerCode];
    int count = 0;
    c.used = font.decodeNextChar(p, remaining, &c.code, u, kMaxUnicodePerCode, &count, &c.dx,
                                 &c.dy, &c.originX, &c.originY);
    c.unicode.assign(u, u + count);
    out.push_back(c);
    // A result of 0 or less still advances one byte, so the loop ends, and a result beyond the end
    // is cut to what remains.
    int step = std::min(std::max(c.used, 1), remaining);
    p += step;
    remaining -= step;
  }
  return out;
}
