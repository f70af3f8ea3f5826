// A PostScript tokenizer for checking the device's output without an interpreter: numbers,
// names, strings with escapes and nested parentheses, hexadecimal and base-85 strings,
// procedures, arrays and dictionaries. Comments and the encrypted part of Type 1 fonts (from
// "eexec" to "cleartomark") and image data are skipped.
#ifndef QUENDRA_TESTS_DEVICES_SUPPORT_PSTOKENIZER_H
#define QUENDRA_TESTS_DEVICES_SUPPORT_PSTOKENIZER_H

#include <string>
#include <utility>
#include <vector>

enum PsTokenKind {
  kPsTokNumber,
  kPsTokLiteralName, // "/name"
  kPsTokExecName,    // "name"
  kPsTokString,      // "(...)", "<...>" or "<~...~>", decoded
  kPsTokOpen,        // "{", "[" or "<<"
  kPsTokClose        // "}", "]" or ">>"
};

struct PsToken {
  PsTokenKind kind;
  std::string text; // name body, decoded string, or the delimiter
  size_t offset;
};

struct PsTokenizeResult {
  std::vector<PsToken> tokens;
  // The data sections of images, in order: the text after "pdfIm", "pdfImM" and "pdfImSep"
  // up to "%-EOD-", and the hexadecimal digits after "pdfIm1", "pdfIm1Sep" and "pdfImM1".
  std::vector<std::string> imageData;
  std::vector<std::string> imageOperators; // the operator of each section
  // Byte ranges [first, second) of every section read as data rather than tokens: image data,
  // the encrypted part of Type 1 fonts, CIDFont data.
  std::vector<std::pair<size_t, size_t>> dataSections;
  // Empty when the text is well formed: every string closed, every bracket matched.
  std::string error;
};

PsTokenizeResult tokenizePostScript(const std::string &text);

#endif
