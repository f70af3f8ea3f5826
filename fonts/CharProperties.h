// Reading direction and case folding of Unicode characters (U+0000-U+FFFF).
#ifndef QUENDRA_FONTS_CHARPROPERTIES_H
#define QUENDRA_FONTS_CHARPROPERTIES_H

// Both false for neutral characters and for values above 0xFFFF.
bool isLeftToRightChar(unsigned int u);
bool isRightToLeftChar(unsigned int u);

// The simple case folding of u; values above 0xFFFF and characters of pages without a
// folding table come back unchanged.
unsigned int caseFoldChar(unsigned int u);

// The simple upper-case mapping of u (used by case-insensitive text search); values above
// 0xFFFF and characters without a mapping come back unchanged.
unsigned int toUpperCaseChar(unsigned int u);

// 2 for the Hebrew block U+0590-U+05FF, else 1.
int hebrewBlockClass(unsigned int u);

// Per page of 256 characters: 'L' left-to-right, 'R' right-to-left, 'N' neither, or 'X' for a
// mixed page whose letters per character are in directionPageChars.
extern const char directionPageLetters[257];
extern const char *const directionPageChars[256];
// Per page: 256 folded values, or null when nothing on the page folds.
extern const unsigned int *const caseFoldPages[256];
// Per page: 256 upper-case values, or null when no character of the page has one.
extern const unsigned int *const upperCasePages[256];

#endif
