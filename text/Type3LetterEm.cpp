#include "text/Type3LetterEm.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "fonts/CharProperties.h"
#include "fonts/GfxFont.h"
#include "pdf/PdfLexer.h"
#include "pdf/PdfObject.h"

namespace {

// A letter of a roman face reaches from its baseline to its cap height or ascender, or from its
// descender to its x-height, over about this part of its em.
constexpr double kTallLetterInkEm = 0.7;

// A glyph procedure declares its box with its first operator; this much of it is read.
constexpr size_t kProcedureHead = 256;

// A PDF number (digits with an optional sign and point) into *value.
bool readNumber(const std::string &token, double *value) {
  const size_t start = token[0] == '+' ? 1 : 0;
  if (start == token.size() ||
      token.find_first_not_of("+-.0123456789", start) != std::string::npos) {
    return false;
  }
  const char *first = token.data() + start, *last = token.data() + token.size();
  const std::from_chars_result r = std::from_chars(first, last, *value);
  return r.ec == std::errc() && r.ptr == last && std::isfinite(*value);
}

// The box (llx, lly, urx, ury) that the glyph procedure `proc` declares with d1 as its first
// operator, in glyph units; false when it declares none.
bool declaredBox(const PdfObject &proc, double box[4]) {
  if (!proc.isStream()) {
    return false;
  }
  std::string head;
  proc.streamRewind();
  for (int c; head.size() < kProcedureHead && (c = proc.streamReadByte()) >= 0;) {
    head += static_cast<char>(c);
  }
  proc.streamFinish();
  std::vector<double> operands;
  for (size_t i = 0; i < head.size();) {
    const int c = static_cast<unsigned char>(head[i]);
    if (PdfLexer::isWhiteSpace(c)) {
      ++i;
    } else if (c == '%') {
      i = head.find_first_of("\r\n", i);
    } else {
      size_t end = i;
      while (end < head.size() && PdfLexer::isRegular(static_cast<unsigned char>(head[end]))) {
        ++end;
      }
      if (end == i || end == head.size()) {
        return false; // a delimiter, or a token the head cuts off
      }
      const std::string token = head.substr(i, end - i);
      if (token == "d1") {
        if (operands.size() != 6) {
          return false;
        }
        std::copy(operands.begin() + 2, operands.end(), box);
        return true;
      }
      double value;
      if (operands.size() == 6 || !readNumber(token, &value)) {
        return false;
      }
      operands.push_back(value);
      i = end;
    }
  }
  return false;
}

// The height of the box that the glyph procedure `proc` declares with d1, in glyph units; -1
// when it declares none.
double declaredBoxHeight(const PdfObject &proc) {
  double box[4];
  return declaredBox(proc, box) ? std::fabs(box[3] - box[1]) : -1;
}

// A letter of some script or a digit, the glyphs whose heights tell the em.
bool isLetterOrDigit(Unicode u) {
  return (u >= '0' && u <= '9') || isLeftToRightChar(u) || isRightToLeftChar(u);
}

} // namespace

double type3LetterEm(const GfxFont *font) {
  const Gfx8BitFont *type3 =
      font && font->kind() == kFontKindType3 ? dynamic_cast<const Gfx8BitFont *>(font) : nullptr;
  if (!type3 || !type3->type3GlyphProcs()) {
    return 0;
  }
  const double *fm = font->fontMatrix();
  const double unit = std::hypot(fm[0], fm[1]);
  // Each procedure object is read once, however many codes and names share it.
  std::set<int> measured;
  std::vector<double> heights;
  for (int code = 0; code < 256; ++code) {
    const char *name = type3->glyphName(code);
    const char byte = static_cast<char>(code);
    CharCode decoded;
    Unicode u[8];
    int count = 0;
    double dx, dy, ox, oy;
    if (!name || type3->decodeNextChar(&byte, 1, &decoded, u, 8, &count, &dx, &dy, &ox, &oy) < 1 ||
        count != 1 || !isLetterOrDigit(u[0])) {
      continue;
    }
    PdfObject ref;
    type3->type3GlyphProcs()->getRaw(name, &ref);
    if (!ref.isRef() || !measured.insert(ref.refNumber()).second) {
      continue; // a stream is always an indirect object
    }
    PdfObject proc;
    type3->type3GlyphProc(code, &proc);
    const double height = declaredBoxHeight(proc) * unit;
    proc.release();
    if (height > 0 && std::isfinite(height)) {
      heights.push_back(height);
    }
  }
  if (heights.empty()) {
    return 0;
  }
  const auto quartile = heights.begin() + static_cast<long>(heights.size() * 3 / 4);
  std::nth_element(heights.begin(), quartile, heights.end());
  return *quartile / kTallLetterInkEm;
}

bool type3GlyphDeclaresInk(const GfxFont *font, unsigned int code) {
  const Gfx8BitFont *type3 =
      font && font->kind() == kFontKindType3 ? dynamic_cast<const Gfx8BitFont *>(font) : nullptr;
  if (!type3 || code > 255) {
    return false;
  }
  PdfObject proc;
  type3->type3GlyphProc(static_cast<int>(code), &proc);
  double box[4];
  const bool ink = declaredBox(proc, box) && box[0] < box[2] && box[1] < box[3];
  proc.release();
  return ink;
}
