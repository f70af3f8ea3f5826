// Text state and text runs of the PostScript device.
#include <cmath>

#include "devices/PSOutputDev.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalConfig.h"
#include "fonts/PsText.h"
#include "fonts/UnicodeOutputMap.h"
#include "gfx/GfxGraphicsState.h"
#include "pdf/ByteString.h"

void PSOutputDev::onFontChanged(GfxGraphicsState *state) {
  if (!state->font) return;
  GfxFontRef id = state->font->identity();
  double size = state->fontSize;
  if (!std::isfinite(size)) size = 0;
  if (std::fabs(size) < 0.00001) size = 0.00001;
  PsText t;
  t.put("/F").putInt(id.number).put("_").putInt(id.generation).put(" ").putReal(size);
  t.put(" Tf\n");
  emitPiece(t);
}

// The font is scaled by the text matrix and horizontal scaling when it is selected, so a
// change of either selects it again.
void PSOutputDev::onTextMatrixChanged(GfxGraphicsState *state) {
  const double *m = state->textMatrix;
  PsText t;
  if (std::fabs(m[0] * m[3] - m[1] * m[2]) < 0.00001 || !std::isfinite(m[0] * m[3] - m[1] * m[2])) {
    t.put("[0.00001 0 0 0.00001 ").putReal(m[4]).put(" ").putReal(m[5]).put("] Tm\n");
  } else {
    t.put("[");
    for (int i = 0; i < 6; ++i)
      t.putReal(m[i]).put(i < 5 ? " " : "] Tm\n");
  }
  emitPiece(t);
  onFontChanged(state);
}

void PSOutputDev::onCharSpacingChanged(GfxGraphicsState *state) {
  emitNumberOp(state->charSpacing, "Tc");
}

void PSOutputDev::onRenderModeChanged(GfxGraphicsState *state) {
  emitIntOp(state->renderMode, "Tr");
  int low = state->renderMode & 3;
  if (low == 1 || low == 2) type3Cacheable = 0;
}

void PSOutputDev::onRiseChanged(GfxGraphicsState *state) {
  emitNumberOp(state->rise, "Ts");
}

void PSOutputDev::onWordSpacingChanged(GfxGraphicsState *state) {
  emitNumberOp(state->wordSpacing, "Tw");
}

void PSOutputDev::onHorizScaleChanged(GfxGraphicsState *state) {
  double h = state->horizontalScaling;
  if (!std::isfinite(h)) h = 1;
  if (std::fabs(h) < 0.01) h = h < 0 ? -0.01 : 0.01;
  emitNumberOp(h, "Tz");
  onFontChanged(state);
}

void PSOutputDev::onTextPosChanged(GfxGraphicsState *state) {
  PsText t;
  t.putReal(state->lineStartX).put(" ").putReal(state->lineStartY).put(" Td\n");
  emitPiece(t);
}

void PSOutputDev::onTextShiftChanged(GfxGraphicsState *state, double shift) {
  PsText t;
  t.putReal(shift).put(state->font && state->font->writingMode() == 1 ? " TJmV\n" : " TJm\n");
  emitPiece(t);
}

void PSOutputDev::paintTextRun(GfxGraphicsState *state, ByteString *text) {
  if (!textWritable(state, text) || state->renderMode == 3) return;
  emitTextRun(state, text);
  if (state->renderMode & 4) textClipPending = 1;
}

bool PSOutputDev::textWritable(GfxGraphicsState *state, ByteString *text) {
  return !(globalConfig && globalConfig->psUnkeyedFlag()) && text && text->length() > 0 &&
         state->font;
}

// A string filled with a pattern: from its start point, in a saved state, its outlines become
// the clip (a text clip of its own, apart from the text object's); the interpreter paints the
// pattern inside, and endPatternText goes back to the start point and shows the string again
// for the rest of the render mode: advance only (fill), stroke, clip, or stroke and clip.
bool PSOutputDev::beginPatternText(GfxGraphicsState *state, ByteString *text) {
  if (!textWritable(state, text)) return false;
  emitText("currentpoint q\n/pdfTextClipPath [] def\n7 Tr\n");
  emitTextRun(state, text);
  emitText("Tclip\n");
  return true;
}

void PSOutputDev::endPatternText(GfxGraphicsState *state, ByteString *text) {
  static const int kWithoutFill[8] = {3, 1, 1, 3, 7, 5, 5, 7};
  const int mode = state->renderMode & 7;
  emitText("Q moveto\n");
  emitIntOp(kWithoutFill[mode], "Tr");
  emitTextRun(state, text);
  emitIntOp(state->renderMode, "Tr");
  if (mode & 4) textClipPending = 1;
}

// The string and its showing operator (Tj, Tj16 or Tj16V) with the run's advance.
void PSOutputDev::emitTextRun(GfxGraphicsState *state, ByteString *text) {
  GfxFont *font = state->font;
  bool cid = font->isCidKeyed();
  // A substituted 16-bit font takes its text in the resident font's encoding.
  UnicodeOutputMap *map = nullptr;
  if (cid && globalConfig) {
    GfxFontRef id = font->identity();
    for (const Font16Encoding &e : font16Encodings) {
      if (e.id.number == id.number && e.id.generation == id.generation) {
        ByteString encoding(e.encoding.c_str());
        map = globalConfig->unicodeOutputMap(&encoding);
        break;
      }
    }
  }
  std::string out;
  int count = 0;
  double dx = 0, dy = 0;
  const char *p = text->chars();
  int left = text->length();
  while (left > 0) {
    CharCode code = 0;
    Unicode u[8];
    int uLen = 0;
    double cdx = 0, cdy = 0, ox = 0, oy = 0;
    int n = font->decodeNextChar(p, left, &code, u, 8, &uLen, &cdx, &cdy, &ox, &oy);
    if (n < 1) n = 1;
    if (n > left) n = left;
    dx += cdx;
    dy += cdy;
    if (map) {
      for (int k = 0; k < uLen && k < 8; ++k) {
        char buf[8];
        int len = map->encode(u[k], buf, sizeof buf);
        out.append(buf, static_cast<size_t>(len));
        ++count;
      }
    } else if (cid) {
      out += static_cast<char>((code >> 8) & 0xff);
      out += static_cast<char>(code & 0xff);
      ++count;
    } else {
      out.append(p, static_cast<size_t>(n));
    }
    p += n;
    left -= n;
  }
  if (map) map->release();
  dx *= state->fontSize * state->horizontalScaling;
  dy *= state->fontSize;
  if (!std::isfinite(dx)) dx = 0;
  if (!std::isfinite(dy)) dy = 0;
  if (!out.empty()) {
    emitStringLiteral(out.data(), static_cast<int>(out.size()));
    PsText t;
    if (cid && font->writingMode() == 1)
      t.put(" ").putInt(count).put(" ").putReal(dy).put(" Tj16V\n");
    else if (cid)
      t.put(" ").putInt(count).put(" ").putReal(dx).put(" Tj16\n");
    else
      t.put(" ").putReal(dx).put(" Tj\n");
    emitPiece(t);
  }
}

void PSOutputDev::closeTextObject(GfxGraphicsState *) {
  if (textClipPending) {
    emitText("Tclip\n");
    textClipPending = 0;
  }
}

// "(", ")" and "\" escaped, bytes below 0x20 and above 0x7F as octal; long strings are
// continued on the next line with a backslash.
void PSOutputDev::emitStringLiteral(const char *bytes, int len) {
  std::string out = "(";
  int column = 1;
  for (int i = 0; i < len; ++i) {
    if (column >= 64) {
      out += "\\\n";
      column = 0;
    }
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      column += 2;
    } else if (c < 0x20 || c > 0x7f) {
      char buf[8];
      buf[0] = '\\';
      buf[1] = static_cast<char>('0' + ((c >> 6) & 7));
      buf[2] = static_cast<char>('0' + ((c >> 3) & 7));
      buf[3] = static_cast<char>('0' + (c & 7));
      out.append(buf, 4);
      column += 4;
    } else {
      out += static_cast<char>(c);
      ++column;
    }
  }
  out += ")";
  emitBytes(out.data(), static_cast<int>(out.size()));
}
