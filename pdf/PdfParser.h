// Builds whole PDF objects (numbers, references, arrays, dictionaries, streams) from the
// tokens of a PdfLexer, decrypting strings and streams when given a file key.
#ifndef QUENDRA_PDF_PDFPARSER_H
#define QUENDRA_PDF_PDFPARSER_H

#include "pdf/PdfObject.h"

#include <memory>

class PdfLexer;
class Stream;
class StreamEndFinder;
class XrefTable;

class PdfParser {
public:
  // Arrays and dictionaries nested deeper than this are skipped and read as an error object.
  static const int kMaxNesting = 256;

  // Takes over the lexer; xref (may be null) resolves stream lengths and is bound into every
  // array and dictionary built.
  PdfParser(XrefTable *xref, std::unique_ptr<PdfLexer> lexer);
  ~PdfParser();
  PdfParser(const PdfParser &) = delete;
  PdfParser &operator=(const PdfParser &) = delete;

  // Where the data of a stream object end when its "Length" is unusable or does not end at
  // "endstream" (the finder outlives the parser's reading). Without one, such a stream fails
  // (or is read 5000 bytes past its length).
  void setStreamEndFinder(StreamEndFinder *finder) { streamEnds = finder; }

  // Reads the next object into dst and returns it. With a file key, strings are decrypted and
  // streams set up for decryption with the key of object (objNum, objGen).
  PdfObject *readObject(PdfObject *dst, const unsigned char *fileKey = nullptr, int keyLength = 0,
                        int objNum = 0, int objGen = 0);

  // The lexer's position and current stream (inline image data is read from there).
  int position();
  Stream *currentStream();
  // The lexer, which reads inline image data after "ID" and takes back what a decoder read
  // beyond it.
  PdfLexer *lexerForInlineData() { return lexer.get(); }

private:
  struct Decryption {
    const unsigned char *fileKey;
    int keyLength;
    int objNum;
    int objGen;
  };

  PdfObject *readObjectAt(PdfObject *dst, const Decryption &key, int depth);
  void skipNestedObject();
  void shift();
  Stream *makeStreamObject(PdfObject *dict, const Decryption &key);
  bool streamLength(PdfObject *dict, const Decryption &key, long long *length);

  XrefTable *xref;
  std::unique_ptr<PdfLexer> lexer;
  StreamEndFinder *streamEnds = nullptr;
  PdfObject lookahead1;
  PdfObject lookahead2;
  int inlineImageState;
};

#endif
