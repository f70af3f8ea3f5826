// The viewer core's commands: showing pages and link targets, paging and scrolling, zooming,
// history, the selection, search, text, links and the coordinate conversions.
#include <cmath>

#include "gfx/GfxGraphicsState.h"
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/Link.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "pdf/PtrList.h"
#include "pdf/XrefTable.h"
#include "text/LayoutPage.h"
#include "text/TextOutputDev.h"
#include "viewer/CoreOutputDev.h"
#include "viewer/PDFCore.h"
#include "viewer/PixelMath.h"

//------------------------------------------------------------------------ showing

void PDFCore::showPage(int page, double zoomA, int rotation, bool scrollToTop, bool addToHistory) {
  // Scroll offsets are pixels at the current zoom, so a different zoom makes the old ones
  // meaningless and both axes start over. In continuous mode y is -1, which asks relayout for the
  // top of the page.
  int x = scrollX;
  int y = continuousMode ? -1 : scrollToTop ? 0 : scrollY;
  if (zoomA != zoom) {
    x = 0;
    y = continuousMode ? -1 : 0;
  }
  // A drag in progress does not survive the jump; the two flags go back to their starting state,
  // in which dragEdge moves the low edge.
  dragging = 0;
  dragMovesLeft = dragMovesTop = 1;
  relayout(page, x, y, zoomA, rotation, true, addToHistory);
}

// The target is shown at the current zoom and rotation, so the fit kinds below choose a scroll
// position and leave the scale alone.
void PDFCore::showTarget(const LinkTarget *target, double, int, bool addToHistory) {
  if (!document || !target) {
    return;
  }
  const int n = document->pageCount();
  int page = target->pageIsObject
                 ? document->catalog()->pageNumberOfRef(target->page, target->pageGeneration)
                 : target->page;
  // A target that resolves to no page of this document leads to page 1 instead of failing.
  if (page < 1 || page > n) {
    page = 1;
  }
  int x = scrollX;
  int y = continuousMode ? -1 : scrollY;
  // Page pixels of a user-space point, in the continuous layout when there is one.
  auto convert = [&](double ux, double uy, int *dx, int *dy) {
    userToPagePixel(page, ux, uy, dx, dy);
    // pageTops can be used once a layout has filled it with one entry per page. A point 40 pixels
    // down a page whose top is at 1700 then becomes 1740; without a layout the offset stays
    // relative to the page.
    if (continuousMode && topPage > 0 && pageTops.size() == static_cast<size_t>(n)) {
      *dy = clampToInt(*dy + pageTops[page - 1]);
    }
  };
  int dx = 0, dy = 0;
  switch (target->viewKind) {
  case kViewXyz:
    // A position that is not given keeps the default: the page's top in continuous mode.
    convert(target->left, target->top, &dx, &dy);
    // Each coordinate is taken over separately, so a target with just a top keeps the horizontal
    // scroll position.
    if (target->hasLeft) {
      x = dx;
    }
    if (target->hasTop) {
      y = dy;
    }
    break;
  case kViewFit:
  case kViewFitB:
    x = 0;
    y = continuousMode ? -1 : 0;
    break;
  case kViewFitH:
  case kViewFitBH:
    convert(0, target->top, &dx, &dy);
    x = 0;
    y = dy;
    break;
  case kViewFitV:
  case kViewFitBV:
    convert(target->left, 0, &dx, &dy);
    x = dx;
    y = continuousMode ? -1 : 0;
    break;
  case kViewFitR:
    convert(target->left, target->top, &dx, &dy);
    x = dx;
    y = dy;
    break;
  }
  // A jump within the page already on top adds no history entry, so going back leads to a
  // different page.
  relayout(page, x, y, zoom, rotate, false, addToHistory && page != topPage);
}

bool PDFCore::showNamedTarget(const ByteString *name) {
  if (!document || !name) {
    return false;
  }
  // The resolved target belongs to this method, which deletes it once showTarget has read it.
  LinkTarget *target = document->catalog()->resolveNamedDest(name);
  if (!target) {
    return false;
  }
  showTarget(target, zoom, rotate, true);
  delete target;
  return true;
}

//------------------------------------------------------------------------ paging and scrolling

bool PDFCore::pageForward(int n, bool toTop) {
  if (!document || document->pageCount() == 0 || topPage >= document->pageCount()) {
    return false;
  }
  // The sum is made in 64 bits so that a huge n cannot overflow, then capped at the last page:
  // from page 8 of 10, n = 5 gives 10.
  const long long page =
      std::min(static_cast<long long>(topPage) + n, static_cast<long long>(document->pageCount()));
  // A negative n can lead below page 1, which is refused rather than clamped.
  if (page < 1) {
    return false;
  }
  const int y = continuousMode ? -1 : toTop ? 0 : scrollY;
  relayout(static_cast<int>(page), scrollX, y, zoom, rotate, false, true);
  return true;
}

// Mirror of pageForward, with a choice of where to land: toTop wins over toBottom, and with
// neither the scroll offset is kept. Continuous mode ignores both flags and goes to the page's
// top.
bool PDFCore::pageBack(int n, bool toTop, bool toBottom) {
  if (!document || document->pageCount() == 0 || topPage <= 1) {
    return false;
  }
  int y;
  if (continuousMode) {
    y = -1;
  } else if (toTop) {
    y = 0;
  } else if (toBottom) {
    if (pages->count() == 0) {
      return false;
    }
    const PDFCorePageCache *first = static_cast<PDFCorePageCache *>(pages->itemAt(0));
    // Page height less window height puts the window's lower edge on the page's: 1000 in a window
    // of 700 gives 300. The max keeps a page shorter than the window at 0.
    y = std::max(0, first->height - drawAreaHeight);
  } else {
    y = scrollY;
  }
  const long long page = std::max(static_cast<long long>(topPage) - n, 1LL);
  if (page > document->pageCount()) {
    return false;
  }
  relayout(static_cast<int>(page), scrollX, y, zoom, rotate, false, true);
  return true;
}

// One step is 16 pixels. The 16LL moves the whole expression to 64 bits before clampToInt brings
// it back into range, and the other three step methods work the same way.
void PDFCore::scrollLeftBy(int n) {
  scrollToPoint(clampToInt(scrollX - 16LL * n), scrollY);
}

void PDFCore::scrollRightBy(int n) {
  scrollToPoint(clampToInt(scrollX + 16LL * n), scrollY);
}

void PDFCore::scrollUpBy(int n) {
  scrollToPoint(scrollX, clampToInt(scrollY - 16LL * n));
}

void PDFCore::scrollDownBy(int n) {
  scrollToPoint(scrollX, clampToInt(scrollY + 16LL * n));
}

// Off the top of a page this scrolls up by a window height, and scrollToPoint stops it at 0. The
// page is turned by a further call made at 0, which lands at the bottom of the previous page.
void PDFCore::screenUp() {
  if (scrollY != 0 || continuousMode) {
    scrollToPoint(scrollX, clampToInt(static_cast<long long>(scrollY) - drawAreaHeight));
  } else {
    pageBack(1, false, true);
  }
}

void PDFCore::screenDown() {
  if (!continuousMode) {
    if (pages->count() == 0) {
      return;
    }
    const PDFCorePageCache *first = static_cast<PDFCorePageCache *>(pages->itemAt(0));
    // With a page 1000 high and a window of 700, offset 300 already shows the page's end and turns
    // to the next page, while 299 still scrolls. A page that fits the window turns at once.
    if (static_cast<long long>(scrollY) >= static_cast<long long>(first->height) - drawAreaHeight) {
      pageForward(1, true);
      return;
    }
  }
  scrollToPoint(scrollX, clampToInt(static_cast<long long>(scrollY) + drawAreaHeight));
}

// Raising y to 0 also keeps an overshoot from reaching relayout as -1, which would mean the page's
// top instead of a position. Scrolling adds nothing to the history.
void PDFCore::scrollToPoint(int x, int y) {
  relayout(topPage, x, std::max(y, 0), zoom, rotate, false, false);
}

//------------------------------------------------------------------------ zoom and modes

void PDFCore::zoomToArea(int page, double x0, double y0, double x1, double y1) {
  if (!document || page < 1 || page > document->pageCount()) {
    return;
  }
  int px0, py0, px1, py1;
  // The corners are converted at the current scale. Page rotation and the direction of the y axis
  // can reverse their order, hence the swaps below.
  userToPagePixel(page, x0, y0, &px0, &py0);
  userToPagePixel(page, x1, y1, &px1, &py1);
  if (px0 > px1) {
    std::swap(px0, px1);
  }
  if (py0 > py1) {
    std::swap(py0, py1);
  }
  // A box without area, or a window without one, has no zoom.
  if (px0 == px1 || py0 == py1 || drawAreaWidth <= 0 || drawAreaHeight <= 0) {
    return;
  }
  const long long boxW = static_cast<long long>(px1) - px0;
  const long long boxH = static_cast<long long>(py1) - py0;
  const double rx = static_cast<double>(drawAreaWidth) / boxW;
  const double ry = static_cast<double>(drawAreaHeight) / boxH;
  double ratio, newZoom;
  long long sx, sy;
  // The smaller ratio wins, so the whole box fits in the window; the box fills that axis and is
  // centred on the other.
  if (rx < ry) {
    ratio = rx;
    // Zoom is a percentage in which 72 dpi is 100, so dpi / 0.72 is the current one: at 144 dpi it
    // is 200, and a ratio of 1.5 gives 300.
    newZoom = rx * dpi / 0.72;
    sx = truncToLong(px0 * rx);
    // q is the window's height measured in old pixels. For a window of 800 by 600 and a box of x
    // 100 to 300, y 200 to 250, the ratio is 4, q is 150 and sy is (450 - 150) * 4 / 2 = 600. The
    // box's centre, 225 * 4 = 900, is then 300 below the window's top, its middle.
    const long long q = drawAreaHeight * boxW / drawAreaWidth;
    sy = truncToLong((static_cast<double>(py0) + py1 - q) * rx * 0.5);
  } else {
    ratio = ry;
    const long long q = drawAreaWidth * boxH / drawAreaHeight;
    sx = truncToLong((static_cast<double>(px0) + px1 - q) * ry * 0.5);
    sy = truncToLong(py0 * ry);
    newZoom = ry * dpi / 0.72;
  }
  // So far sx and sy count from the page's own corner; the continuous layout needs them from the
  // corner of the whole column of pages.
  if (continuousMode && pageTops.size() == static_cast<size_t>(document->pageCount())) {
    long long width, height;
    if (const PDFCorePageCache *pageCache = cachedPage(page)) {
      width = pageCache->width;
    } else {
      pagePixelSize(page, pageRotation(page), dpi, &width, &height);
    }
    // A page narrower than the widest one is centred in the column, so half the difference, at the
    // new scale, lies to its left.
    if (width < maxPageWidth) {
      sx += truncToLong(0.5 * ratio * static_cast<double>(maxPageWidth - width));
    }
    // The gaps between pages keep their size at any zoom, so they are taken out before scaling and
    // added back unscaled. With a spacing of 5, page 3 at top 2010 and ratio 2 gives u = 10 and 10
    // + 2 * 2000 = 4010.
    const long long u = static_cast<long long>(kContinuousPageSpacing) * (page - 1);
    sy += u + truncToLong(ratio * static_cast<double>(pageTops[page - 1] - u));
  }
  relayout(page, clampToInt(sx), clampToInt(sy), newZoom, rotate, false, false);
}

void PDFCore::setContinuous(bool on) {
  if (on == continuousMode) {
    return;
  }
  // The old scrollY cannot be carried over: it counts from the page's top in one mode and from the
  // top of the whole column in the other. So -1 is passed to show the current page from its top.
  continuousMode = on;
  relayout(topPage, scrollX, -1, zoom, rotate, true, false);
}

void PDFCore::setInvertedColors(bool on) {
  // The device is switched before relayout, so pages drawn there already come out in the new
  // colours.
  rasterDevice->setReverseVideo(on);
  relayout(topPage, scrollX, scrollY, zoom, rotate, true, false);
}

//------------------------------------------------------------------------ history

bool PDFCore::historyForward() {
  if (historyForwardCount == 0) {
    return false;
  }
  // The history is a ring of kHistorySize entries. The two counts tell how far it may be walked
  // either way, and each move shifts one from one count to the other.
  historyCurrent = (historyCurrent + 1) % kHistorySize;
  --historyForwardCount;
  ++historyBackCount;
  return showHistoryEntry();
}

bool PDFCore::historyBack() {
  // historyBackCount includes the entry being shown, so there is something to go back to from 2
  // on.
  if (historyBackCount < 2) {
    return false;
  }
  // Adding kHistorySize first keeps the index from going negative: from slot 0 it wraps to the
  // last slot.
  historyCurrent = (historyCurrent + kHistorySize - 1) % kHistorySize;
  --historyBackCount;
  ++historyForwardCount;
  return showHistoryEntry();
}

bool PDFCore::showHistoryEntry() {
  const HistoryEntry &entry = history[historyCurrent];
  // The file is opened just when the entry names one other than the document now loaded; an entry
  // without a name is shown in the current document.
  if (entry.fileName &&
      (!document || !document->fileName() || entry.fileName->compare(document->fileName()) != 0)) {
    if (openFile(entry.fileName, nullptr, nullptr) != 0) {
      return false;
    }
  }
  if (!document) {
    return false;
  }
  // Walking the history must not add to it, so the last argument is false.
  relayout(entry.page, scrollX, continuousMode ? -1 : scrollY, zoom, rotate, false, false);
  return true;
}

//------------------------------------------------------------------------ selection

void PDFCore::repaintPageBox(const PDFCorePageCache *pageCache, int x0, int y0, int x1, int y1) {
  // A page that is not cached has no place in the window, so there is nothing to repaint.
  // setSelectionBox relies on this when the old selection's page has left the cache.
  if (!pageCache) {
    return;
  }
  const long long left = static_cast<long long>(pageCache->xDest) + std::min(x0, x1);
  const long long top = static_cast<long long>(pageCache->yDest) + std::min(y0, y1);
  // Both edges belong to the box, hence the + 1: from 10 to 10 is one pixel wide.
  const long long w = static_cast<long long>(std::max(x0, x1)) - std::min(x0, x1) + 1;
  const long long h = static_cast<long long>(std::max(y0, y1)) - std::min(y0, y1) + 1;
  repaintArea(clampToInt(left), clampToInt(top), clampToInt(w), clampToInt(h), false);
}

void PDFCore::setSelectionBox(int page, int ulx, int uly, int lrx, int lry) {
  if (!document) {
    return;
  }
  const bool hadSelection = !selectionEmpty();
  // A box without width or height clears the selection.
  const bool haveSelection = ulx != lrx && uly != lry;
  PDFCorePageCache *newPage = haveSelection ? cachedPage(page) : nullptr;
  // Leaving here, before anything is drawn or stored, keeps the old selection intact when the new
  // box's page is not cached.
  if (haveSelection && !newPage) {
    return;
  }
  PDFCorePageCache *oldPage = hadSelection ? cachedPage(selectPage) : nullptr;

  // Going over the old box a second time takes its highlight off again. This needs the old
  // coordinates, so the members are updated further down.
  if (hadSelection) {
    xorBox(selectPage, selectUlx, selectUly, selectLrx, selectLry, kSelectionColor, nullptr);
  }
  if (haveSelection) {
    xorBox(page, ulx, uly, lrx, lry, kSelectionColor, nullptr);
  }

  // Repaint what changed; every edge counts as moved for a box on another page.
  bool moveLeft = true, moveRight = true, moveTop = true, moveBottom = true;
  if (haveSelection && !hadSelection) {
    repaintPageBox(newPage, ulx, uly, lrx, lry);
  } else if (haveSelection && hadSelection) {
    if (page != selectPage) {
      repaintPageBox(oldPage, selectUlx, selectUly, selectLrx, selectLry);
      repaintPageBox(newPage, ulx, uly, lrx, lry);
    } else {
      // On the same page just the strips between old and new edges are repainted. If the right
      // edge of a box 100 to 200 wide and 50 to 80 high moves to 230, the strip is x 200 to 230, y
      // 50 to 80.
      moveLeft = ulx != selectUlx;
      moveRight = lrx != selectLrx;
      moveTop = uly != selectUly;
      moveBottom = lry != selectLry;
      // The strips span the union of both boxes, so corners where two edges moved at once are
      // covered too.
      const int unionX0 = std::min(ulx, selectUlx), unionX1 = std::max(lrx, selectLrx);
      const int unionY0 = std::min(uly, selectUly), unionY1 = std::max(lry, selectLry);
      if (moveLeft) {
        repaintPageBox(newPage, std::min(ulx, selectUlx), unionY0, std::max(ulx, selectUlx),
                       unionY1);
      }
      if (moveRight) {
        repaintPageBox(newPage, std::min(lrx, selectLrx), unionY0, std::max(lrx, selectLrx),
                       unionY1);
      }
      if (moveTop) {
        repaintPageBox(newPage, unionX0, std::min(uly, selectUly), unionX1,
                       std::max(uly, selectUly));
      }
      if (moveBottom) {
        repaintPageBox(newPage, unionX0, std::min(lry, selectLry), unionX1,
                       std::max(lry, selectLry));
      }
    }
  } else if (hadSelection) {
    repaintPageBox(oldPage, selectUlx, selectUly, selectLrx, selectLry);
  }

  // The coordinates are kept even for an empty box, because dragSelection grows the selection from
  // them: an empty box at 50, dragged to 90, becomes 50 to 90.
  selectPage = page;
  selectUlx = ulx;
  selectUly = uly;
  selectLrx = lrx;
  selectLry = lry;

  if (!haveSelection) {
    return;
  }
  // The moving edge is scrolled into view.
  const long long w = drawAreaWidth, h = drawAreaHeight;
  const long long left = static_cast<long long>(newPage->xDest) + ulx;
  const long long right = static_cast<long long>(newPage->xDest) + lrx;
  long long x = scrollX, y = scrollY;
  bool scroll = true;
  // Horizontal tests use window coordinates, and the overshoot is added to scrollX: left = -20 at
  // scrollX 100 scrolls to 80. The first two cases cover an edge leaving on its own side, the next
  // two an edge lying beyond the opposite side.
  if (moveLeft && left < 0) {
    x = scrollX + left;
  } else if (moveRight && right >= w) {
    x = scrollX + right - w;
  } else if (moveLeft && left >= w) {
    x = scrollX + left - w;
  } else if (moveRight && right < 0) {
    x = scrollX + right;
  } else {
    scroll = false;
  }
  // Vertical tests use scroll coordinates instead, so the page's top in the column is added; in
  // page mode scrollY already counts from the page's top. These cases can set scroll but not clear
  // it, so a horizontal move survives.
  const long long py =
      continuousMode && pageTops.size() >= static_cast<size_t>(page) ? pageTops[page - 1] : 0;
  if (moveTop && py + uly < scrollY) {
    y = py + uly;
    scroll = true;
  } else if (moveBottom && py + lry >= scrollY + h) {
    y = py + lry - h;
    scroll = true;
  } else if (moveTop && py + uly >= scrollY + h) {
    y = py + uly - h;
    scroll = true;
  } else if (moveBottom && py + lry < scrollY) {
    y = py + lry;
    scroll = true;
  }
  if (scroll) {
    scrollToPoint(clampToInt(x), clampToInt(y));
  }
}

namespace {

// One axis of a drag: v moves the low edge lo (movesLow) or the high edge hi; past the other
// edge the two swap roles.
void dragEdge(int v, int lo, int hi, int *movesLow, int *newLo, int *newHi) {
  // With lo 100, hi 200 and the low edge moving, v = 250 gives 200 to 250 and clears the flag; v =
  // 150 on the next call gives 150 to 200 and sets it again. The fixed edge stays at 200
  // throughout.
  if (*movesLow) {
    if (v < hi) {
      *newLo = v;
      *newHi = hi;
    } else {
      *newLo = hi;
      *newHi = v;
      *movesLow = 0;
    }
  } else if (v > lo) {
    *newLo = lo;
    *newHi = v;
  } else {
    *newLo = v;
    *newHi = lo;
    *movesLow = 1;
  }
}

} // namespace

void PDFCore::dragSelection(int page, int x, int y) {
  // A drag stays on the page where the selection is; positions on another page are ignored.
  if (!document || page != selectPage) {
    return;
  }
  int ulx, lrx, uly, lry;
  // The new edges go into locals because setSelectionBox still needs the old ones in the members
  // to erase and repaint.
  dragEdge(x, selectUlx, selectLrx, &dragMovesLeft, &ulx, &lrx);
  dragEdge(y, selectUly, selectLry, &dragMovesTop, &uly, &lry);
  setSelectionBox(page, ulx, uly, lrx, lry);
}

bool PDFCore::selectionInUserSpace(int *page, double *x0, double *y0, double *x1, double *y1) {
  const PDFCorePageCache *pageCache = cachedPage(selectPage);
  // Without a tile pagePixelToUser would answer 0, 0, so this reports failure and leaves the
  // outputs untouched. The corners are converted as they are, so y0 may be greater than y1 in user
  // space.
  if (selectionEmpty() || !pageCache || pageCache->tiles->count() == 0) {
    return false;
  }
  *page = selectPage;
  pagePixelToUser(selectPage, selectUlx, selectUly, x0, y0);
  pagePixelToUser(selectPage, selectLrx, selectLry, x1, y1);
  return true;
}

//------------------------------------------------------------------------ search

bool PDFCore::searchBytes(const char *s, bool caseSensitive, bool next, bool backward,
                          bool onePageOnly) {
  if (!s) {
    return false;
  }
  std::vector<Unicode> u;
  for (const char *p = s; *p; ++p) {
    // The cast through unsigned char keeps bytes from 0x80 up from turning into huge values by
    // sign extension: 0xE9 becomes 233. Each byte is one character, with no multi-byte decoding.
    u.push_back(static_cast<unsigned char>(*p));
  }
  return searchUnicode(u.data(), static_cast<int>(u.size()), caseSensitive, next, backward,
                       onePageOnly);
}

bool PDFCore::searchCachedPage(int page, const Unicode *u, int length, bool startAtTop,
                               bool stopAtBottom, bool startAtLast, bool stopAtLast,
                               bool caseSensitive, bool backward, double *xMin, double *yMin,
                               double *xMax, double *yMax) {
  // Hits come back in the cached page's pixels, ready for setSelectionBox. xMin and yMin also
  // carry the start position in when the search begins at neither the top nor the last hit.
  PDFCorePageCache *pageCache = cachedPage(page);
  return pageCache && pageCache->text &&
         pageCache->text->searchText(u, length, startAtTop, stopAtBottom, startAtLast, stopAtLast,
                                     caseSensitive, backward, xMin, yMin, xMax, yMax);
}

bool PDFCore::searchUnicode(const Unicode *u, int length, bool caseSensitive, bool next,
                            bool backward, bool onePageOnly) {
  if (!document || !u || length <= 0) {
    return false;
  }
  // The search runs in three stages: the rest of the start page, the other pages, then the start
  // page's beginning. Every way out from here has to call showBusy(false).
  showBusy(true);
  int page = topPage;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool startAtTop = false, startAtLast = false;
  if (next) {
    startAtLast = true;
  } else if (!selectionEmpty()) {
    page = selectPage;
    // Starting one pixel away from the selection's corner, in the search direction, keeps the
    // selected match from being found again.
    const int step = backward ? -1 : 1;
    xMin = static_cast<double>(selectUlx) + step;
    yMin = static_cast<double>(selectUly) + step;
  } else {
    startAtTop = true;
  }

  // The selection's page may have left the cache, and searching needs its text, so the page is
  // shown first, without a history entry.
  if (!cachedPage(page)) {
    showPage(page, zoom, rotate, true, false);
  }
  if (!cachedPage(page)) {
    showBusy(false);
    return false;
  }
  bool found = searchCachedPage(page, u, length, startAtTop, true, startAtLast, false,
                                caseSensitive, backward, &xMin, &yMin, &xMax, &yMax);

  // The other pages in order, wrapping around, through a text device at 72 dpi.
  if (!found && !onePageOnly) {
    TextOutputDev *textDevice = new TextOutputDev(nullptr, true, false, false);
    if (!textDevice->isReady()) {
      delete textDevice;
      showBusy(false);
      return false;
    }
    const int n = document->pageCount();
    int hit = 0;
    for (int k = 1; k < n && !hit; ++k) {
      // From page 3 of 5 this visits 4, 5, 1, 2 forward and 2, 1, 5, 4 backward. Stopping at k < n
      // leaves out the start page.
      const int candidate = ((page - 1 + (backward ? n - k : k)) % n) + 1;
      document->renderPage(textDevice, candidate, 72, 72, 0, false, true, false);
      double a = 0, b = 0, c = 0, d = 0;
      if (textDevice->searchText(u, length, true, true, false, false, caseSensitive, backward, &a,
                                 &b, &c, &d)) {
        hit = candidate;
      }
    }
    delete textDevice;
    if (hit) {
      // The hit's coordinates at 72 dpi are dropped and just its page number is used. Once
      // relayout has brought the page in, a second search gives the position in pixels of the
      // current scale.
      relayout(hit, scrollX, continuousMode ? -1 : 0, zoom, rotate, false, true);
      if (!searchCachedPage(hit, u, length, true, true, false, false, caseSensitive, backward,
                            &xMin, &yMin, &xMax, &yMax)) {
        showBusy(false);
        return false;
      }
      page = hit;
      found = true;
    }
  }

  // Nothing elsewhere: the start page from its top up to where the search began.
  if (!found) {
    // A first pass that began at the top has already covered the whole page, so there is nothing
    // left to search.
    if (startAtTop) {
      showBusy(false);
      return false;
    }
    // xMax and yMax are where this pass stops: the selection's lower right corner, or for next the
    // last hit, chosen by the stopAtLast argument.
    if (!next) {
      xMax = selectLrx;
      yMax = selectLry;
    }
    found = searchCachedPage(page, u, length, true, false, false, next, caseSensitive, backward,
                             &xMin, &yMin, &xMax, &yMax);
    if (!found) {
      showBusy(false);
      return false;
    }
  }

  // Rounding outward makes the box cover the whole hit: 10.3 to 20.2 becomes 10 to 21.
  // setSelectionBox also scrolls it into view.
  setSelectionBox(page, saturatedTrunc(std::floor(xMin)), saturatedTrunc(std::floor(yMin)),
                  saturatedTrunc(std::ceil(xMax)), saturatedTrunc(std::ceil(yMax)));
  showBusy(false);
  return true;
}

//------------------------------------------------------------------------ text and links

ByteString *PDFCore::textInArea(int page, double x0, double y0, double x1, double y1) {
  if (!document || page < 1 || page > document->pageCount()) {
    return nullptr;
  }
  // A document that forbids copying gives null, as a bad page number does; a text device that
  // cannot start gives an empty string instead.
  if (!document->xref()->mayCopy()) {
    return nullptr;
  }
  int px0, py0, px1, py1;
  const PDFCorePageCache *pageCache = cachedPage(page);
  // The cached text is laid out in page pixels, so the corners are converted to those and sorted,
  // since the conversion may reverse them.
  if (pageCache && pageCache->text && pageCache->tiles->count() > 0) {
    userToPagePixel(page, x0, y0, &px0, &py0);
    userToPagePixel(page, x1, y1, &px1, &py1);
    return pageCache->text->textInRect(std::min(px0, px1), std::min(py0, py1), std::max(px0, px1),
                                       std::max(py0, py1));
  }
  TextOutputDev textDevice(nullptr, true, false, false);
  if (!textDevice.isReady()) {
    return new ByteString();
  }
  // Before the first layout any resolution serves.
  const double res = dpi > 0 ? dpi : 72;
  // An uncached page is rendered for its text alone. The corners then go through the same device,
  // so they match the coordinates of the text it collected.
  document->renderPage(&textDevice, page, res, res, rotate, false, true, false);
  textDevice.userToDevice(x0, y0, &px0, &py0);
  textDevice.userToDevice(x1, y1, &px1, &py1);
  return textDevice.textInRect(std::min(px0, px1), std::min(py0, py1), std::max(px0, px1),
                               std::max(py0, py1));
}

LinkAction *PDFCore::linkActionAt(int page, double x, double y) {
  // Links are kept with cached pages, so a page outside the cache gives null, just like a spot
  // without a link.
  const PDFCorePageCache *pageCache = cachedPage(page);
  return pageCache && pageCache->links ? pageCache->links->actionAt(x, y) : nullptr;
}

//------------------------------------------------------------------------ coordinates

void PDFCore::pageMatrix(int page, double *m) const {
  // The caller must have checked the document and the page number, as userToPagePixel does. The
  // graphics state is built just to obtain its matrix.
  const PdfPage *pdfPage = document->catalog()->page(page);
  const PageRect box = pdfPage->shownBox();
  GfxGraphicsState state(dpi, dpi, &box, pdfPage->combinedRotation(rotate),
                         rasterDevice->isTopDown());
  for (int i = 0; i < 6; ++i) {
    m[i] = state.ctm[i];
  }
}

void PDFCore::userToPagePixel(int page, double x, double y, int *px, int *py) {
  const PDFCorePageCache *pageCache = cachedPage(page);
  // A tile's matrix gives pixels within the tile, so xMin and yMin are added to get page pixels.
  // Adding 0.5 before truncating rounds: 256 + 10.6 + 0.5 gives 267. Without a tile the matrix of
  // the whole page is used, which needs no offset.
  if (pageCache && pageCache->tiles->count() > 0) {
    const PDFCoreTile *tile = static_cast<PDFCoreTile *>(pageCache->tiles->itemAt(0));
    const double *m = tile->ctm;
    *px = saturatedTrunc(tile->xMin + m[0] * x + m[2] * y + m[4] + 0.5);
    *py = saturatedTrunc(tile->yMin + m[1] * x + m[3] * y + m[5] + 0.5);
  } else if (document && page >= 1 && page <= document->pageCount()) {
    double m[6];
    pageMatrix(page, m);
    *px = saturatedTrunc(m[0] * x + m[2] * y + m[4] + 0.5);
    *py = saturatedTrunc(m[1] * x + m[3] * y + m[5] + 0.5);
  } else {
    *px = *py = 0;
  }
}

void PDFCore::pagePixelToUser(int page, int px, int py, double *x, double *y) {
  const PDFCorePageCache *pageCache = cachedPage(page);
  if (!pageCache || pageCache->tiles->count() == 0) {
    *x = *y = 0;
    return;
  }
  // The first tile serves for any pixel of the page, because the matrix holds beyond the tile's
  // borders too. The tile's origin comes off first, as ictm starts from tile pixels.
  const PDFCoreTile *tile = static_cast<PDFCoreTile *>(pageCache->tiles->itemAt(0));
  const double *i = tile->ictm;
  const double dx = static_cast<double>(px) - tile->xMin;
  const double dy = static_cast<double>(py) - tile->yMin;
  *x = dx * i[0] + dy * i[2] + i[4];
  *y = dx * i[1] + dy * i[3] + i[5];
}

PDFCoreTile *PDFCore::tileAtWindow(int wx, int wy, PDFCorePageCache **pageCache) const {
  for (int i = 0; i < pages->count(); ++i) {
    PDFCorePageCache *pc = static_cast<PDFCorePageCache *>(pages->itemAt(i));
    for (int j = 0; j < pc->tiles->count(); ++j) {
      PDFCoreTile *tile = static_cast<PDFCoreTile *>(pc->tiles->itemAt(j));
      const long long x0 = tile->xDest, x1 = x0 + tile->xMax - tile->xMin;
      const long long y0 = tile->yDest, y1 = y0 + tile->yMax - tile->yMin;
      const int e = tile->edges;
      // The ranges are half open, so neighbouring tiles do not both claim a pixel. Tiles on the
      // page's edge also take points beyond that edge: a left edge tile from 100 to 300 accepts wx
      // = 20 in its rows. The first match in list order wins.
      const bool inX = x0 <= wx && wx < x1, inY = y0 <= wy && wy < y1;
      const bool top = e & kTileTopEdge, bottom = e & kTileBottomEdge;
      const bool left = e & kTileLeftEdge, right = e & kTileRightEdge;
      if ((inX && inY) || (top && left && wx < x1 && wy < y1) ||
          (top && right && wx >= x0 && wy < y1) || (top && inX && wy < y1) ||
          (bottom && left && wx < x1 && wy >= y0) || (bottom && right && wx >= x0 && wy >= y0) ||
          (bottom && inX && wy >= y0) || (left && wx < x1 && inY) || (right && wx >= x0 && inY)) {
        *pageCache = pc;
        return tile;
      }
    }
  }
  return nullptr;
}

// A point in the margin gets the nearest edge tile, so the result may lie outside the page: wx =
// 20 on a tile with xDest 100 and xMin 0 gives -80.
bool PDFCore::windowToPagePixel(int wx, int wy, int *page, int *px, int *py) {
  PDFCorePageCache *pageCache = nullptr;
  const PDFCoreTile *tile = tileAtWindow(wx, wy, &pageCache);
  if (!tile) {
    *page = *px = *py = 0;
    return false;
  }
  *page = pageCache->page;
  *px = clampToInt(static_cast<long long>(wx) - tile->xDest + tile->xMin);
  *py = clampToInt(static_cast<long long>(wy) - tile->yDest + tile->yMin);
  return true;
}

bool PDFCore::windowToUser(int wx, int wy, int *page, double *x, double *y) {
  PDFCorePageCache *pageCache = nullptr;
  const PDFCoreTile *tile = tileAtWindow(wx, wy, &pageCache);
  if (!tile) {
    *page = 0;
    *x = *y = 0;
    return false;
  }
  *page = pageCache->page;
  // The inverse matrix takes tile pixels, so xDest alone is subtracted and xMin plays no part.
  const double tx = static_cast<double>(wx) - tile->xDest;
  const double ty = static_cast<double>(wy) - tile->yDest;
  const double *i = tile->ictm;
  *x = tx * i[0] + ty * i[2] + i[4];
  *y = tx * i[1] + ty * i[3] + i[5];
  return true;
}

// The reverse of windowToUser through the first tile, which also serves for points outside it. A
// page without tiles gives 0, 0, which callers cannot tell from a real position.
void PDFCore::userToWindow(int page, double x, double y, int *wx, int *wy) {
  const PDFCorePageCache *pageCache = cachedPage(page);
  if (!pageCache || pageCache->tiles->count() == 0) {
    *wx = *wy = 0;
    return;
  }
  const PDFCoreTile *tile = static_cast<PDFCoreTile *>(pageCache->tiles->itemAt(0));
  const double *m = tile->ctm;
  *wx = clampToInt(static_cast<long long>(saturatedTrunc(m[0] * x + m[2] * y + m[4] + 0.5)) +
                   tile->xDest);
  *wy = clampToInt(static_cast<long long>(saturatedTrunc(m[1] * x + m[3] * y + m[5] + 0.5)) +
                   tile->yDest);
}

void PDFCore::pagePixelToWindow(int page, int px, int py, int *wx, int *wy) {
  const PDFCorePageCache *pageCache = cachedPage(page);
  if (pageCache) {
    for (int i = 0; i < pageCache->tiles->count(); ++i) {
      // Unlike userToWindow, this needs a tile that contains the pixel. With xMin 256 and xDest
      // 40, px = 300 gives 84; a pixel that no tile covers ends at 0, 0.
      const PDFCoreTile *tile = static_cast<PDFCoreTile *>(pageCache->tiles->itemAt(i));
      if (tile->xMin <= px && px < tile->xMax && tile->yMin <= py && py < tile->yMax) {
        *wx = clampToInt(static_cast<long long>(px) + tile->xDest - tile->xMin);
        *wy = clampToInt(static_cast<long long>(py) + tile->yDest - tile->yMin);
        return;
      }
    }
  }
  *wx = *wy = 0;
}
