// Helpers for tests that open whole documents: small PDF files written from a
// list of object bodies with their byte offsets filled in, and opening a
// document from bytes.
#ifndef QUENDRA_TESTS_PDF_SUPPORT_PDFTESTFILES_H
#define QUENDRA_TESTS_PDF_SUPPORT_PDFTESTFILES_H

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class PdfDocument;

// Object number -> body (what goes between "n 0 obj" and "endobj").
using PdfObjects = std::map<int, std::string>;

// A file with one classic table listing every object, a trailer with `trailerExtra`
// added after "/Root 1 0 R", and a correct startxref.
std::string buildClassicPdf(const PdfObjects &objects, const std::string &trailerExtra = "");

// One object stream: its number and its objects in stream order (number, body).
struct ObjectStreamSpec {
  int number;
  std::vector<std::pair<int, std::string>> objects;
};

// A file with a cross-reference stream (numbered one above every other object, /W [1 4
// indexBytes], "/Root 1 0 R"): the objects of `inFile` are written out in the file, those of
// `streams` into their uncompressed object streams. The entry of an object in a stream records
// its index there modulo 2^(8 * indexBytes), or for the numbers of `recorded` the (object
// stream, index) given there, whether or not that stream holds the number.
struct ObjectStreamPdf {
  PdfObjects inFile;
  std::vector<ObjectStreamSpec> streams;
  int indexBytes = 2;
  std::map<int, std::pair<int, long long>> recorded;
  // The "Length" of the cross-reference stream: its true length when unset, none when empty,
  // else this text.
  std::optional<std::string> xrefLength;
  std::string build() const;
};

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
