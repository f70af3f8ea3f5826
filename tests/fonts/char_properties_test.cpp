// Reading direction and case folding.
#include <gtest/gtest.h>

#include "fonts/CharProperties.h"

// Each row checks both predicates because false from one does not imply true from the other: the
// digit 0x0030 and the space 0x0020 answer false to both. The rows above 0xFFFF, 0x1D400 and
// 0x10FFFF, also expect false twice.
TEST(CharProperties, DirectionOfSampleCharacters) {
  struct {
    unsigned int u;
    bool ltr, rtl;
  } rows[] = {
      {0x0041, true, false},  {0x0030, false, false},  {0x0020, false, false},
      {0x05D0, false, true},  {0x0627, false, true},   {0x200E, true, false},
      {0x200F, false, true},  {0x1D400, false, false}, {0x10FFFF, false, false},
      {0x0100, true, false},  {0xFC00, false, true},   {0x2200, false, false},
      {0x4E00, true, false},  {0xAC00, true, false},   {0xFB1D, false, true},
      {0xFB00, true, false},  {0x00E9, true, false},   {0x00D7, false, false},
      {0xFFFF, false, false},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(isLeftToRightChar(row.u), row.ltr) << std::hex << row.u;
    EXPECT_EQ(isRightToLeftChar(row.u), row.rtl) << std::hex << row.u;
  }
}

// directionPageLetters holds one letter per 256 characters, so page 0x05 covers 0x0500 to 0x05FF.
// L, R or N settles the whole page; X means its characters differ and directionPageChars has a
// table for it. The two arrays must agree: a table exists exactly where the letter is X.
TEST(CharProperties, PageLetters) {
  struct {
    int first, last;
    char letter;
  } pages[] = {{0x00, 0x00, 'X'}, {0x01, 0x01, 'L'}, {0x02, 0x07, 'X'}, {0x08, 0x08, 'N'},
               {0x09, 0x10, 'X'}, {0x11, 0x15, 'L'}, {0x16, 0x19, 'X'}, {0x1A, 0x1E, 'L'},
               {0x1F, 0x21, 'X'}, {0x22, 0x22, 'N'}, {0x23, 0x24, 'X'}, {0x25, 0x27, 'N'},
               {0x28, 0x28, 'L'}, {0x29, 0x2F, 'N'}, {0x30, 0x30, 'X'}, {0x31, 0x31, 'L'},
               {0x32, 0x33, 'X'}, {0x34, 0x4C, 'L'}, {0x4D, 0x4D, 'X'}, {0x4E, 0xA3, 'L'},
               {0xA4, 0xA4, 'X'}, {0xA5, 0xFA, 'L'}, {0xFB, 0xFB, 'X'}, {0xFC, 0xFC, 'R'},
               {0xFD, 0xFF, 'X'}};
  int covered = 0;
  for (const auto &p : pages) {
    for (int page = p.first; page <= p.last; ++page, ++covered) {
      EXPECT_EQ(directionPageLetters[page], p.letter) << std::hex << page;
      if (p.letter == 'X') {
        // Fatal, because the loop below indexes this table and would crash on a null pointer.
        ASSERT_NE(directionPageChars[page], nullptr) << std::hex << page;
        for (int i = 0; i < 256; ++i) {
          char c = directionPageChars[page][i];
          // X is meaningful only for a page; a single character's entry has to be a final answer.
          EXPECT_TRUE(c == 'L' || c == 'R' || c == 'N') << std::hex << page << " " << i;
        }
      } else {
        EXPECT_EQ(directionPageChars[page], nullptr) << std::hex << page;
        // Every character of a fixed page has the page's letter.
        unsigned int u = static_cast<unsigned int>(page) << 8 | 0x42;
        // On page 0x34 the sample is 0x3442. For an N page both predicates must be false.
        EXPECT_EQ(isLeftToRightChar(u), p.letter == 'L');
        EXPECT_EQ(isRightToLeftChar(u), p.letter == 'R');
      }
    }
  }
  // A range dropped from the list would leave its pages untested and the count short of 256.
  EXPECT_EQ(covered, 256);
}

// Folding is one character to one, so 0x00DF, whose full folding is two letters, stays as it is.
// The result may lie on another page, as when 0x00B5 gives 0x03BC.
TEST(CharProperties, CaseFolding) {
  struct {
    unsigned int u, folded;
  } rows[] = {
      {0x0041, 0x0061}, {0x005A, 0x007A}, {0x0061, 0x0061}, {0x00B5, 0x03BC}, {0x017F, 0x0073},
      {0x03C2, 0x03C3}, {0x1E9B, 0x1E61}, {0x1F88, 0x1F80}, {0x2126, 0x03C9}, {0x212A, 0x006B},
      {0x212B, 0x00E5}, {0x2160, 0x2170}, {0x24B6, 0x24D0}, {0xFF21, 0xFF41}, {0x00DF, 0x00DF},
      {0x0130, 0x0130}, {0x10A0, 0x10A0}, {0x0410, 0x0430}, {0x00C0, 0x00E0}, {0x10400, 0x10400},
      {0x0031, 0x0031},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(caseFoldChar(row.u), row.folded) << std::hex << row.u;
  }
  // Pages that have a fold table; the rest must be null. 0x10A0 is on page 0x10, which is absent
  // here, and so folds to itself above.
  const int present[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x1E, 0x1F, 0x21, 0x24, 0xFF};
  int n = 0;
  for (int page = 0; page < 256; ++page) {
    bool expected = false;
    for (int p : present)
      expected |= p == page;
    EXPECT_EQ(caseFoldPages[page] != nullptr, expected) << std::hex << page;
    n += caseFoldPages[page] != nullptr;
  }
  EXPECT_EQ(n, 11);
}

// This is not simply folding reversed: 0x00B5 folds to 0x03BC but its capital is 0x039C, and
// 0x00FF goes to 0x0178 on the next page.
TEST(CharProperties, UpperCase) {
  struct {
    unsigned int u, upper;
  } rows[] = {
      {0x0061, 0x0041}, {0x007A, 0x005A}, {0x0041, 0x0041}, {0x00E9, 0x00C9},
      {0x00FF, 0x0178}, {0x00B5, 0x039C}, {0x017F, 0x0053}, {0x03C2, 0x03A3},
      {0x0430, 0x0410}, {0x2170, 0x2160}, {0x24D0, 0x24B6}, {0xFF41, 0xFF21},
      {0x00DF, 0x00DF}, {0x0031, 0x0031}, {0x4E00, 0x4E00}, {0x10428, 0x10428},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(toUpperCaseChar(row.u), row.upper) << std::hex << row.u;
  }
  // Upper-casing both sides matches what folding both sides matches, for ASCII letters.
  for (unsigned int c = 'a'; c <= 'z'; ++c) {
    EXPECT_EQ(toUpperCaseChar(c), toUpperCaseChar(c - 0x20));
    EXPECT_EQ(caseFoldChar(c), caseFoldChar(c - 0x20));
  }
}

// Class 2 spans 0x0590 to 0x05FF inclusive, and the characters just outside give 1. Neither answer
// is zero, so the result cannot serve as a truth value.
TEST(CharProperties, HebrewBlock) {
  EXPECT_EQ(hebrewBlockClass(0x058F), 1);
  EXPECT_EQ(hebrewBlockClass(0x0590), 2);
  EXPECT_EQ(hebrewBlockClass(0x05D0), 2);
  EXPECT_EQ(hebrewBlockClass(0x05FF), 2);
  EXPECT_EQ(hebrewBlockClass(0x0600), 1);
}
