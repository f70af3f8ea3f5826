// Helpers for tests that open whole documents: small PDF files written from a
// list of object bodies with their byte offsets filled in, and opening a
// document from bytes.
#ifndef QUENDRA_TESTS_PDF_SUPPORT_PDFTESTFILES_H
#define QUENDRA_TESTS_PDF_SUPPORT_PDFTESTFILES_H

#include <map>
#include <memory>
#include <string>

class PdfDocument;

// Object number -> body (what goes between "n 0 obj" and "endobj").
using PdfObjects = std::map<int, std::string>;

// A file with one classic table listing every object, a trailer with `trailerExtra`
// added after "/Root 1 0 R", and a correct startxref.
std::string buildClassicPdf(const PdfObjects &objects, const std::string &trailerExtra = "");

// Offset of the first occurrence of `needle` in `data` (npos when missing).
size_t offsetOf(const std::string &data, const std::string &needle);

// A document over a copy of `data` (kept alive by the returned holder).
struct OpenedDocument {
  std::string bytes;
  std::unique_ptr<PdfDocument> doc;
  ~OpenedDocument();
};
std::unique_ptr<OpenedDocument> openFromBytes(const std::string &data, const char *owner = nullptr,
                                              const char *user = nullptr);

// The whole contents of a file ("" when it cannot be read).
std::string readFile(const std::string &path);

#endif
