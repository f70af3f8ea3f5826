// PostScript text of font programs: names and strings escaped so that font data never
// becomes code, and numbers formatted the same whatever the process locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fonts/FoFiBase.h"

// Appends the body of a PostScript name (the text after "/"): bytes 0x00-0x20, 0x7F-0xFF and
// the delimiters "%()/<>[]{}" become "#%02x". Escaping an escaped name changes nothing.
void appendPsName(std::string *out, const char *bytes, size_t len);
std::string escapePsName(const char *text);
// The escaped name with "f" before a leading digit: the name an embedded font is defined under.
std::string safePsFontName(const char *text);

// Appends a PostScript literal string, parentheses included: "(", ")" and "\" are escaped
// with a backslash, control bytes and bytes from 0x7F on as three octal digits.
void appendPsLiteral(std::string *out, const char *bytes, size_t len);

// Growing text with locale-free number formatting.
class PsText {
public:
  PsText &put(const char *text);
  PsText &put(const std::string &text) { return putBytes(text.data(), text.size()); }
  PsText &putBytes(const void *bytes, size_t len);
  PsText &putChar(char c);
  // "%d".
  PsText &putInt(int64_t v);
  // "%g"; a value that is not finite is written as 0 ("inf" and "nan" would be names).
  PsText &putReal(double v);
  // "%02x", or "%02X" when upper.
  PsText &putHex2(unsigned v, bool upper = false);
  // A name body (see appendPsName).
  PsText &putName(const char *text);
  // A literal string (see appendPsLiteral).
  PsText &putLiteral(const char *text);

  // The name of a Type 0 font's descendant holding the CIDs from `first` on: the name, "_" and
  // first >> 8 as two hexadecimal digits.
  PsText &putBlockName(const std::string &name, int first);

  const std::string &str() const { return buf; }
  void clear() { buf.clear(); }

protected:
  virtual void grew() {}
  std::string buf;
};

// A Type 0 font of FMapType 2 over the descendants of `cids` CIDs, 256 each, defined as `name`
// with the given FontMatrix entry (a whole line).
void putType0Parent(PsText &out, const std::string &name, int cids, const std::string &matrixLine);

// Text handed to a font writer's output function in large pieces.
class PsTextSink : public PsText {
public:
  PsTextSink(FoFiOutputFunc func, void *stream) : func(func), stream(stream) {}
  ~PsTextSink() { flush(); }
  PsTextSink(const PsTextSink &) = delete;
  PsTextSink &operator=(const PsTextSink &) = delete;

  void flush();
  // An output function appending to the sink given as its stream.
  static void append(void *sink, const char *data, int len);

private:
  void grew() override;
  FoFiOutputFunc func;
  void *stream;
};
