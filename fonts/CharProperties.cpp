/*
 * Looks up direction and case mappings in two-level tables, indexed by the high byte of a
 * character and then by its low byte; a page of uniform direction or without case mappings needs
 * no second table.
 */
#include "fonts/CharProperties.h"

namespace {

char directionLetter(unsigned int u) {
  if (u > 0xFFFF) {
    return 'N';
  }
  char letter = directionPageLetters[u >> 8];
  if (letter == 'X') {
    // U+05D0, for example, would be entry 0xD0 of page 5.
    letter = directionPageChars[u >> 8][u & 0xFF];
  }
  return letter;
}

} // namespace

bool isLeftToRightChar(unsigned int u) {
  return directionLetter(u) == 'L';
}

bool isRightToLeftChar(unsigned int u) {
  return directionLetter(u) == 'R';
}

unsigned int caseFoldChar(unsigned int u) {
  if (u > 0xFFFF) {
    return u;
  }
  const unsigned int *page = caseFoldPages[u >> 8];
  return page ? page[u & 0xFF] : u;
}

unsigned int toUpperCaseChar(unsigned int u) {
  if (u > 0xFFFF) {
    return u;
  }
  const unsigned int *page = upperCasePages[u >> 8];
  return page ? page[u & 0xFF] : u;
}

int hebrewBlockClass(unsigned int u) {
  return u >= 0x0590 && u <= 0x05FF ? 2 : 1;
}
