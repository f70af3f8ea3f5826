/*
 * Gathers positioned characters into words and files the words by baseline. A font record copies a
 * font's identity, name and measures; a word borrows that record and keeps a box, a baseline and
 * one more edge than it has characters. The rotation picks the axis the text advances on, so the
 * geometry methods branch on it. endsBefore judges whether a coming character still belongs to the
 * word, appendChar adds one, and absorb joins two words. The pool owns the words inserted into it,
 * in linked lists of nearby baselines, until unlink hands them back.
 */
#include "text/LayoutWord.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "text/LayoutGeometry.h"
#include "text/Type3LetterEm.h"
#include "fonts/GfxFont.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxGraphicsState.h"
#include "fonts/UnicodeOutputMap.h"
#include "pdf/ByteString.h"
#include "fonts/GlobalConfig.h"

//------------------------------------------------------------------------ LayoutFontInfo

LayoutFontInfo::LayoutFontInfo(GfxFont *fontA)
    : font(fontA), name(nullptr), identity{-1, -1}, descriptorFlags(0), italicAngle(0),
      weight(0), spaceWidth(0), spaceStandIn(0), letterEm(0), verticalWriting(false) {
  // Without a font the record keeps its initial values: identity -1, -1, no name and zero
  // measures.
  if (font) {
    identity = font->identity();
    verticalWriting = font->writingMode() == 1;
    letterEm = type3LetterEm(font);
    spaceWidth = font->spaceWidth();
    spaceStandIn = font->spaceStandIn();
    descriptorFlags = font->descriptorFlags();
    italicAngle = font->italicAngle();
    weight = font->fontWeight();
    if (font->declaredName()) {
      // The clone belongs to the record and is freed in its destructor, so the name can still be
      // compared when the font is gone.
      name = font->declaredName()->clone();
    }
  }
}

LayoutFontInfo::LayoutFontInfo(const GfxGraphicsState &state) : LayoutFontInfo(state.font) {}

// The answer is worked out once per code and cached: -1 stands for not yet asked, 0 for no ink, 1
// for ink. The table is filled on the first question, and codes above 255 are refused because it
// has 256 entries.
bool LayoutFontInfo::type3GlyphInked(unsigned int code) {
  if (!font || font->kind() != kFontKindType3 || code > 255) {
    return false;
  }
  if (type3Ink.empty()) {
    type3Ink.assign(256, -1);
  }
  signed char &ink = type3Ink[code];
  if (ink < 0) {
    ink = type3GlyphDeclaresInk(font, code) ? 1 : 0;
  }
  return ink == 1;
}

// A record without a font matches only a null font. Otherwise number, generation and declared name
// must all agree, and two missing names count as agreeing.
bool LayoutFontInfo::isFontOf(const GfxFont *other) const {
  if (!font || !other) {
    return !font && !other;
  }
  // Compared by identity, never by address: a font object freed during the page (the fonts of
  // a form go when the form has run) may leave its address to another font, and one font
  // dictionary loaded twice (by the page and by a form) is still one font.
  const GfxFontRef id = other->identity();
  const ByteString *declared = other->declaredName();
  return id.number == identity.number && id.generation == identity.generation &&
         (declared && name ? *declared == *name : !declared && !name);
}

bool LayoutFontInfo::isFontOf(const GfxGraphicsState &state) const {
  return isFontOf(state.font);
}

LayoutFontInfo::~LayoutFontInfo() {
  delete name;
}

// A fraction of the font size, measured from the baseline. The fallbacks here and in descent are
// the ones the word constructor uses.
double LayoutFontInfo::ascent() const {
  return font ? font->ascent() : 0.95;
}

double LayoutFontInfo::descent() const {
  return font ? font->descent() : -0.35;
}

//------------------------------------------------------------------------ LayoutWord

LayoutWord::LayoutWord(int rotationA, double x, double y, int streamPosA, LayoutFontInfo *fontA,
                       double fontSizeA)
    : xMin(0), xMax(0), yMin(0), yMax(0), base(0), fontBreak(false), rotation(rotationA & 3),
      charCount(0), capacity(0), streamPos(streamPosA), streamBytes(0), font(fontA),
      fontSize(fontSizeA), spaceFollows(false), spaceEnded(false), next(nullptr), red(0), green(0),
      blue(0), invisible(false), slanted(false) {
  // A word without characters already has one edge, so edges[0] can be read before the first
  // appendChar.
  edges.assign(1, 0.0);
  double ascent = (font ? font->ascent() : 0.95) * fontSize;
  double descent = (font ? font->descent() : -0.35) * fontSize;
  double lo, hi;
  // The extent across the baseline; ascent and descent swap sides with the rotation because y
  // grows down the page. With size 10, ascent 0.95, descent -0.35 and y = 100, rotation 0 gives
  // 90.5 to 103.5, and rotation 2 gives 96.5 to 109.5.
  switch (rotation) {
  case 0:
    lo = y - ascent;
    hi = y - descent;
    break;
  case 1:
    lo = x + descent;
    hi = x + ascent;
    break;
  case 2:
    lo = y + descent;
    hi = y + ascent;
    break;
  default:
    lo = x - ascent;
    hi = x - descent;
    break;
  }
  bool vertical = rotation == 0 || rotation == 2; // the extent across lies on y
  double origin = vertical ? y : x;
  if (lo == hi) {
    // No ascent or descent: one point of extent from the baseline.
    lo = origin;
    hi = origin + 1;
  }
  if (vertical) {
    yMin = lo;
    yMax = hi;
  } else {
    xMin = lo;
    xMax = hi;
  }
  // The extent along the text stays 0 to 0 until appendChar sets it from the first character.
  base = origin;
}

namespace {

double deviceX(const GfxGraphicsState &state, double x, double y) {
  double tx, ty;
  state.transform(x, y, &tx, &ty);
  return tx;
}

double deviceY(const GfxGraphicsState &state, double x, double y) {
  double tx, ty;
  state.transform(x, y, &tx, &ty);
  return ty;
}

} // namespace

LayoutWord::LayoutWord(const GfxGraphicsState &state, int rotationA, double x, double y,
                       int streamPosA, LayoutFontInfo *fontA, double fontSizeA)
    : LayoutWord(rotationA, deviceX(state, x, y), deviceY(state, x, y), streamPosA, fontA,
                 fontSizeA) {
  takeStateColour(state);
}

void LayoutWord::takeStateColour(const GfxGraphicsState &state) {
  // The low two bits of the render mode decide: 1 strokes only, 3 paints nothing. Modes 4 to 7 add
  // clipping to the same four ways of painting, so the mask treats them alike. Invisible text
  // takes the fill colour.
  const bool strokeOnly = (state.renderMode & 3) == 1;
  invisible = (state.renderMode & 3) == 3;
  const GfxColorSpace *space = strokeOnly ? state.strokeSpace : state.fillSpace;
  // Without a colour space the word keeps the colour it had, black for a new word.
  if (space) {
    setColour(space->toRgb(strokeOnly ? state.strokeColor : state.fillColor));
  }
}

void LayoutWord::setColour(const GfxRgbValue &rgb) {
  // Components are scaled so that 65536 is full intensity: 32768 becomes 0.5.
  red = rgb.red / 65536.0;
  green = rgb.green / 65536.0;
  blue = rgb.blue / 65536.0;
}

// Edges need one place more than characters, for the far side of the last one. The new capacity
// must not be below charCount, or resize would cut off stored characters.
void LayoutWord::reserve(int newCapacity) {
  capacity = newCapacity;
  chars.resize(capacity);
  edges.resize(capacity + 1);
}

// The advance is signed: in rotations 2 and 3 the text runs toward smaller coordinates, so its end
// goes to the lower side of the box. Neighbours share an edge, and the later start wins: a
// character at 10 with advance 6, then one at 17 with advance 5, leave edges 10, 17, 22. The
// coordinate across the text is not used, so the baseline stays that of the first position.
void LayoutWord::appendChar(double x, double y, double dx, double dy, Unicode u) {
  if (charCount == capacity) {
    reserve(capacity + 16);
  }
  chars[charCount] = u;
  switch (rotation) {
  case 0:
    if (charCount == 0) {
      xMin = x;
    }
    edges[charCount] = x;
    xMax = edges[charCount + 1] = x + dx;
    break;
  case 1:
    if (charCount == 0) {
      yMin = y;
    }
    edges[charCount] = y;
    yMax = edges[charCount + 1] = y + dy;
    break;
  case 2:
    if (charCount == 0) {
      xMax = x;
    }
    edges[charCount] = x;
    xMin = edges[charCount + 1] = x + dx;
    break;
  default:
    if (charCount == 0) {
      yMax = y;
    }
    edges[charCount] = y;
    yMin = edges[charCount + 1] = y + dy;
    break;
  }
  ++charCount;
}

// Joins a word that follows this one along the text. `other` is only read and stays with the
// caller; font, size, colour and baseline remain those of this word.
void LayoutWord::absorb(const LayoutWord *other) {
  uniteBox(this, *other);
  // A word with visible characters is shown whole.
  invisible = invisible && other->invisible;
  type3 = type3 && other->type3;
  slanted = slanted || other->slanted;
  verticalWriting = verticalWriting || other->verticalWriting;
  if (other->charCount > 0) {
    if (charCount + other->charCount > capacity) {
      reserve(charCount + other->charCount);
    }
    for (int i = 0; i < other->charCount; ++i) {
      chars[charCount + i] = other->chars[i];
      // The first edge copied replaces this word's closing edge, so any gap between the two words
      // goes into the width of the last character here.
      edges[charCount + i] = other->edges[i];
    }
    charCount += other->charCount;
    edges[charCount] = other->edges[other->charCount];
  }
  streamBytes += other->streamBytes;
  spaceEnded = other->spaceEnded; // the word now ends where `other` did
  spacesAfter = other->spacesAfter;
  spaceRunEnd = other->spaceRunEnd;
  spaceRunStreamEnd = other->spaceRunStreamEnd;
  // The joined ink range covers both words, but once ink is missing in either part it stays
  // missing for the whole.
  inkLo = std::min(inkLo, other->inkLo);
  inkHi = std::max(inkHi, other->inkHi);
  inkMissing = inkMissing || other->inkMissing;
}

// Moves the word by distances relative to its own direction, which become x and y by rotation.
// Box, baseline, edges, space run and ink range must move together, as later gap tests compare
// them with one another.
void LayoutWord::translate(double along, double across) {
  const bool onX = rotation == 0 || rotation == 2;
  const double dx = onX ? along : across;
  const double dy = onX ? across : along;
  xMin += dx;
  xMax += dx;
  yMin += dy;
  yMax += dy;
  base += across;
  for (int i = 0; i <= charCount; ++i) {
    edges[static_cast<size_t>(i)] += along;
  }
  spaceRunEnd += along;
  spaceRunStart += along;
  inkLo += along;
  inkHi += along;
}

// Widens the box to reach `along`, and never shrinks it: a position already inside changes
// nothing.
void LayoutWord::stretchTo(double along) {
  if (charCount <= 0 || !std::isfinite(along)) {
    return;
  }
  const bool onX = rotation == 0 || rotation == 2;
  double &lo = onX ? xMin : yMin;
  double &hi = onX ? xMax : yMax;
  // Rotations 0 and 1 advance toward larger coordinates: their far edge is the upper one.
  const bool ascending = rotation == 0 || rotation == 1;
  if (along > hi) {
    hi = along;
    // The outer character edge follows the box. For a box from 10 to 40 stretched to 45, rotation
    // 0 moves the last edge, while rotation 2 starts at its upper side and moves edges[0].
    edges[ascending ? charCount : 0] = along;
  } else if (along < lo) {
    lo = along;
    edges[ascending ? 0 : charCount] = along;
  }
}

double LayoutWord::gapTo(const LayoutWord *other) const {
  return gapAlong(*this, *other, rotation);
}

double LayoutWord::inkGapTo(const LayoutWord *other) const {
  // The negated comparisons also catch NaN and a range that is still empty (lo above hi). The NAN
  // result makes a caller's ordered comparison false, so a caller has to test for it.
  if (inkMissing || other->inkMissing || !(inkLo <= inkHi) || !(other->inkLo <= other->inkHi)) {
    return NAN;
  }
  // Rotations 0 and 1 advance toward larger coordinates.
  return rotation == 0 || rotation == 1 ? other->inkLo - inkHi : inkLo - other->inkHi;
}

int LayoutWord::orderAlong(const LayoutWord *other) const {
  // The leading :: reaches the free function; the member of the same name would hide it.
  return ::orderAlong(*this, *other, rotation);
}

// The characters go out in stored order without embedding marks. The caller owns the result, which
// is empty when there is no configuration or no output map.
ByteString *LayoutWord::encodedText() const {
  std::unique_ptr<ByteString> s(new ByteString());
  const UnicodeOutputMapHold map(globalConfig ? globalConfig->textEncodingMap() : nullptr);
  if (map) {
    char buf[8];
    for (int i = 0; i < charCount; ++i) {
      int n = map->encode(chars[i], buf, sizeof(buf));
      s->appendBytes(buf, n);
    }
  }
  return s.release();
}

bool LayoutWord::endsBefore(double x, double y, bool lastCharOverlapped, bool *overlap,
                            bool drawsNothing) const {
  // The start of the last character, not its end: a new character drawn at that spot overprints
  // it.
  double lastEdge = charCount > 0 ? edges[charCount - 1] : edges[0];
  double charBase, gap, delta;
  switch (rotation) {
  case 0:
    charBase = y;
    gap = x - xMax;
    delta = x - lastEdge;
    break;
  case 1:
    charBase = x;
    gap = y - yMax;
    delta = y - lastEdge;
    break;
  case 2:
    charBase = y;
    gap = xMin - x;
    delta = lastEdge - x;
    break;
  default:
    charBase = x;
    gap = yMin - y;
    delta = lastEdge - y;
    break;
  }
  double baseShift = std::fabs(charBase - base);
  // Overprinting means a start within a tenth of the font size of the last one, on nearly the same
  // baseline. At size 10 that is less than 1 along and less than 2 across. A character that draws
  // nothing cannot overprint.
  bool over = !drawsNothing && std::fabs(delta) < 0.1 * fontSize && baseShift < 0.2 * fontSize;
  if (overlap) {
    *overlap = over;
  }
  // At size 10 a gap from -2 to 1 continues the word. The baseline limit of 0.5 is absolute and
  // does not grow with the font size.
  return over || lastCharOverlapped || gap < -0.2 * fontSize || gap > 0.1 * fontSize ||
         baseShift > 0.5;
}

bool LayoutWord::fontChangesTo(const LayoutFontInfo *record) const {
  const ByteString *mine = font ? font->name : nullptr;
  const ByteString *theirs = record ? record->name : nullptr;
  // Addresses are compared, not spelling. Records clone their names, so one record agrees with
  // itself, and a nameless record agrees with no record at all.
  return mine != theirs;
}

// insert relies on this check, since a NaN coordinate would compare false with everything and
// spoil the order of a list.
bool LayoutWord::isFinite() const {
  if (!std::isfinite(xMin) || !std::isfinite(xMax) || !std::isfinite(yMin) ||
      !std::isfinite(yMax) || !std::isfinite(base) || !std::isfinite(fontSize)) {
    return false;
  }
  for (int i = 0; i <= charCount; ++i) {
    if (!std::isfinite(edges[i])) {
      return false;
    }
  }
  return true;
}

int compareWordsTopLeft(const LayoutWord *a, const LayoutWord *b) {
  // Exact comparison, with no tolerance: the slightest difference in yMin decides before xMin is
  // looked at.
  if (a->yMin != b->yMin) {
    return layoutSign(a->yMin - b->yMin);
  }
  return layoutSign(a->xMin - b->xMin);
}

//------------------------------------------------------------------------ LayoutWordPool

LayoutWordPool::LayoutWordPool() : minBucket(0), maxBucket(-1), cursor(nullptr), cursorBucket(-1) {}

// Frees the words still listed; those taken out by unlink are no longer reached from here.
LayoutWordPool::~LayoutWordPool() {
  for (LayoutWord *w : buckets) {
    while (w) {
      LayoutWord *next = w->next;
      delete w;
      w = next;
    }
  }
}

int LayoutWordPool::bucketOf(double baseline) const {
  // Four units of baseline share a bucket: 103 gives 25. Truncation goes toward zero, so bucket 0
  // takes everything between -4 and 4. Results outside the table are clamped to its ends.
  double b = std::trunc(baseline * 0.25);
  // Compared as doubles: no conversion of a value outside the int range (or NaN) to int.
  if (!(b >= minBucket)) {
    return minBucket;
  }
  if (b > maxBucket) {
    return maxBucket;
  }
  return static_cast<int>(b);
}

// On true the pool owns the word; on false nothing was linked and the word is still the caller's.
bool LayoutWordPool::insert(LayoutWord *word) {
  if (!word->isFinite()) {
    return false;
  }
  double t = std::trunc(word->base * 0.25);
  // Checked before the cast, so the value fits an int and one far-off baseline cannot make the
  // table huge.
  if (t < -kMaxBucket || t > kMaxBucket) {
    return false;
  }
  int b = static_cast<int>(t);
  // The range starts as 0 to -1, which marks a pool without a table. The first word gets 128 spare
  // buckets on either side.
  if (maxBucket < minBucket) {
    minBucket = b - 128;
    maxBucket = b + 128;
    buckets.assign(257, nullptr);
  } else if (b < minBucket) {
    // Growth leaves 128 spare buckets below the new one: with minBucket 100 and b = 90, newMin is
    // -38 and 138 empty lists go in front. The old lists shift by as much, so minBucket has to
    // change before a bucket is indexed again.
    int newMin = b - 128;
    buckets.insert(buckets.begin(), static_cast<size_t>(minBucket - newMin), nullptr);
    minBucket = newMin;
  } else if (b > maxBucket) {
    int newMax = b + 128;
    buckets.resize(static_cast<size_t>(newMax - minBucket + 1), nullptr);
    maxBucket = newMax;
  }

  LayoutWord *prev = nullptr;
  LayoutWord *cur = buckets[b - minBucket];
  // Text mostly arrives in order, so the search resumes at the last inserted word when the new one
  // lies beyond it in the same bucket. Otherwise it starts at the head of the list.
  if (cursor && cursorBucket == b && word->orderAlong(cursor) > 0) {
    prev = cursor;
    cur = cursor->next;
  }
  // The walk stops at the first word the new one does not follow, so on a tie the new word goes
  // ahead.
  while (cur && word->orderAlong(cur) > 0) {
    prev = cur;
    cur = cur->next;
  }
  word->next = cur;
  if (prev) {
    prev->next = word;
  } else {
    buckets[b - minBucket] = word;
  }
  cursor = word;
  cursorBucket = b;
  return true;
}

LayoutWord *LayoutWordPool::first(int b) const {
  if (b < minBucket || b > maxBucket) {
    return nullptr;
  }
  return buckets[b - minBucket];
}

// `prev` must be the word directly before `word` in bucket b, or null for the head; neither is
// checked. The word is not deleted and passes to the caller.
void LayoutWordPool::unlink(int b, LayoutWord *prev, LayoutWord *word) {
  if (prev) {
    prev->next = word->next;
  } else {
    buckets[b - minBucket] = word->next;
  }
  word->next = nullptr;
  // A cursor left on the removed word would make the next insert link into a word outside the
  // pool.
  if (cursor == word) {
    cursor = nullptr;
    cursorBucket = -1;
  }
}

// The lists have to be scanned because the table keeps its size after the last word is unlinked.
bool LayoutWordPool::isEmpty() const {
  for (const LayoutWord *w : buckets) {
    if (w) {
      return false;
    }
  }
  return true;
}
