// Compact fonts rewritten as PostScript Type 1, CIDFontType 0 and Type 0 fonts, the Type 2
// charstrings translated to Type 1 with their subroutines expanded.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fonts/EexecWriter.h"
#include "fonts/FoFiType1C.h"
#include "fonts/FontEncodings.h"
#include "fonts/PsText.h"

namespace {

// Type 2 charstrings may stack 48 arguments, and a width can come before them. Operators are not
// pushed on this stack.
constexpr int kOperandStackSize = 49;
// Key of the charstring encryption, and the four bytes that start every charstring.
constexpr uint16_t kCharstringKey = 4330;
// Readers drop the first four bytes after decrypting, so these carry no drawing data. They are
// encrypted together with the charstring, since each byte affects the key of the next.
const unsigned char kCharstringLead[4] = {73, 58, 147, 134};
// The four bytes that start the private part of a Type 1 font.
const unsigned char kEexecLead[4] = {0x83, 0xca, 0x73, 0xd5};

// Type 1 charstring operators.
enum Type1Op {
  kHstem = 1,
  kVstem = 3,
  kVmoveto = 4,
  kRlineto = 5,
  kHlineto = 6,
  kVlineto = 7,
  kRrcurveto = 8,
  kClosepath = 9,
  kHsbw = 13,
  kEndchar = 14,
  kRmoveto = 21,
  kHmoveto = 22,
  kVhcurveto = 30,
  kHvcurveto = 31,
  // The high byte makes op() write the escape byte 12 before the 6.
  kSeac = 0x0c06,
};

// Type 2 operators that differ from the Type 1 ones above.
enum Type2Op {
  // These values are only compared with operators that were read; none of them is written to the
  // Type 1 output.
  kCallsubr = 10,
  kReturn = 11,
  kReserved15 = 15,
  kHstemhm = 18,
  kHintmask = 19,
  kCntrmask = 20,
  kVstemhm = 23,
  kRcurveline = 24,
  kRlinecurve = 25,
  kVvcurveto = 26,
  kHhcurveto = 27,
  kCallgsubr = 29,
  kHflex = 0x0c22,
  kFlex = 0x0c23,
  kHflex1 = 0x0c24,
  kFlex1 = 0x0c25,
};

// A charstring number with its real flag; sums are real when a part is.
struct Num {
  double v = 0;
  bool real = false;
};

// The flag spreads through a sum: integer 100 plus real 0.5 is a real 100.5, which is written as
// 25728 256 div.
Num operator+(Num a, Num b) {
  return {a.v + b.v, a.real || b.real};
}

Num operator-(Num a) {
  return {-a.v, a.real};
}

const Num kZero{};

int clampToInt(double v) {
  // The negated comparison also catches NaN, which would otherwise reach the cast.
  if (!(v > static_cast<double>(INT_MIN))) {
    return std::isnan(v) ? 0 : INT_MIN;
  }
  return v >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

// A local Subr INDEX as the glyphs of one private dictionary use it.
struct LocalSubrs {
  CffIndex index;
  // False when the dictionary names no local subroutines or their INDEX is damaged; calls to them
  // are then ignored.
  bool usable = false;
  int bias = 0;
};

// Uses the same limits as the global bias set in readTables. With 2000 subroutines the bias is
// 1131, so operand -1131 calls number 0.
int subrBias(int count) {
  return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

// The writers call this once per private dictionary, so the INDEX header is not parsed again for
// each glyph.
LocalSubrs localSubrsOf(const FoFiType1C &font, const CffPrivateDict &dict) {
  LocalSubrs s;
  if (dict.subrsOffset != 0) {
    bool ok = true;
    font.readIndex(dict.subrsOffset, &s.index, &ok);
    s.usable = ok;
    s.bias = subrBias(s.index.count);
  }
  return s;
}

// Translates Type 2 charstrings into encrypted Type 1 charstrings, keeping count of the bytes
// read and written for the bounds of one font.
class CharstringTranslator {
public:
  // Keeps a reference, so the font must outlive the translator. One translator should serve all
  // glyphs of an output, because the font-wide bounds are counted in it.
  explicit CharstringTranslator(const FoFiType1C &font) : font(font) {}

  // Appends the glyph's Type 1 charstring (lead bytes included, encrypted) to *out; false,
  // with *out unchanged, when the glyph is left out.
  bool translateGlyph(int glyph, const CffPrivateDict &dict, const LocalSubrs &subrs,
                      std::string *out);

private:
  void run(int64_t pos, int64_t len, int depth);
  void callSubr(const CffIndex &index, bool usable, int bias, int depth);
  bool operatorDone(int op, int64_t *pos);

  void push(const CffOperand &op);
  Num arg(int i) const { return {ops[i].num, ops[i].isReal}; }
  void num(Num n) { FoFiType1C::encodeType1Number(n.v, n.real, out); }
  void nums(int first, int count) {
    for (int i = first; i < first + count; ++i) {
      num(arg(i));
    }
  }
  void op(int code);
  // The width, once: from the first operand when hasWidth, else the default width.
  void width(bool hasWidth);
  // A drawing operator: the default width when none was written yet.
  void draws() { width(false); }
  void closePath();

  void stems(int op);
  void lines(int firstOp);
  void curves(int op);
  void flexes(int op);

  const FoFiType1C &font;
  const CffPrivateDict *dict = nullptr;
  const LocalSubrs *subrs = nullptr;
  std::string *out = nullptr;
  // Where the current glyph begins in *out, which may already hold other glyphs. Size checks,
  // undoing and encryption all count from here.
  size_t start = 0;

  CffOperand ops[kOperandStackSize];
  int nOps = 0;
  // Stems declared so far in the glyph; they fix how many mask bytes follow a hintmask or
  // cntrmask.
  int hintCount = 0;
  // True until the glyph's width has been written.
  bool firstOperator = true;
  // True once something was drawn after the last closepath.
  bool openPath = false;
  // Set when a bound is passed; each nested run sees it and returns.
  bool overBound = false;

  // Starts again with each glyph, while the two counters after it last as long as the translator.
  int64_t glyphRead = 0;
  int64_t fontRead = 0;
  int64_t fontWritten = 0;
};

bool CharstringTranslator::translateGlyph(int glyph, const CffPrivateDict &pDict,
                                          const LocalSubrs &localSubrs, std::string *dest) {
  bool ok = true;
  CffIndexEntry entry;
  // An entry that cannot be read returns before *dest is touched, so there is nothing to undo.
  font.readIndexEntry(font.charStringsIndex(), glyph, &entry, &ok);
  if (!ok) {
    return false;
  }
  dict = &pDict;
  subrs = &localSubrs;
  out = dest;
  start = dest->size();
  dest->append(reinterpret_cast<const char *>(kCharstringLead), sizeof kCharstringLead);
  // A charstring may end with numbers still on the stack or a path open, so the state is reset
  // here and not at the end.
  nOps = 0;
  hintCount = 0;
  openPath = false;
  firstOperator = true;
  overBound = false;
  glyphRead = 0;
  run(entry.pos, entry.len, 0);
  const size_t size = dest->size() - start;
  // Cutting back to start removes just this glyph. Its bytes are not added to fontWritten, but
  // what it read stays counted in fontRead.
  if (overBound || fontWritten + static_cast<int64_t>(size) > kMaxConvertedFontBytes) {
    dest->resize(start);
    return false;
  }
  fontWritten += static_cast<int64_t>(size);
  // The key starts afresh for each charstring because readers decrypt each one alone. Its high
  // byte is 4330 >> 8 = 16, so the first lead byte 73 becomes 73 ^ 16 = 89.
  uint16_t r = kCharstringKey;
  for (size_t i = start; i < dest->size(); ++i) {
    const unsigned x = static_cast<unsigned char>((*dest)[i]) ^ (r >> 8);
    (*dest)[i] = static_cast<char>(x);
    // The encrypted byte feeds the next key, and the cast keeps the low 16 bits as the Type 1
    // cipher requires.
    r = static_cast<uint16_t>((x + r) * 52845u + 22719u);
  }
  return true;
}

void CharstringTranslator::push(const CffOperand &o) {
  // Numbers beyond the capacity are dropped; those already on the stack stay.
  if (nOps < kOperandStackSize) {
    ops[nOps++] = o;
  }
}

void CharstringTranslator::op(int code) {
  if (code > 0xff) {
    out->push_back(12);
  }
  out->push_back(static_cast<char>(code & 0xff));
}

// Type 1 wants hsbw before other operators, while Type 2 puts an optional width in front of the
// first operator's operands, as a difference from nominalWidthX. With nominal 500, an hmoveto with
// 20 and 100 writes width 520 and leaves 100 on the stack.
void CharstringTranslator::width(bool hasWidth) {
  if (!firstOperator) {
    return;
  }
  firstOperator = false;
  Num w{dict->defaultWidthX, dict->defaultWidthXIsReal};
  if (hasWidth && nOps > 0) {
    w = Num{dict->nominalWidthX, dict->nominalWidthXIsReal} + arg(0);
    // Shifting the width out lets the operator handlers count their operands from 0.
    for (int i = 1; i < nOps; ++i) {
      ops[i - 1] = ops[i];
    }
    --nOps;
  }
  // The sidebearing is 0, so the current point starts at the origin as it does in Type 2.
  num(kZero);
  num(w);
  op(kHsbw);
}

// Type 2 closes a path silently at the next move or at endchar, whereas Type 1 needs the operator.
// With nothing drawn, none is written.
void CharstringTranslator::closePath() {
  if (openPath) {
    op(kClosepath);
    openPath = false;
  }
}

// Called again for subroutines. The stack, hint count and path state are shared by all levels, so
// a subroutine may use operands pushed by its caller or leave some behind.
void CharstringTranslator::run(int64_t pos, int64_t len, int depth) {
  const int64_t end = pos + len;
  while (pos < end && !overBound) {
    bool ok = true;
    CffOperand o;
    const int64_t next = font.parseOperand(pos, true, &ok, &o);
    if (!ok) {
      // An unreadable token ends this level only, and what was translated up to there is kept.
      break;
    }
    glyphRead += next - pos;
    fontRead += next - pos;
    // The position moves past the operator first, because a hint mask moves it further through the
    // pointer handed to operatorDone.
    pos = next;
    if (o.isNum) {
      push(o);
    } else if (o.op == kCallsubr) {
      callSubr(subrs->index, subrs->usable, subrs->bias, depth);
    } else if (o.op == kCallgsubr) {
      callSubr(font.globalSubrIndex(), true, font.globalSubrBias(), depth);
    } else if (operatorDone(o.op, &pos)) {
      nOps = 0;
    }
    // Tested after each token, so a glyph can pass a bound by only one token's work before it
    // stops.
    if (glyphRead > kMaxCharstringReadPerGlyph || fontRead > kMaxCharstringReadPerFont ||
        out->size() - start > static_cast<size_t>(kMaxType1CharstringBytes)) {
      overBound = true;
    }
  }
}

// A call that cannot be followed is ignored and the glyph goes on, with the subroutine number
// already taken off the stack.
void CharstringTranslator::callSubr(const CffIndex &index, bool usable, int bias, int depth) {
  if (nOps < 1) {
    return;
  }
  // Each call counts as read, so that calls of empty subroutines are bounded too.
  ++glyphRead;
  ++fontRead;
  // The sum has 64 bits, so a huge operand cannot wrap into the valid range. With bias 107,
  // operand -100 calls subroutine 7.
  const int64_t i = static_cast<int64_t>(bias) + clampToInt(ops[--nOps].num);
  // The glyph itself runs at depth 0, so ten nested calls are followed and the eleventh is not.
  if (!usable || depth >= kCffMaxSubrDepth || i < 0 || i >= index.count) {
    return;
  }
  bool ok = true;
  CffIndexEntry entry;
  font.readIndexEntry(index, static_cast<int>(i), &entry, &ok);
  if (ok) {
    run(entry.pos, entry.len, depth + 1);
  }
}

// Handles one operator other than the subroutine calls; true when the stack is emptied after it.
bool CharstringTranslator::operatorDone(int code, int64_t *pos) {
  switch (code) {
  case kHstem:
  case kVstem:
    // Stems come in pairs, so an odd count means a width stands first: five numbers are a width
    // and two stems.
    width(nOps % 2 == 1);
    stems(code);
    return true;
  case kHstemhm:
  case kVstemhm:
    width(nOps % 2 == 1);
    // These stems are only counted, because the masks that choose among them are not carried over
    // to the Type 1 charstring.
    hintCount += nOps / 2;
    return true;
  case kHintmask:
  case kCntrmask:
    width(nOps % 2 == 1);
    // Pairs still on the stack before a mask are stems whose operator was left out, so they count
    // too. The mask has one bit per stem, rounded up to bytes: 9 stems take 2 bytes. With a wrong
    // count, mask bytes would be read as operators.
    hintCount += nOps / 2;
    *pos += (hintCount + 7) / 8;
    glyphRead += (hintCount + 7) / 8;
    return true;
  case kRmoveto:
    // The move takes two numbers, so a third one is the width.
    width(nOps == 3);
    // With too few operands no move is written, and the path stays open.
    if (nOps >= 2) {
      closePath();
      nums(0, 2);
      op(kRmoveto);
    }
    return true;
  case kHmoveto:
  case kVmoveto:
    width(nOps == 2);
    if (nOps >= 1) {
      closePath();
      nums(0, 1);
      op(code);
    }
    return true;
  case kEndchar:
    // endchar takes no operands or four, so one or five means a width stands first.
    width(nOps == 1 || nOps == 5);
    closePath();
    // Four operands build an accented character from two others. The seac operator also wants the
    // accent's sidebearing, written as 0 like the one in hsbw, and it ends the charstring by
    // itself.
    if (nOps == 4) {
      num(kZero);
      nums(0, 4);
      op(kSeac);
    } else if (nOps == 0) {
      op(kEndchar);
    }
    return true;
  case kReserved15:
    width(nOps > 0);
    return true;
  case kRlineto:
  case kHlineto:
  case kVlineto:
  case kRcurveline:
  case kRlinecurve:
    lines(code);
    return true;
  case kRrcurveto:
  case kVvcurveto:
  case kHhcurveto:
  case kVhcurveto:
  case kHvcurveto:
    curves(code);
    return true;
  case kHflex:
  case kFlex:
  case kHflex1:
  case kFlex1:
    flexes(code);
    return true;
  case kReturn:
    return false; // the stack stays
  default:
    return true; // arithmetic, storage and reserved operators write nothing
  }
}

// Stem pairs (y, dy) relative to a running edge, as absolute Type 1 stems of positive width.
void CharstringTranslator::stems(int code) {
  // Starts at 0, the origin, since the sidebearing is written as 0. Pairs 10 20 and 30 40 become
  // stems 10 20 and 60 40: the first ends at 30, and 30 more leads to 60.
  Num edge;
  for (int i = 0; i + 1 < nOps; i += 2) {
    const Num y = arg(i);
    const Num dy = arg(i + 1);
    if (dy.v >= 0) {
      edge = edge + y;
      num(edge);
      num(dy);
      edge = edge + dy;
    } else {
      // A negative width means y was the upper edge. The pair 500 -20 becomes a stem at 480 of
      // width 20, and the next pair counts from 480.
      edge = edge + y + dy;
      num(edge);
      num(-dy);
    }
    op(code);
  }
  // Plain stems count as well, because a mask later in the glyph has bits for them.
  hintCount += nOps / 2;
}

// Operators made of line segments (a curve group in rcurveline and rlinecurve).
void CharstringTranslator::lines(int code) {
  // Drawing operators carry no width of their own, so a glyph that draws first gets the default
  // width.
  draws();
  int i = 0;
  switch (code) {
  case kRlineto:
    for (; i + 2 <= nOps; i += 2) {
      nums(i, 2);
      op(kRlineto);
    }
    break;
  case kHlineto:
  case kVlineto:
    for (; i < nOps; ++i) {
      num(arg(i));
      // Directions alternate from the one the operator names: hlineto with 10 20 30 writes 10
      // hlineto, 20 vlineto, 30 hlineto.
      op((i % 2 == 0) == (code == kHlineto) ? kHlineto : kVlineto);
    }
    break;
  case kRcurveline:
    // Curves take six numbers each until the two of the closing line are left: 14 operands are two
    // curves and a line.
    for (; nOps - i > 2; i += 6) {
      if (nOps - i < 6) {
        return; // an incomplete curve ends the operator
      }
      nums(i, 6);
      op(kRrcurveto);
      // Set inside the loop because the early return above skips the update at the end of the
      // function.
      openPath = true;
    }
    if (nOps - i == 2) {
      nums(i, 2);
      op(kRlineto);
      i += 2;
    }
    break;
  case kRlinecurve:
    // The reverse layout, with lines of two numbers until the six of the curve remain: 10 operands
    // are two lines and a curve.
    for (; nOps - i > 6; i += 2) {
      nums(i, 2);
      op(kRlineto);
      openPath = true;
    }
    if (nOps - i == 6) {
      nums(i, 6);
      op(kRrcurveto);
      i += 6;
    }
    break;
  default:
    break;
  }
  // Operands were used only if something was drawn. The |= keeps a path open that was open before.
  openPath |= i > 0;
}

void CharstringTranslator::curves(int code) {
  draws();
  int i = 0;
  switch (code) {
  case kRrcurveto:
    for (; i + 6 <= nOps; i += 6) {
      nums(i, 6);
      op(kRrcurveto);
    }
    break;
  case kVvcurveto:
  case kHhcurveto:
    // An odd count means the first curve has one extra number in front for its otherwise zero
    // start coordinate. Fewer than five numbers cannot make that curve.
    if (nOps % 2 == 1) {
      if (nOps < 5) {
        return;
      }
      if (code == kVvcurveto) {
        nums(0, 4);
        num(kZero);
        num(arg(4));
      } else {
        // The extra number is dy but comes before dx, so the two change places: 5 10 20 30 40
        // becomes 10 5 20 30 40 0 rrcurveto.
        num(arg(1));
        num(arg(0));
        nums(2, 3);
        num(kZero);
      }
      op(kRrcurveto);
      i = 5;
    }
    // The other curves start and end in the same direction, vertical or horizontal, so the two
    // missing coordinates are filled in with zeros.
    for (; i + 4 <= nOps; i += 4) {
      if (code == kVvcurveto) {
        num(kZero);
        nums(i, 3);
        num(kZero);
        num(arg(i + 3));
      } else {
        num(arg(i));
        num(kZero);
        nums(i + 1, 3);
        num(kZero);
      }
      op(kRrcurveto);
    }
    break;
  case kVhcurveto:
  case kHvcurveto: {
    // Curves start vertical and horizontal by turns, beginning with the direction the operator
    // names. Type 1 has both forms with four operands, so all but a five-number ending pass
    // through unchanged.
    bool vertical = code == kVhcurveto;
    while (nOps - i >= 4) {
      if (nOps - i == 5) {
        // The last curve ends with both coordinates.
        const Num a = arg(i), b = arg(i + 1), c = arg(i + 2), d = arg(i + 3), f = arg(i + 4);
        // The fifth number is the end coordinate that is usually 0. It belongs before d when the
        // curve starts horizontal: 1 2 3 4 5 becomes 1 0 2 3 5 4, and a vertical start gives 0 1 2
        // 3 4 5.
        const Num last[2][6] = {{a, kZero, b, c, f, d}, {kZero, a, b, c, d, f}};
        for (const Num &n : last[vertical ? 1 : 0]) {
          num(n);
        }
        op(kRrcurveto);
        i += 5;
        break;
      }
      nums(i, 4);
      op(vertical ? kVhcurveto : kHvcurveto);
      vertical = !vertical;
      i += 4;
    }
    break;
  }
  default:
    break;
  }
  openPath |= i > 0;
}

// A flex is written as two ordinary curves, so its depth setting is lost. With too few operands
// the function returns without drawing or marking the path open.
void CharstringTranslator::flexes(int code) {
  draws();
  Num a[12];
  for (int i = 0; i < nOps && i < 12; ++i) {
    a[i] = arg(i);
  }
  switch (code) {
  case kHflex:
    if (nOps < 7) {
      return;
    }
    // Both curves meet at a horizontal tangent. The second takes back the first one's dy with
    // -a[2], so the flex ends at its starting height.
    for (const Num &n : {a[0], kZero, a[1], a[2], a[3], kZero}) {
      num(n);
    }
    op(kRrcurveto);
    for (const Num &n : {a[4], kZero, a[5], -a[2], a[6], kZero}) {
      num(n);
    }
    op(kRrcurveto);
    break;
  case kFlex:
    // The operator has a thirteenth operand, the flex depth. It is not written, so twelve are
    // enough.
    if (nOps < 12) {
      return;
    }
    nums(0, 6);
    op(kRrcurveto);
    nums(6, 6);
    op(kRrcurveto);
    break;
  case kHflex1:
    if (nOps < 9) {
      return;
    }
    for (const Num &n : {a[0], a[1], a[2], a[3], a[4], kZero}) {
      num(n);
    }
    op(kRrcurveto);
    // The last dy undoes the three given ones, which brings the end back to the starting height.
    for (const Num &n : {a[5], kZero, a[6], a[7], a[8], -(a[1] + a[3] + a[7])}) {
      num(n);
    }
    op(kRrcurveto);
    break;
  case kFlex1: {
    if (nOps < 11) {
      return;
    }
    nums(0, 6);
    op(kRrcurveto);
    nums(6, 4);
    const Num dx = a[0] + a[2] + a[4] + a[6] + a[8];
    const Num dy = a[1] + a[3] + a[5] + a[7] + a[9];
    const Num last = arg(10);
    // The last operand runs along the direction in which the first five points moved further, and
    // the other coordinate returns to its start. With sums dx 100 and dy 10 and a last operand of
    // 20, the end point is 20 -10.
    if (std::fabs(dx.v) > std::fabs(dy.v)) {
      num(last);
      num(-dy);
    } else {
      num(-dx);
      num(last);
    }
    op(kRrcurveto);
    break;
  }
  default:
    return;
  }
  // Reached only after both curves were written.
  openPath = true;
}

// Text of the font written into the eexec part or in the clear.
void privateEntries(PsText &t, const CffPrivateDict &d) {
  const struct {
    const char *key;
    const int *values;
    int count;
  } blues[] = {{"/BlueValues [", d.blueValues, d.blueValuesCount},
               {"/OtherBlues [", d.otherBlues, d.otherBluesCount},
               {"/FamilyBlues [", d.familyBlues, d.familyBluesCount},
               {"/FamilyOtherBlues [", d.familyOtherBlues, d.familyOtherBluesCount}};
  for (const auto &b : blues) {
    // An array without values is left out of the dictionary altogether.
    if (b.count != 0) {
      t.put(b.key);
      for (int i = 0; i < b.count; ++i) {
        t.put(i ? " " : "").putInt(b.values[i]);
      }
      t.put("] def\n");
    }
  }
  // Values equal to the Type 1 default are left out. Exact comparison works because CffPrivateDict
  // starts with the same literals, which must be kept in step with these.
  if (d.blueScale != 0.039625) {
    t.put("/BlueScale ").putReal(d.blueScale).put(" def\n");
  }
  if (d.blueShift != 7) {
    t.put("/BlueShift ").putInt(d.blueShift).put(" def\n");
  }
  if (d.blueFuzz != 1) {
    t.put("/BlueFuzz ").putInt(d.blueFuzz).put(" def\n");
  }
  if (d.hasStdHW) {
    // Type 1 wants the standard stem width as an array of one element.
    t.put("/StdHW [").putReal(d.stdHW).put("] def\n");
  }
  if (d.hasStdVW) {
    t.put("/StdVW [").putReal(d.stdVW).put("] def\n");
  }
  const struct {
    const char *key;
    const double *values;
    int count;
  } snaps[] = {{"/StemSnapH [", d.stemSnapH, d.stemSnapHCount},
               {"/StemSnapV [", d.stemSnapV, d.stemSnapVCount}};
  for (const auto &s : snaps) {
    if (s.count != 0) {
      t.put(s.key);
      for (int i = 0; i < s.count; ++i) {
        t.put(i ? " " : "").putReal(s.values[i]);
      }
      t.put("] def\n");
    }
  }
  // Written whenever the font states it, even as false.
  if (d.hasForceBold) {
    t.put("/ForceBold ").put(d.forceBold ? "true" : "false").put(" def\n");
  }
  if (d.forceBoldThreshold != 0) {
    t.put("/ForceBoldThreshold ").putReal(d.forceBoldThreshold).put(" def\n");
  }
  if (d.languageGroup != 0) {
    t.put("/LanguageGroup ").putInt(d.languageGroup).put(" def\n");
  }
  if (d.expansionFactor != 0.06) {
    t.put("/ExpansionFactor ").putReal(d.expansionFactor).put(" def\n");
  }
}

// The closing def is left to the caller, because some places write "readonly def" and others
// "def".
void matrix(PsText &t, const double *m) {
  t.put("/FontMatrix [");
  for (int i = 0; i < 6; ++i) {
    t.put(i ? " " : "").putReal(m[i]);
  }
  t.putChar(']');
}

void fontBBox(PsText &t, const double *b) {
  t.put("/FontBBox [");
  for (int i = 0; i < 4; ++i) {
    t.put(i ? " " : "").putReal(b[i]);
  }
  t.putChar(']');
}

void encodingArray(PsText &t, const char *const *names) {
  t.put("256 array\n");
  // The loop gives all 256 codes .notdef, so only named codes need a line of their own. With null
  // names the array stays that way.
  t.put("0 1 255 {1 index exch /.notdef put} for\n");
  for (int i = 0; names && i < 256; ++i) {
    if (names[i]) {
      t.put("dup ").putInt(i).put(" /").putName(names[i]).put(" put\n");
    }
  }
  t.put("readonly def\n");
}

// Leaves the font and the open Private dictionary on the PostScript stacks. The "2 index" before
// /CharStrings and the puts in privateClosing rely on that order, so the three must change
// together.
void privateOpening(PsText &t) {
  t.put("dup /Private 32 dict dup begin\n");
  t.put("/RD {string currentfile exch readstring pop} executeonly def\n");
  t.put("/ND {noaccess def} executeonly def\n");
  t.put("/NP {noaccess put} executeonly def\n");
  t.put("/MinFeature {16 16} def\n");
  t.put("/password 5839 def\n");
}

// The two ends close CharStrings and Private, and the two puts store them in the font in that
// order. The mark pushed last is what cleartomark in the trailer clears back to.
void privateClosing(EexecWriter &ee) {
  ee.write("end\n"
           "end\n"
           "readonly put\n"
           "noaccess put\n"
           "dup /FontName get exch definefont pop\n"
           "mark currentfile closefile\n");
}

void eexecTrailer(PsText &out, const EexecWriter &ee) {
  // Ends an unfinished line of encrypted data so that the zeros start on their own.
  if (ee.lineOpen()) {
    out.putChar('\n');
  }
  // Type 1 programs close with 512 zeros after the encrypted part, here as eight lines.
  for (int i = 0; i < 8; ++i) {
    out.put("0000000000000000000000000000000000000000000000000000000000000000\n");
  }
  out.put("cleartomark\n");
}

// RD reads exactly the stated number of bytes after one space, so the length must be that of the
// encrypted charstring and nothing may be put between. Sizes are passed along because the bytes
// may include zeros.
void glyphEexec(EexecWriter &ee, const char *name, const std::string &charstring) {
  PsText t;
  t.putChar('/').putName(name).putChar(' ').putInt(static_cast<int64_t>(charstring.size()));
  t.put(" RD ").put(charstring).put(" ND\n");
  ee.writeBytes(t.str().data(), t.str().size());
}

// Needs four bytes: code 0x41 gives c41. The names must match those that writeType0Font puts in
// /Encoding, or the codes would find no glyph.
void codeName(char *buf, int code) {
  static const char digits[] = "0123456789abcdef";
  buf[0] = 'c';
  buf[1] = digits[(code >> 4) & 0x0f];
  buf[2] = digits[code & 0x0f];
  buf[3] = '\0';
}

// Text for a comment line: control bytes would end it and let the rest run as code.
std::string commentText(const char *text) {
  std::string s(text);
  for (char &c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      c = ' ';
    }
  }
  return s;
}

} // namespace

void FoFiType1C::encodeType1Number(double value, bool isReal, std::string *out) {
  // Infinity and NaN have no charstring form and are written as integer 0.
  if (!std::isfinite(value)) {
    value = 0;
    isReal = false;
  }
  auto put32 = [out](int32_t x) {
    const uint32_t u = static_cast<uint32_t>(x);
    out->push_back(static_cast<char>(255));
    for (int shift = 24; shift >= 0; shift -= 8) {
      out->push_back(static_cast<char>((u >> shift) & 0xff));
    }
  };
  if (isReal) {
    if (value >= -32768 && value < 32768) {
      // Type 1 has no fractions, so 1.5 goes out as 384 256 div. Parts finer than 1/256 are cut
      // off, and the range test above keeps the product inside 32 bits.
      put32(static_cast<int32_t>(value * 256));
      put32(256);
      out->push_back(12); // div
      out->push_back(12);
    }
    return;
  }
  const int v = clampToInt(value);
  if (v >= -107 && v <= 107) {
    out->push_back(static_cast<char>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    // The two-byte forms undo the ones in parseOperand: 1000 - 108 = 892 gives 247 + 3 = 250 and
    // 892 - 768 = 124.
    out->push_back(static_cast<char>(247 + ((v - 108) >> 8)));
    out->push_back(static_cast<char>((v - 108) & 0xff));
  } else if (v >= -1131 && v <= -108) {
    // The same for negative values: -200 gives 200 - 108 = 92, so the bytes are 251 and 92.
    out->push_back(static_cast<char>(251 + ((-v - 108) >> 8)));
    out->push_back(static_cast<char>((-v - 108) & 0xff));
  } else {
    // In Type 1, byte 255 starts a plain 32-bit integer, unlike the 16.16 number it starts in Type
    // 2.
    put32(v);
  }
}

void FoFiType1C::writeType1Font(const char *const *newEncoding, bool hex, FoFiOutputFunc func,
                                void *stream) const {
  PsTextSink out(func, stream);
  const std::string psName = safePsFontName(fontName() ? fontName() : "");
  // Shared by the string lookups below, so each text must be written out before the next call
  // replaces it.
  char buf[256];
  bool ok = true;
  out.put("%!FontType1-1.0: ").put(psName);
  if (topDict.versionSid != 0) {
    out.put(commentText(stringForSid(topDict.versionSid, buf, &ok)));
  }
  out.putChar('\n');

  out.put("12 dict begin\n");
  out.put("/FontInfo 10 dict dup begin\n");
  const struct {
    int sid;
    const char *key;
  } infos[] = {{topDict.versionSid, "/version "},       {topDict.noticeSid, "/Notice "},
               {topDict.copyrightSid, "/Copyright "},   {topDict.fullNameSid, "/FullName "},
               {topDict.familyNameSid, "/FamilyName "}, {topDict.weightSid, "/Weight "}};
  for (const auto &info : infos) {
    // SID 0 is the default for an entry the font does not have.
    if (info.sid != 0) {
      out.put(info.key).putLiteral(stringForSid(info.sid, buf, &ok)).put(" readonly def\n");
    }
  }
  out.put(topDict.isFixedPitch ? "/isFixedPitch true def\n" : "/isFixedPitch false def\n");
  out.put("/ItalicAngle ").putReal(topDict.italicAngle).put(" def\n");
  out.put("/UnderlinePosition ").putReal(topDict.underlinePosition).put(" def\n");
  out.put("/UnderlineThickness ").putReal(topDict.underlineThickness).put(" def\n");
  out.put("end readonly def\n");

  out.put("/FontName /").put(psName).put(" def\n");
  out.put("/PaintType ").putInt(topDict.paintType).put(" def\n");
  out.put("/FontType 1 def\n");
  matrix(out, topDict.fontMatrix);
  out.put(" readonly def\n");
  fontBBox(out, topDict.fontBBox);
  out.put(" readonly def\n");
  out.put("/StrokeWidth ").putReal(topDict.strokeWidth).put(" def\n");
  if (topDict.uniqueId != 0) {
    out.put("/UniqueID ").putInt(topDict.uniqueId).put(" def\n");
  }
  out.put("/Encoding ");
  // Comparing pointers is enough, because loadEncoding stores the shared table itself for a
  // standard encoding.
  if (!newEncoding && encoding == standardEncoding) {
    out.put("StandardEncoding def\n");
  } else {
    // A font without a built-in encoding (a synthetic font) gets an array of no entries.
    encodingArray(out, newEncoding ? newEncoding : encoding);
  }
  out.put("currentdict end\n");
  out.put("currentfile eexec\n");

  // Encrypts what it is given and passes it to out, so the clear text must be complete before the
  // first write.
  EexecWriter ee(PsTextSink::append, &out, hex);
  ee.writeBytes(kEexecLead, sizeof kEexecLead);
  PsText priv;
  privateOpening(priv);
  privateEntries(priv, privateDicts[0]);
  // nGlyphs is an upper limit for the dictionary, as glyphs without a name or translation are left
  // out below.
  priv.put("2 index /CharStrings ").putInt(nGlyphs).put(" dict dup begin\n");
  ee.writeBytes(priv.str().data(), priv.str().size());

  CharstringTranslator translator(*this);
  const LocalSubrs subrs = localSubrsOf(*this, privateDicts[0]);
  std::string charstring;
  for (int glyph = 0; glyph < nGlyphs; ++glyph) {
    int sid;
    bool nameOk = true;
    // The charset value is the only source of a name, and a Type 1 glyph cannot be stored without
    // one.
    if (!charsetEntry(glyph, &sid)) {
      continue;
    }
    const char *glyphName = stringForSid(sid, buf, &nameOk);
    charstring.clear();
    // The name is tested first, so a glyph with an unreadable name uses up nothing of the
    // translation bounds. A failure drops this glyph only.
    if (nameOk && translator.translateGlyph(glyph, privateDicts[0], subrs, &charstring)) {
      glyphEexec(ee, glyphName, charstring);
    }
  }
  privateClosing(ee);
  eexecTrailer(out, ee);
}

namespace {

// CIDs of a compact font (its charset values) and the glyph of each, -1 for none.
std::vector<int> cidGlyphs(const FoFiType1C &font) {
  int count = 0;
  for (int g = 0; g < font.glyphCount(); ++g) {
    int cid;
    if (font.charsetEntry(g, &cid) && cid + 1 > count) {
      count = cid + 1;
    }
  }
  // The -1 keeps an unused CID apart from one that maps to glyph 0, which cidToGlyphMap does not
  // do.
  std::vector<int> map(static_cast<size_t>(count), -1);
  for (int g = 0; g < font.glyphCount(); ++g) {
    int cid;
    if (font.charsetEntry(g, &cid)) {
      map[cid] = g; // a later glyph of the same CID wins
    }
  }
  return map;
}

} // namespace

// All charstrings are translated before anything is written, because the map in front of them
// needs their offsets and the header needs the total size.
void FoFiType1C::writeCidType0Font(const char *psName, FoFiOutputFunc func, void *stream) const {
  std::vector<int> map = cidGlyphs(*this);
  const int count = static_cast<int>(map.size());
  const int fds = static_cast<int>(privateDicts.size());
  std::vector<LocalSubrs> subrs;
  for (const CffPrivateDict &d : privateDicts) {
    // Filled in the order of privateDicts, so one FD index serves both.
    subrs.push_back(localSubrsOf(*this, d));
  }

  CharstringTranslator translator(*this);
  std::string charstrings;
  // One element more than there are CIDs, so that the end of the last charstring is known too.
  std::vector<int64_t> offsets(static_cast<size_t>(count) + 1);
  std::vector<int> fdOf(static_cast<size_t>(count), 0);
  for (int cid = 0; cid < count; ++cid) {
    // Recorded even when nothing is appended. A CID without a glyph then has the same offset as
    // the next one, which makes its charstring empty.
    offsets[cid] = static_cast<int64_t>(charstrings.size());
    if (map[cid] < 0) {
      continue;
    }
    const int fd = fdForGlyph(map[cid]);
    if (translator.translateGlyph(map[cid], privateDicts[fd], subrs[fd], &charstrings)) {
      fdOf[cid] = fd;
    }
  }
  offsets[count] = static_cast<int64_t>(charstrings.size());

  const int64_t mapEntries = static_cast<int64_t>(count) + 1;
  // Counts five bytes per map entry, one for the FD and at most four for the offset, so the chosen
  // size is enough whatever it turns out to be. With 1000 CIDs and 60000 bytes, 1001 * 5 + 60000 =
  // 65005 gives two bytes.
  const int64_t total = mapEntries * 5 + static_cast<int64_t>(charstrings.size());
  const int gdBytes = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;

  PsTextSink out(func, stream);
  char buf[256];
  out.put("/CIDInit /ProcSet findresource begin\n");
  out.put("20 dict begin\n");
  out.put("/CIDFontName /").putName(psName).put(" def\n");
  out.put("/CIDFontType 0 def\n");
  out.put("/CIDSystemInfo 3 dict dup begin\n");
  if (topDict.registrySid > 0 && topDict.orderingSid > 0) {
    bool ok = true;
    const char *registry = stringForSid(topDict.registrySid, buf, &ok);
    if (ok) {
      out.put("  /Registry ").putLiteral(registry).put(" def\n");
    }
    ok = true;
    const char *ordering = stringForSid(topDict.orderingSid, buf, &ok);
    if (ok) {
      out.put("  /Ordering ").putLiteral(ordering).put(" def\n");
    }
  } else {
    // Without both strings the font is given the neutral identity collection.
    out.put("  /Registry (Adobe) def\n");
    out.put("  /Ordering (Identity) def\n");
  }
  out.put("  /Supplement ").putInt(topDict.supplement).put(" def\n");
  out.put("end def\n");

  // Scaling must happen once. A matrix in the top dictionary is used as it is, one in the font
  // dictionaries leaves this level at identity, and with neither the usual 0.001 is applied here.
  if (topDict.hasFontMatrix) {
    matrix(out, topDict.fontMatrix);
    out.put(" def\n");
  } else if (privateDicts[0].hasFontMatrix) {
    out.put("/FontMatrix [1 0 0 1 0 0] def\n");
  } else {
    out.put("/FontMatrix [0.001 0 0 0.001 0 0] def\n");
  }
  fontBBox(out, topDict.fontBBox);
  out.put(" def\n");
  out.put("/FontInfo 1 dict dup begin\n");
  out.put("  /FSType 8 def\n");
  out.put("end def\n");
  out.put("/CIDCount ").putInt(count).put(" def\n");
  // FD select values are single bytes, so one byte per map entry holds them.
  out.put("/FDBytes 1 def\n");
  out.put("/GDBytes ").putInt(gdBytes).put(" def\n");
  out.put("/CIDMapOffset 0 def\n");
  if (topDict.paintType != 0) {
    out.put("/PaintType ").putInt(topDict.paintType).put(" def\n");
    out.put("/StrokeWidth ").putReal(topDict.strokeWidth).put(" def\n");
  }

  out.put("/FDArray ").putInt(fds).put(" array\n");
  for (int fd = 0; fd < fds; ++fd) {
    const CffPrivateDict &d = privateDicts[fd];
    out.put("dup ").putInt(fd).put(" 10 dict begin\n");
    out.put("/FontType 1 def\n");
    if (d.hasFontMatrix) {
      matrix(out, d.fontMatrix);
      out.put(" def\n");
    } else {
      // Identity, because the scaling is then done by the matrix of the whole font.
      out.put("/FontMatrix [1 0 0 1 0 0] def\n");
    }
    out.put("/PaintType ").putInt(topDict.paintType).put(" def\n");
    out.put("/Private 32 dict begin\n");
    privateEntries(out, d);
    out.put("currentdict end def\n");
    out.put("currentdict end put\n");
  }
  out.put("def\n");

  // Offsets count from the start of the binary data, where the map itself lies first, so its size
  // is added to each.
  const int64_t mapBytes = mapEntries * (1 + gdBytes);
  // The number counts the decoded bytes, not the hexadecimal digits.
  out.put("(Hex) ").putInt(mapBytes + static_cast<int64_t>(charstrings.size()));
  out.put(" StartData\n");
  // Runs one past the last CID: the extra entry only marks where the last charstring ends.
  for (int cid = 0; cid <= count; ++cid) {
    out.putHex2(static_cast<unsigned>(cid < count ? fdOf[cid] : 0));
    const int64_t offset = mapBytes + offsets[cid];
    // The high byte goes first: offset 3003 in two bytes is 0b bb.
    for (int b = gdBytes - 1; b >= 0; --b) {
      out.putHex2(static_cast<unsigned>((offset >> (8 * b)) & 0xff));
    }
    if (cid % 6 == 5 || cid == count) {
      out.putChar('\n');
    }
  }
  for (size_t i = 0; i < charstrings.size(); ++i) {
    out.putHex2(static_cast<unsigned char>(charstrings[i]));
    // Only breaks the line after 32 bytes; none is added after the last byte.
    if (i % 32 == 31 && i + 1 < charstrings.size()) {
      out.putChar('\n');
    }
  }
  if (!charstrings.empty()) {
    out.put(">\n");
  }
}

// A code's high byte chooses a descendant font and its low byte a glyph in it: CID 600 is code 88
// in the font that starts at 512.
void FoFiType1C::writeType0Font(const char *psName, FoFiOutputFunc func, void *stream) const {
  const std::vector<int> map = cidGlyphs(*this);
  const int count = static_cast<int>(map.size());
  const std::string name = escapePsName(psName);
  std::vector<LocalSubrs> subrs;
  for (const CffPrivateDict &d : privateDicts) {
    subrs.push_back(localSubrsOf(*this, d));
  }
  // One translator serves all blocks, so the bounds hold for the whole output.
  CharstringTranslator translator(*this);
  PsTextSink out(func, stream);
  std::string charstring;

  for (int b = 0; b < count; b += 256) {
    // A Type 1 font has a single Private dictionary, so the first CID of the block that has a
    // glyph decides it for all 256.
    int fd = 0;
    for (int j = 0; j < 256 && b + j < count; ++j) {
      if (map[b + j] >= 0) {
        fd = fdForGlyph(map[b + j]);
        break;
      }
    }
    const CffPrivateDict &d = privateDicts[fd];
    out.put("16 dict begin\n");
    out.put("/FontName /").putBlockName(name, b).put(" def\n");
    out.put("/FontType 1 def\n");
    // A descendant's matrix is combined with the parent's. It scales by itself only when it has
    // its own matrix or the top dictionary states none; otherwise it is identity and the parent
    // scales.
    if (d.hasFontMatrix) {
      matrix(out, d.fontMatrix);
      out.put(" def\n");
    } else if (topDict.hasFontMatrix) {
      out.put("/FontMatrix [1 0 0 1 0 0] def\n");
    } else {
      out.put("/FontMatrix [0.001 0 0 0.001 0 0] def\n");
    }
    fontBBox(out, topDict.fontBBox);
    out.put(" def\n");
    out.put("/PaintType ").putInt(topDict.paintType).put(" def\n");
    if (topDict.paintType != 0) {
      out.put("/StrokeWidth ").putReal(topDict.strokeWidth).put(" def\n");
    }
    out.put("/Encoding 256 array\n");
    int j = 0;
    for (; j < 256 && b + j < count; ++j) {
      out.put("dup ").putInt(j).put(" /c").putHex2(static_cast<unsigned>(j)).put(" put\n");
    }
    // Only the last block can be short. With 600 CIDs it stops at j = 88, and codes 88 to 255 are
    // set to .notdef.
    if (j < 256) {
      out.putInt(j).put(" 1 255 { 1 index exch /.notdef put } for\n");
    }
    out.put("readonly def\n");
    out.put("currentdict end\n");
    out.put("currentfile eexec\n");

    // A new writer for each block starts the encryption afresh, as each descendant has its own
    // eexec part.
    EexecWriter ee(PsTextSink::append, &out, true);
    ee.writeBytes(kEexecLead, sizeof kEexecLead);
    PsText priv;
    privateOpening(priv);
    privateEntries(priv, d);
    priv.put("2 index /CharStrings 256 dict dup begin\n");
    ee.writeBytes(priv.str().data(), priv.str().size());
    charstring.clear();
    // Glyph 0 is repeated in each descendant, since a Type 1 font must define .notdef.
    if (translator.translateGlyph(0, d, subrs[fd], &charstring)) {
      glyphEexec(ee, ".notdef", charstring);
    }
    for (j = 0; j < 256 && b + j < count; ++j) {
      charstring.clear();
      // A CID without a usable glyph keeps its name in /Encoding but gets no charstring.
      if (map[b + j] >= 0 && translator.translateGlyph(map[b + j], d, subrs[fd], &charstring)) {
        char glyphName[4];
        codeName(glyphName, j);
        glyphEexec(ee, glyphName, charstring);
      }
    }
    privateClosing(ee);
    eexecTrailer(out, ee);
  }

  PsText parentMatrix;
  if (topDict.hasFontMatrix) {
    matrix(parentMatrix, topDict.fontMatrix);
    parentMatrix.put(" def\n");
  } else {
    // The descendants above already scale when the top dictionary has no matrix, so scaling here
    // as well would shrink the text twice.
    parentMatrix.put("/FontMatrix [1 0 0 1 0 0] def\n");
  }
  putType0Parent(out, name, count, parentMatrix.str());
}
