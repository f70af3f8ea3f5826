// Text layout state of one page: the words taken from painted characters, and after layout its
// blocks and reading-order flows.
#ifndef QUENDRA_KVPDF_LAYOUTPAGE_H
#define QUENDRA_KVPDF_LAYOUTPAGE_H

#include <vector>

#include "KvPdf/LayoutBlock.h"

class KvPdfPage;

class LayoutPage {
public:
  // An empty page; one pool per rotation unless words stay in stream order.
  explicit LayoutPage(bool rawOrderA);
  ~LayoutPage();
  LayoutPage(const LayoutPage &) = delete;
  LayoutPage &operator=(const LayoutPage &) = delete;

  // Deletes every word, pool, flow, block and font record and returns to the empty state of
  // construction; lastCharOverlapped and the remembered search hit stay.
  void reset();

  KvPdfPage *modelPage;
  double pageWidth, pageHeight;
  bool rawOrder;
  LayoutWord *currentWord;
  int streamPos;
  LayoutFontInfo *currentFont;
  double currentFontSize;
  int nesting;
  int tinyCount;
  bool lastCharOverlapped;
  LayoutWordPool *pools[4]; // by rotation; null in raw order
  LayoutFlow *flows;        // owns the blocks
  std::vector<LayoutBlock *> blocks; // every block, top-left order after layout; not owned
  int blockCount;
  int primaryRotation; // -1 before layout
  bool leftToRight;
  LayoutWord *rawWords, *rawLastWord; // raw order: the words in stream order (owned)
  std::vector<LayoutFontInfo *> fonts; // owned
  double lastFoundX, lastFoundY;
  bool haveLastFound;

private:
  void makeEmpty();
};

#endif
