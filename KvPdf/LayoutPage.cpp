/*
 * Sets up, empties and frees the layout state of a page; the constructor and reset() both end in
 * makeEmpty(), which overwrites the pool pointers with new pools unless rawOrder is set, so the
 * old pools must be deleted before it runs.
 */
#include "KvPdf/LayoutPage.h"

LayoutPage::LayoutPage(bool rawOrderA)
    : modelPage(nullptr), pageWidth(0), pageHeight(0), rawOrder(rawOrderA), currentWord(nullptr),
      streamPos(0), currentFont(nullptr), currentFontSize(0), nesting(0), tinyCount(0),
      lastCharOverlapped(false), pools{}, flows(nullptr), blockCount(0), primaryRotation(-1),
      leftToRight(true), rawWords(nullptr), rawLastWord(nullptr), lastFoundX(0), lastFoundY(0),
      haveLastFound(false) {
  makeEmpty();
}

LayoutPage::~LayoutPage() {
  reset();
  // reset() has just allocated pools again when rawOrder is false, so these must be deleted here
  // too or they leak.
  for (LayoutWordPool *&pool : pools) {
    delete pool;
    pool = nullptr;
  }
}

void LayoutPage::reset() {
  delete currentWord;
  currentWord = nullptr;
  while (rawWords) {
    LayoutWord *next = rawWords->next;
    delete rawWords;
    rawWords = next;
  }
  rawLastWord = nullptr;
  for (LayoutWordPool *&pool : pools) {
    delete pool;
    pool = nullptr;
  }
  while (flows) {
    LayoutFlow *next = flows->next;
    delete flows;
    flows = next;
  }
  // Only the pointers go: the flows deleted above own the blocks.
  blocks.clear();
  for (LayoutFontInfo *font : fonts) {
    delete font;
  }
  fonts.clear();
  makeEmpty();
}

void LayoutPage::makeEmpty() {
  streamPos = 0;
  nesting = 0;
  tinyCount = 0;
  currentFont = nullptr;
  currentFontSize = 0;
  blockCount = 0;
  primaryRotation = -1;
  if (!rawOrder) {
    for (LayoutWordPool *&pool : pools) {
      pool = new LayoutWordPool();
    }
  }
}
