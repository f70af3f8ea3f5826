#include "text/ReadingOrder.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include "fonts/CharProperties.h"
#include "text/CombiningMarks.h"

namespace {

struct BidiCloser {
  void operator()(UBiDi *bidi) const { ubidi_close(bidi); }
};
using BidiPtr = std::unique_ptr<UBiDi, BidiCloser>;

// ICU reports a failed allocation as a status: it fails the file as any other allocation does.
void throwIfIcuOutOfMemory(UErrorCode status) {
  if (status == U_MEMORY_ALLOCATION_ERROR) {
    throw std::bad_alloc();
  }
}

// UTF-16 of a character array, with the character index of every code unit. A value that is
// not a scalar value stands for U+FFFD, which has the same neutral direction as no character.
void toUtf16(const Unicode *chars, int length, std::vector<UChar> *units,
             std::vector<int> *owner) {
  units->clear();
  owner->clear();
  for (int i = 0; i < length; ++i) {
    Unicode u = chars[i];
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
      u = 0xFFFD;
    }
    if (u > 0xFFFF) {
      units->push_back(static_cast<UChar>(0xD7C0 + (u >> 10)));
      units->push_back(static_cast<UChar>(0xDC00 | (u & 0x3FF)));
      owner->push_back(i);
      owner->push_back(i);
    } else {
      units->push_back(static_cast<UChar>(u));
      owner->push_back(i);
    }
  }
}

// Reversed stretches (page positions falling by one) hold a base after its marks; put each
// base back in front of the marks stored after it. Marks stored after a space, before the
// letter they are drawn on, already follow that letter once reversed and stay.
void keepMarksAfterBases(const Unicode *chars, std::vector<int> &source) {
  const size_t n = source.size();
  size_t i = 0;
  while (i < n) {
    size_t end = i + 1;
    while (end < n && source[end] == source[end - 1] - 1) {
      ++end;
    }
    size_t groupStart = i;
    for (size_t k = i; k < end; ++k) {
      const Unicode c = chars[source[k]];
      if (!isCombiningMark(c)) {
        // source[groupStart..k) are this base's marks, highest page position first.
        const int base = source[k];
        if (c > 0x10FFFF || !u_isUWhiteSpace(static_cast<UChar32>(c))) {
          for (size_t m = groupStart; m <= k; ++m) {
            source[m] = base + static_cast<int>(m - groupStart);
          }
        }
        groupStart = k + 1;
      }
    }
    i = end;
  }
}

// Closing brackets without their opening one before them, and opening ones left open.
int unpairedBrackets(const std::vector<Unicode> &chars) {
  std::vector<UChar32> open;
  int unpaired = 0;
  for (Unicode u : chars) {
    if (u > 0x10FFFF) {
      continue;
    }
    const UChar32 c = static_cast<UChar32>(u);
    const int32_t type = u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
    if (type == U_BPT_OPEN) {
      open.push_back(u_getBidiPairedBracket(c));
    } else if (type == U_BPT_CLOSE) {
      if (!open.empty() && open.back() == c) {
        open.pop_back();
      } else {
        ++unpaired;
      }
    }
  }
  return unpaired + static_cast<int>(open.size());
}

// The direction table covers the basic plane; ICU gives the planes above it.
bool isRightToLeft(Unicode u) {
  if (u <= 0xFFFF || u > 0x10FFFF) {
    return isRightToLeftChar(u);
  }
  const UCharDirection d = u_charDirection(static_cast<UChar32>(u));
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

bool isLeftToRight(Unicode u) {
  if (u <= 0xFFFF || u > 0x10FFFF) {
    return isLeftToRightChar(u);
  }
  return u_charDirection(static_cast<UChar32>(u)) == U_LEFT_TO_RIGHT;
}

// The embedding level a reader gives each character of the logical text; false when the
// bidirectional algorithm fails on it.
bool readerLevels(const std::vector<Unicode> &logical, UBiDiLevel paragraphLevel,
                  std::vector<unsigned char> *levels) {
  std::vector<UChar> units;
  std::vector<int> owner;
  toUtf16(logical.data(), static_cast<int>(logical.size()), &units, &owner);
  BidiPtr forward(ubidi_open());
  if (!forward) {
    throw std::bad_alloc();
  }
  UErrorCode status = U_ZERO_ERROR;
  ubidi_setPara(forward.get(), units.data(), static_cast<int32_t>(units.size()), paragraphLevel,
                nullptr, &status);
  const UBiDiLevel *unitLevels = ubidi_getLevels(forward.get(), &status);
  throwIfIcuOutOfMemory(status);
  if (U_FAILURE(status) || !unitLevels) {
    return false;
  }
  levels->assign(logical.size(), paragraphLevel);
  for (size_t u = 0; u < units.size(); ++u) {
    (*levels)[static_cast<size_t>(owner[u])] = unitLevels[u];
  }
  return true;
}

bool isDigit(Unicode u) {
  return u <= 0x10FFFF && u_charType(static_cast<UChar32>(u)) == U_DECIMAL_DIGIT_NUMBER;
}

// A digit or a letter: what a sign or percent sign touching it joins to a number.
bool isDigitOrLetter(Unicode u) {
  return u <= 0x10FFFF && (isDigit(u) || u_hasBinaryProperty(static_cast<UChar32>(u),
                                                               UCHAR_ALPHABETIC));
}

// Separators of groups and decimals, inside a number only.
bool isNumberSeparator(Unicode u) { return u == ',' || u == '.' || u == 0x66B || u == 0x66C; }

// Plus, hyphen-minus and minus.
bool isLeadingSign(Unicode u) { return u == '+' || u == '-' || u == 0x2212; }

// Percent, per mille and per ten thousand signs, the Arabic ones and the small and full-width
// percent signs.
bool isTrailingSign(Unicode u) {
  return u == '%' || u == 0x66A || u == 0x609 || u == 0x60A || u == 0x2030 || u == 0x2031 ||
         u == 0xFE6A || u == 0xFF05;
}

// A number's sign reads before its digits and its percent sign after them, whichever side the
// producer drew them on: one that a right-to-left run around the number turned to the other end
// (a right-to-left level below the digits') moves to its own end, unless a number or word goes
// on past it ("10%-20%", "6-צפון"). Reorders `source` and returns true when one moved.
bool placeSignsOfNumbers(const std::vector<Unicode> &logical,
                         const std::vector<unsigned char> &levels, std::vector<int> *source) {
  const size_t n = logical.size();
  const std::vector<int> stored = *source;
  bool moved = false;
  size_t i = 0;
  while (i < n) {
    if (!isDigit(logical[i])) {
      ++i;
      continue;
    }
    // The digits with the separators between them, and the signs on either side.
    const size_t first = i;
    while (i < n && (isDigit(logical[i]) || (isNumberSeparator(logical[i]) && i + 1 < n &&
                                             isDigit(logical[i + 1])))) {
      ++i;
    }
    const size_t last = i;
    size_t before = first;
    while (before > 0 &&
           (isLeadingSign(logical[before - 1]) || isTrailingSign(logical[before - 1]))) {
      --before;
    }
    size_t after = last;
    while (after < n && (isLeadingSign(logical[after]) || isTrailingSign(logical[after]))) {
      ++after;
    }
    i = after;
    const unsigned char digitLevel = levels[first];
    auto turned = [&](size_t k) { return (levels[k] & 1) != 0 && levels[k] < digitLevel; };
    auto any = [&](size_t from, size_t to, bool (*kind)(Unicode)) {
      return std::any_of(logical.begin() + static_cast<std::ptrdiff_t>(from),
                         logical.begin() + static_cast<std::ptrdiff_t>(to), kind);
    };
    const bool percentMayMove = (before == 0 || !isDigitOrLetter(logical[before - 1])) &&
                                !any(last, after, isTrailingSign);
    const bool signMayMove = (after == n || !isDigitOrLetter(logical[after])) &&
                             !any(before, first, isLeadingSign);
    // New order: what stays before, the signs brought back, the digits, the percent signs
    // brought back, what stays after.
    std::vector<size_t> lead, back, trail;
    for (size_t k = before; k < first; ++k) {
      (percentMayMove && isTrailingSign(logical[k]) && turned(k) ? back : lead).push_back(k);
    }
    for (size_t k = last; k < after; ++k) {
      (signMayMove && isLeadingSign(logical[k]) && turned(k) ? lead : trail).push_back(k);
    }
    if (back.empty() && lead.size() == first - before) {
      continue;
    }
    std::vector<size_t> order = lead;
    for (size_t k = first; k < last; ++k) {
      order.push_back(k);
    }
    order.insert(order.end(), back.begin(), back.end());
    order.insert(order.end(), trail.begin(), trail.end());
    for (size_t k = 0; k < order.size(); ++k) {
      (*source)[before + k] = stored[order[k]];
    }
    moved = true;
  }
  return moved;
}

// The line read with the paragraph direction given; false when the bidirectional algorithm
// fails on it.
bool readInDirection(const Unicode *chars, int length, bool rightToLeft, ReadingOrder *order) {
  const UBiDiLevel paragraphLevel = rightToLeft ? 1 : 0;

  std::vector<UChar> units;
  std::vector<int> owner;
  toUtf16(chars, length, &units, &owner);
  const int32_t unitCount = static_cast<int32_t>(units.size());

  // Page order to logical order.
  BidiPtr inverse(ubidi_open());
  if (!inverse) {
    throw std::bad_alloc(); // ICU could not allocate the object
  }
  UErrorCode status = U_ZERO_ERROR;
  ubidi_setReorderingMode(inverse.get(), UBIDI_REORDER_INVERSE_LIKE_DIRECT);
  ubidi_setPara(inverse.get(), units.data(), unitCount, paragraphLevel, nullptr, &status);
  std::vector<int32_t> map(units.size());
  ubidi_getVisualMap(inverse.get(), map.data(), &status);
  throwIfIcuOutOfMemory(status);
  if (U_FAILURE(status)) {
    return false;
  }
  std::vector<int> source;
  source.reserve(static_cast<size_t>(length));
  for (int32_t unit : map) {
    if (unit < 0 || unit >= unitCount) {
      continue;
    }
    const int c = owner[static_cast<size_t>(unit)];
    // The two units of a pair give one character, in whichever order they come.
    if (source.empty() || source.back() != c) {
      source.push_back(c);
    }
  }
  if (source.size() != static_cast<size_t>(length)) {
    return false;
  }
  keepMarksAfterBases(chars, source);

  // The levels a reader gives the logical text tell the runs and the mirrored brackets.
  std::vector<Unicode> logical(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    logical[i] = chars[source[i]];
  }
  std::vector<unsigned char> levels;
  if (!readerLevels(logical, paragraphLevel, &levels)) {
    return false;
  }
  if (placeSignsOfNumbers(logical, levels, &source)) {
    for (size_t i = 0; i < source.size(); ++i) {
      logical[i] = chars[source[i]];
    }
    if (!readerLevels(logical, paragraphLevel, &levels)) {
      return false;
    }
  }
  // A right-to-left run shows its brackets turned round. Producers give such a glyph either
  // the value of its shape or that of the bracket it stands for; the reading that pairs the
  // line's brackets better tells which, the shape (turned back here) when both pair as well.
  std::vector<Unicode> mirrored = logical;
  for (size_t i = 0; i < mirrored.size(); ++i) {
    if ((levels[i] & 1) != 0 && mirrored[i] <= 0x10FFFF) {
      mirrored[i] = static_cast<Unicode>(u_charMirror(static_cast<UChar32>(mirrored[i])));
    }
  }
  std::vector<Unicode> &reading =
      unpairedBrackets(mirrored) <= unpairedBrackets(logical) ? mirrored : logical;
  order->rightToLeft = rightToLeft;
  order->levels = std::move(levels);
  order->chars = std::move(reading);
  order->source = std::move(source);
  return true;
}

// The reading opens with a sentence's closing punctuation (a full stop, a comma, a colon...):
// the producer set the line in the other direction, its end standing where this one starts.
bool opensWithClosingPunctuation(const ReadingOrder &order) {
  for (Unicode u : order.chars) {
    if (u > 0x10FFFF) {
      return false;
    }
    const UChar32 c = static_cast<UChar32>(u);
    if (!u_isUWhiteSpace(c)) {
      return u_hasBinaryProperty(c, UCHAR_TERMINAL_PUNCTUATION);
    }
  }
  return false;
}

} // namespace

bool findReadingOrder(const Unicode *chars, int length, bool pageLeftToRight,
                      ReadingOrder *order) {
  int rightToLeftCount = 0;
  for (int i = 0; i < length; ++i) {
    rightToLeftCount += isRightToLeft(chars[i]) ? 1 : 0;
  }
  if (rightToLeftCount == 0 && pageLeftToRight) {
    return false;
  }
  int leftToRightCount = 0;
  for (int i = 0; i < length; ++i) {
    leftToRightCount += isLeftToRight(chars[i]) ? 1 : 0;
  }
  if (rightToLeftCount == 0 && leftToRightCount > 0) {
    return false;
  }
  // The line's own letters by their majority; the page's direction breaks a tie, and gives
  // its direction to a line without letters. A line whose reading would open with its closing
  // punctuation was set in the other direction, when that reading does not.
  const bool rightToLeft = rightToLeftCount > leftToRightCount ||
                           (rightToLeftCount == leftToRightCount && !pageLeftToRight);
  ReadingOrder reading;
  if (!readInDirection(chars, length, rightToLeft, &reading)) {
    return false;
  }
  if (opensWithClosingPunctuation(reading)) {
    ReadingOrder other;
    if (readInDirection(chars, length, !rightToLeft, &other) &&
        !opensWithClosingPunctuation(other)) {
      reading = std::move(other);
    }
  }
  // Without letters, a line that reads the same either way reads as it stands.
  if (rightToLeftCount == 0 && std::equal(reading.chars.begin(), reading.chars.end(), chars)) {
    return false;
  }
  *order = std::move(reading);
  return true;
}
