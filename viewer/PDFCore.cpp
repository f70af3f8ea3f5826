// The viewer core's documents, page cache, layout, tiles and window repaint.
#include "viewer/PDFCore.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "fonts/GlobalConfig.h"
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/Link.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "pdf/PtrList.h"
#include "splash/SplashPattern.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashVectorPath.h"
#include "text/LayoutPage.h"
#include "text/TextOutputDev.h"
#include "viewer/CoreOutputDev.h"
#include "viewer/PixelMath.h"

namespace {

// A rotation of -90 or 450 would not be recognised here, so it has to be brought into 0 .. 359
// first.
bool quarterTurn(int rotation) {
  return rotation == 90 || rotation == 270;
}

} // namespace

//------------------------------------------------------------------------ tiles and pages

PDFCoreTile::PDFCoreTile(int xDestA, int yDestA)
    : xMin(0), yMin(0), xMax(0), yMax(0), xDest(xDestA), yDest(yDestA), edges(0),
      pixmap(nullptr), ctm{0, 0, 0, 0, 0, 0}, ictm{0, 0, 0, 0, 0, 0} {}

PDFCoreTile::~PDFCoreTile() {
  delete pixmap;
}

PDFCorePageCache::PDFCorePageCache(int pageA, int widthA, int heightA, int tileWidthA,
                                   int tileHeightA)
    : page(pageA), tiles(new PtrList()), xDest(0), yDest(0), width(widthA), height(heightA),
      tileWidth(tileWidthA), tileHeight(tileHeightA), links(nullptr), text(nullptr) {}

// The tiles are deleted one by one through PDFCoreTile's virtual destructor, so that a subclass
// tile from makeTile is freed whole.
PDFCorePageCache::~PDFCorePageCache() {
  for (int i = 0; i < tiles->count(); ++i) {
    delete static_cast<PDFCoreTile *>(tiles->itemAt(i));
  }
  delete tiles;
  delete links;
  delete text;
}

//------------------------------------------------------------------------ construction

PDFCore::PDFCore(SplashPixelFormat format, int rowPad, bool reverseVideo,
                 const unsigned char *paperColorA)
    : document(nullptr), continuousMode(globalConfig && globalConfig->continuousView()),
      drawAreaWidth(0), drawAreaHeight(0), maxUnscaledPageWidth(0), maxUnscaledPageHeight(0),
      maxPageWidth(0), totalDocHeight(0), topPage(0), scrollX(0), scrollY(0), zoom(kDefaultZoom),
      dpi(0), rotate(0), selectPage(0), selectUlx(0), selectUly(0), selectLrx(0), selectLry(0),
      dragging(0), dragMovesLeft(1), dragMovesTop(1), historyCurrent(kHistorySize - 1),
      historyBackCount(0), historyForwardCount(0), pages(new PtrList()), currentTile(nullptr) {
  // historyCurrent starts at 49, so the first relayout that adds to the history writes entry 0:
  // (49 + 1) % 50. The null names let that entry's old name be deleted without a check.
  for (HistoryEntry &entry : history) {
    entry.fileName = nullptr;
    entry.page = 0;
  }
  // Copied before the raster device is made, which is handed the member and not the caller's
  // array.
  std::memcpy(paperColor, paperColorA, 4);
  // Incremental updates are on, so a flush during a render calls onTileRendered with this core.
  rasterDevice = new CoreOutputDev(format, rowPad, reverseVideo, paperColor, true,
                                   &PDFCore::onTileRendered, this);
  // A viewer shows the whole page: its text and its images, as the page-image export does.
  rasterDevice->setTextRendering(true);
  rasterDevice->setDrawAllImages(true);
  rasterDevice->beginDocument(nullptr);
}

// The cached pages go before the document, as in adoptDocument.
PDFCore::~PDFCore() {
  deletePages();
  delete pages;
  delete document;
  for (HistoryEntry &entry : history) {
    delete entry.fileName;
  }
  delete rasterDevice;
}

PDFCoreTile *PDFCore::makeTile(int xDestA, int yDestA) {
  return new PDFCoreTile(xDestA, yDestA);
}

void PDFCore::tileChanged(PDFCoreTile *, int, int, int, int) {}

bool PDFCore::fileChangedOnDisk() {
  return false;
}

//------------------------------------------------------------------------ documents

int PDFCore::openFile(const ByteString *fileName, const ByteString *ownerPassword,
                      const ByteString *userPassword) {
  showBusy(true);
  // The document is given a clone of the name, or an empty name for null, not the caller's own
  // string.
  PdfDocument *newDocument = new PdfDocument(fileName ? fileName->clone() : new ByteString(),
                                             ownerPassword, userPassword, this);
  const int result = adoptDocument(newDocument);
  showBusy(false);
  return result;
}

int PDFCore::openStream(BaseStream *stream, const ByteString *ownerPassword,
                        const ByteString *userPassword) {
  showBusy(true);
  PdfDocument *newDocument = new PdfDocument(stream, ownerPassword, userPassword, this);
  const int result = adoptDocument(newDocument);
  showBusy(false);
  return result;
}

// Takes over the new document either way: a failed one is deleted once its error code is read, and
// the old document and its pages stay as they were. On success the old pages are gone and nothing
// is cached until the next relayout.
int PDFCore::adoptDocument(PdfDocument *newDocument) {
  if (!newDocument->ok()) {
    const int error = newDocument->errorCode();
    delete newDocument;
    return error;
  }
  // The cached pages go first: their text may still point at the old document's fonts.
  deletePages();
  delete document;
  document = newDocument;
  rasterDevice->beginDocument(document->xref());
  // No page has this number, so in single-page mode the next relayout sees a change of page.
  topPage = -99;
  maxUnscaledPageWidth = maxUnscaledPageHeight = 0;
  DocCatalog *catalog = document->catalog();
  // The largest width and height are found separately, with each page turned by its own rotation,
  // so they may come from two pages: 612 x 792 and 842 x 595 give 842 x 792.
  for (int n = 1; n <= document->pageCount(); ++n) {
    const PdfPage *page = catalog->page(n);
    const PageRect box = page->shownBox();
    double w = box.x2 - box.x1, h = box.y2 - box.y1;
    if (quarterTurn(page->rotate())) {
      std::swap(w, h);
    }
    maxUnscaledPageWidth = std::max(maxUnscaledPageWidth, w);
    maxUnscaledPageHeight = std::max(maxUnscaledPageHeight, h);
  }
  return 0;
}

void PDFCore::closeDocument() {
  if (!document) {
    return;
  }
  deletePages();
  delete document;
  document = nullptr;
  rasterDevice->reset();
  topPage = -99;
  scrollX = scrollY = 0;
  // With no page left in the cache this paints the whole window as background.
  repaintArea(0, 0, drawAreaWidth, drawAreaHeight, true);
  refreshScrollbars();
}

void PDFCore::deletePages() {
  while (pages->count() > 0) {
    delete static_cast<PDFCorePageCache *>(pages->removeAt(pages->count() - 1));
  }
}

//------------------------------------------------------------------------ page geometry

int PDFCore::pageRotation(int page) const {
  return document->catalog()->page(page)->combinedRotation(rotate);
}

void PDFCore::pagePixelSize(int page, int rotation, double dpiA, long long *width,
                            long long *height) const {
  const PageRect box = document->catalog()->page(page)->shownBox();
  // Sides under one pixel count as one; the layout's resolution keeps them within an int.
  auto pixels = [](double v) {
    // Compared before the cast, because converting a double beyond the integer's range is
    // undefined. A NaN fails both tests and counts as one pixel.
    return v >= INT_MAX ? static_cast<long long>(INT_MAX)
           : v >= 1     ? static_cast<long long>(v)
                        : 1LL;
  };
  // Points are 72 to the inch, and the added half rounds to the nearest pixel: a side of 595 at 90
  // dpi is 743.75, so 744.
  long long w = pixels((box.x2 - box.x1) * dpiA / 72 + 0.5);
  long long h = pixels((box.y2 - box.y1) * dpiA / 72 + 0.5);
  if (quarterTurn(rotation)) {
    std::swap(w, h);
  }
  *width = w;
  *height = h;
}

double PDFCore::layoutDpi(int topPageA, double zoomA, int rotation) const {
  double uw, uh;
  // The largest sides already include each page's own rotation, so only the view's is applied to
  // them; a single page's crop box below needs both.
  if (continuousMode) {
    uw = maxUnscaledPageWidth;
    uh = maxUnscaledPageHeight;
    if (quarterTurn(rotation)) {
      std::swap(uw, uh);
    }
  } else {
    const PdfPage *page = document->catalog()->page(topPageA);
    const PageRect box = page->shownBox();
    uw = box.x2 - box.x1;
    uh = box.y2 - box.y1;
    if (quarterTurn(page->combinedRotation(rotation))) {
      std::swap(uw, uh);
    }
  }
  double dpiA;
  if (zoomA == kZoomFitPage) {
    const int h = continuousMode ? drawAreaHeight - kContinuousPageSpacing : drawAreaHeight;
    // The smaller fit wins, so that neither side outgrows the window: a 612 x 792 page in an 800 x
    // 600 window in single-page mode gets min(94.1, 54.5) = 54.5 dpi.
    dpiA = std::min(drawAreaWidth / uw * 72, h / uh * 72);
  } else if (zoomA == kZoomFitWidth) {
    dpiA = drawAreaWidth / uw * 72;
  } else {
    // A percentage of 72 dpi: the default zoom of 125 gives 90.
    dpiA = zoomA * 0.01 * 72;
  }
  // An empty crop box gives no usable fit: the lowest resolution then.
  if (!std::isfinite(dpiA) || dpiA <= 0) {
    // This also catches a draw area without width or height, and a zoom of zero or a negative one
    // that is neither of the two fit values.
    dpiA = 1;
  }
  dpiA = std::min(dpiA, kMaxDpi);

  // Lowered until every page position and the layout's size fit an int: the bound takes
  // every page as large as the largest side, plus the rounding and the spacing.
  const double pageCount = continuousMode ? document->pageCount() : 1;
  const double side = std::max(uw, uh) / 72;
  for (int i = 0; i < 200; ++i) {
    // For 100000 pages of 11 inches at 4608 dpi the bound is about 5.07e9, above INT_MAX; two
    // halvings bring it to 1152 dpi and 1.27e9, which fits.
    if (pageCount * (side * dpiA + 2 + kContinuousPageSpacing) <= INT_MAX) {
      return dpiA;
    }
    dpiA *= 0.5;
  }
  // Reached when the rounding and spacing alone exceed an int, which no lower resolution can cure.
  // relayout then stops.
  return 0;
}

void PDFCore::cachePage(int page, int rotation) {
  long long w, h;
  pagePixelSize(page, rotation, dpi, &w, &h);
  // A tile is at most twice the window or 1500 pixels, whichever is more, and no larger than the
  // page. In an 800 x 600 window the limit is 1600 x 1500, so a page of 765 x 990 is a single tile
  // and one 5100 wide has four columns.
  const int tileW = static_cast<int>(std::min<long long>(w, std::max(1500LL, 2LL * drawAreaWidth)));
  const int tileH =
      static_cast<int>(std::min<long long>(h, std::max(1500LL, 2LL * drawAreaHeight)));
  PDFCorePageCache *pageCache =
      new PDFCorePageCache(page, static_cast<int>(w), static_cast<int>(h), tileW, tileH);
  // The list stays in page order, because repaintArea takes the next entry as the page below.
  int i = 0;
  while (i < pages->count() && static_cast<PDFCorePageCache *>(pages->itemAt(i))->page < page) {
    ++i;
  }
  pages->insertAt(i, pageCache);
}

PDFCorePageCache *PDFCore::cachedPage(int page) const {
  for (int i = 0; i < pages->count(); ++i) {
    PDFCorePageCache *pageCache = static_cast<PDFCorePageCache *>(pages->itemAt(i));
    if (pageCache->page == page) {
      return pageCache;
    }
  }
  return nullptr;
}

void PDFCore::layoutPosition(const PDFCorePageCache *pageCache, long long *x, long long *y) const {
  long long px = 0, py = 0;
  if (continuousMode) {
    // The page is centred within the widest one, then the layout within the window: a page of 600,
    // a widest of 800 and a window of 1000 give 100 + 100 = 200.
    if (pageCache->width < maxPageWidth) {
      px += (maxPageWidth - pageCache->width) / 2;
    }
    if (maxPageWidth < drawAreaWidth) {
      px += (drawAreaWidth - maxPageWidth) / 2;
    }
    py = pageTops[pageCache->page - 1];
    if (totalDocHeight < drawAreaHeight) {
      py += (drawAreaHeight - totalDocHeight) / 2;
    }
  } else {
    if (pageCache->width < drawAreaWidth) {
      px = (drawAreaWidth - pageCache->width) / 2;
    }
    if (pageCache->height < drawAreaHeight) {
      py = (drawAreaHeight - pageCache->height) / 2;
    }
  }
  *x = px;
  *y = py;
}

//------------------------------------------------------------------------ layout

void PDFCore::relayout(int topPageA, int scrollXA, int scrollYA, double zoomA, int rotation,
                       bool force, bool addToHistory) {
  // The remainder keeps the sign of the rotation: -90 stays -90 and becomes 270 by the addition.
  rotation %= 360;
  if (rotation < 0) {
    rotation += 360;
  }
  // The two fit values are negative, so the cap leaves them alone.
  zoomA = std::min(zoomA, kMaxZoom);
  if (!document) {
    zoom = zoomA;
    rotate = rotation;
    return;
  }
  if (topPageA < 1 || topPageA > document->pageCount()) {
    return;
  }
  bool update = false;

  // A file changed on disk is read again.
  if ((force || (!continuousMode && topPageA != topPage)) && fileChangedOnDisk() &&
      document->fileName()) {
    // Copied first, since openFile replaces the document that this name is read from.
    ByteString name(*document->fileName());
    if (openFile(&name, nullptr, nullptr) == 0) {
      // The file may have fewer pages now. With none at all topPageA becomes 0 and the call ends
      // below.
      topPageA = std::min(topPageA, document->pageCount());
      update = true;
    }
    if (topPageA < 1) {
      return;
    }
  }

  const double dpiA = layoutDpi(topPageA, zoomA, rotation);
  // Checked before the stored zoom, rotation and pages are touched, so giving up here leaves them
  // as they are.
  if (dpiA <= 0) {
    return;
  }
  const int n = document->pageCount();

  // The resolution is compared as well as the zoom: in the fit modes the zoom value stays the same
  // when the window is resized, but the resolution changes and the cached tiles no longer match
  // it.
  if (force || pages->count() == 0 || (!continuousMode && topPageA != topPage) || zoomA != zoom ||
      dpiA != dpi || rotation != rotate) {
    // The selection is held in page pixels of the old layout, so it is cleared while those pages
    // are still cached.
    setSelectionBox(0, 0, 0, 0, 0);
    deletePages();
    zoom = zoomA;
    rotate = rotation;
    dpi = dpiA;
    update = true;
    if (continuousMode) {
      pageTops.assign(static_cast<size_t>(n), 0);
      maxPageWidth = totalDocHeight = 0;
      // Each top is the sum of the heights and spacings before it, with no spacing after the last
      // page: heights of 990, 765 and 990 give tops 0, 993 and 1761 and a total of 2751.
      for (int i = 1; i <= n; ++i) {
        pageTops[i - 1] = totalDocHeight;
        long long w, h;
        pagePixelSize(i, pageRotation(i), dpi, &w, &h);
        maxPageWidth = std::max(maxPageWidth, w);
        totalDocHeight += h;
        if (i < n) {
          totalDocHeight += kContinuousPageSpacing;
        }
      }
    } else {
      // A single page is cached at once because its size sets the scroll limits below. Continuous
      // mode has its totals for that and caches pages once the range to keep is known.
      cachePage(topPageA, pageRotation(topPageA));
    }
  } else if (!selectionEmpty()) {
    // Erased here, drawn again once the tiles are in place.
    xorBox(selectPage, selectUlx, selectUly, selectLrx, selectLry, kSelectionColor, nullptr);
  }

  // Scroll position within the layout.
  const long long w = drawAreaWidth, h = drawAreaHeight;
  topPage = topPageA;
  long long sx = scrollXA, sy = scrollYA;
  // Any negative y counts as the top of the page here; in single-page mode it is clamped to 0
  // below.
  if (continuousMode && scrollYA < 0) {
    sy = pageTops[topPageA - 1];
  }
  long long layoutW, layoutH;
  if (continuousMode) {
    layoutW = maxPageWidth;
    layoutH = totalDocHeight;
  } else {
    const PDFCorePageCache *pageCache = static_cast<PDFCorePageCache *>(pages->itemAt(0));
    layoutW = pageCache->width;
    layoutH = pageCache->height;
  }
  // The lower limit is applied last, because a layout smaller than the window has a negative upper
  // one: 800 in a window of 1000 gives at most -200, which then becomes 0.
  sx = std::max(0LL, std::min(sx, layoutW - w));
  sy = std::max(0LL, std::min(sy, layoutH - h));
  // The casts lose nothing, as layoutDpi keeps the layout's size within an int.
  scrollX = static_cast<int>(sx);
  scrollY = static_cast<int>(sy);

  // The pages kept: from the one above the window's upper keep band to the one below its
  // lower band.
  int pg0 = topPage, pg1 = topPage;
  if (continuousMode) {
    const long long half = h / 2;
    // The tops ascend, so the page at a given height is the one before the first top beyond it.
    // With tops 0, 993 and 1761, a window height of 600 and sy = 1000, the limits 700, 1000 and
    // 1900 give pg0 = 1, topPage = 2 and pg1 = 3.
    pg0 = n;
    for (int i = 2; i <= n; ++i) {
      if (pageTops[i - 1] > sy - half) {
        pg0 = i - 1;
        break;
      }
    }
    // The page asked for gives way to the one at the window's upper edge, which the history entry
    // below records.
    topPage = n;
    for (int i = pg0 + 1; i <= n; ++i) {
      if (pageTops[i - 1] > sy) {
        topPage = i - 1;
        break;
      }
    }
    pg1 = n;
    for (int i = topPage + 1; i <= n; ++i) {
      if (pageTops[i - 1] > sy + h + half) {
        pg1 = i - 1;
        break;
      }
    }
  }
  // Runs backwards so that a removal does not shift the entries still to be visited.
  for (int i = pages->count() - 1; i >= 0; --i) {
    PDFCorePageCache *pageCache = static_cast<PDFCorePageCache *>(pages->itemAt(i));
    if (pageCache->page < pg0 || pageCache->page > pg1) {
      delete static_cast<PDFCorePageCache *>(pages->removeAt(i));
    }
  }
  for (int pg = pg0; pg <= pg1; ++pg) {
    if (!cachedPage(pg)) {
      cachePage(pg, pageRotation(pg));
    }
  }

  // Page positions in the window.
  for (int i = 0; i < pages->count(); ++i) {
    PDFCorePageCache *pageCache = static_cast<PDFCorePageCache *>(pages->itemAt(i));
    long long px, py;
    layoutPosition(pageCache, &px, &py);
    // Negative when the page begins left of the window. Both positions have to be set before the
    // tiles are rendered, since rasterTile derives a tile's window position from them.
    pageCache->xDest = static_cast<int>(px - sx);
    pageCache->yDest = static_cast<int>(py - sy);
  }

  // Tiles outside the keep band (half a window beyond each side) go.
  const long long bandX0 = -(w / 2), bandX1 = w + w / 2;
  // In an 800 x 600 window the band runs from -400 to 1200 across and from -300 to 900 down.
  const long long bandY0 = -(h / 2), bandY1 = h + h / 2;
  for (int i = 0; i < pages->count(); ++i) {
    PDFCorePageCache *pageCache = static_cast<PDFCorePageCache *>(pages->itemAt(i));
    for (int j = pageCache->tiles->count() - 1; j >= 0; --j) {
      PDFCoreTile *tile = static_cast<PDFCoreTile *>(pageCache->tiles->itemAt(j));
      const long long x0 = static_cast<long long>(pageCache->xDest) + tile->xMin;
      const long long x1 = static_cast<long long>(pageCache->xDest) + tile->xMax;
      const long long y0 = static_cast<long long>(pageCache->yDest) + tile->yMin;
      const long long y1 = static_cast<long long>(pageCache->yDest) + tile->yMax;
      if (x1 < bandX0 || x0 > bandX1 || y1 < bandY0 || y0 > bandY1) {
        delete static_cast<PDFCoreTile *>(pageCache->tiles->removeAt(j));
      }
    }
  }

  // Missing tiles within the keep band.
  for (int i = 0; i < pages->count(); ++i) {
    PDFCorePageCache *pageCache = static_cast<PDFCorePageCache *>(pages->itemAt(i));
    const long long xd = pageCache->xDest, yd = pageCache->yDest;
    // The part of the page within the band in window pixels, with the last pixel included; a page
    // wholly outside gives x0 > x1 or y0 > y1 and is skipped.
    const long long x0 = std::max(xd, bandX0), x1 = std::min(xd + pageCache->width - 1, bandX1);
    const long long y0 = std::max(yd, bandY0), y1 = std::min(yd + pageCache->height - 1, bandY1);
    if (x0 > x1 || y0 > y1) {
      continue;
    }
    const long long tw = pageCache->tileWidth, th = pageCache->tileHeight;
    // Tiles start at multiples of the tile size, and the integer division rounds down to the one
    // holding the pixel: with tiles of 1600, page pixels 1700 to 3300 need the tiles at 1600 and
    // 3200.
    const long long tx0 = (x0 - xd) / tw * tw, tx1 = (x1 - xd) / tw * tw;
    const long long ty0 = (y0 - yd) / th * th, ty1 = (y1 - yd) / th * th;
    for (long long ty = ty0; ty <= ty1; ty += th) {
      for (long long tx = tx0; tx <= tx1; tx += tw) {
        rasterTile(pageCache, static_cast<int>(tx), static_cast<int>(ty));
      }
    }
  }

  // Tile positions in the window.
  for (int i = 0; i < pages->count(); ++i) {
    PDFCorePageCache *pageCache = static_cast<PDFCorePageCache *>(pages->itemAt(i));
    for (int j = 0; j < pageCache->tiles->count(); ++j) {
      PDFCoreTile *tile = static_cast<PDFCoreTile *>(pageCache->tiles->itemAt(j));
      // Tiles kept from an earlier call still have the position of the old scroll and are moved
      // here.
      tile->xDest = pageCache->xDest + tile->xMin;
      tile->yDest = pageCache->yDest + tile->yMin;
    }
  }

  // XOR with the same box a second time restores the pixels, so this is the counterpart of the
  // erasing above. It has to follow the rendering, so that new tiles get their part of the box
  // too.
  if (!selectionEmpty()) {
    xorBox(selectPage, selectUlx, selectUly, selectLrx, selectLry, kSelectionColor, nullptr);
  }

  // After a mere scroll `update` is false and the kept tiles are not announced to tileChanged
  // again; new ones were announced as they rendered.
  repaintArea(0, 0, drawAreaWidth, drawAreaHeight, update);
  refreshScrollbars();

  if (addToHistory) {
    // The history is a ring: the new entry overwrites the one after the current, and the forward
    // entries are given up. The back count includes the entry just written, so it is 1 after the
    // first and stops at 50.
    historyCurrent = (historyCurrent + 1) % kHistorySize;
    HistoryEntry &entry = history[historyCurrent];
    delete entry.fileName;
    // A clone, because the entry outlives the document it names.
    entry.fileName = document->fileName() ? document->fileName()->clone() : nullptr;
    entry.page = topPage;
    historyBackCount = std::min(historyBackCount + 1, kHistorySize);
    historyForwardCount = 0;
  }
}

//------------------------------------------------------------------------ tiles

void PDFCore::rasterTile(PDFCorePageCache *pageCache, int x, int y) {
  // The tiles of a page share one grid, so the corner is enough to know a tile by. One that is
  // still cached is not rendered again.
  for (int i = 0; i < pageCache->tiles->count(); ++i) {
    const PDFCoreTile *tile = static_cast<PDFCoreTile *>(pageCache->tiles->itemAt(i));
    if (tile->xMin == x && tile->yMin == y) {
      return;
    }
  }
  showBusy(true);
  PDFCoreTile *tile = makeTile(pageCache->xDest + x, pageCache->yDest + y);
  // Set before the render, whose flushes reach onTileRendered and paint this tile at its window
  // position.
  currentTile = tile;
  // The last column and row get what is left of the page: at x = 4800 of 5100 a tile is 300 wide.
  const int width = std::min(pageCache->tileWidth, pageCache->width - x);
  const int height = std::min(pageCache->tileHeight, pageCache->height - y);
  tile->xMin = x;
  tile->yMin = y;
  tile->xMax = x + width;
  tile->yMax = y + height;

  // The edge bits tell repaintArea which background around the page this tile has to paint along
  // with itself.
  tile->edges = 0;
  if (x == 0) {
    tile->edges |= kTileLeftEdge;
  }
  if (x + width == pageCache->width) {
    tile->edges |= kTileRightEdge;
  }
  const bool pageTop = y == 0, pageBottom = y + height == pageCache->height;
  if (continuousMode) {
    if (pageTop) {
      // In continuous mode only the first page borders on the window above the layout; the other
      // pages have just the gap there.
      tile->edges |= kTileTopGap | (pageCache->page == 1 ? kTileTopEdge : 0);
    }
    if (pageBottom) {
      tile->edges |=
          kTileBottomGap | (pageCache->page == document->pageCount() ? kTileBottomEdge : 0);
    }
  } else {
    tile->edges |= (pageTop ? kTileTopEdge : 0) | (pageBottom ? kTileBottomEdge : 0);
  }

  // The render paints into the window as it goes (onTileRendered).
  document->renderPageSlice(rasterDevice, pageCache->page, dpi, dpi, rotate, false, true, x, y,
                            width, height, true);
  // The device is shared by all tiles, so the pixmap, now the tile's own, and both matrices are
  // taken before anything else is rendered with it.
  tile->pixmap = rasterDevice->detachPixmap();
  for (int i = 0; i < 6; ++i) {
    tile->ctm[i] = rasterDevice->baseMatrix[i];
    tile->ictm[i] = rasterDevice->baseMatrixInverse[i];
  }
  // A flush outside a tile's render then finds no tile and paints nothing.
  currentTile = nullptr;

  if (!pageCache->links) {
    pageCache->links = document->detachLinks();
  }
  if (!pageCache->text) {
    // The text takes a render of the whole page, not of the slice, so that it also covers parts
    // without a tile. If the device is not ready the text stays null and the page's next new tile
    // tries again.
    TextOutputDev textDevice(nullptr, true, false, false);
    if (textDevice.isReady()) {
      document->renderPage(&textDevice, pageCache->page, dpi, dpi, rotate, false, true, false);
      pageCache->text = textDevice.detachLayoutPage();
    }
  }

  // Added last, so that loops over the page's tiles do not meet one without its pixmap and
  // matrices.
  pageCache->tiles->add(tile);
  showBusy(false);
}

void PDFCore::onTileRendered(void *data, int x0, int y0, int x1, int y1) {
  PDFCore *core = static_cast<PDFCore *>(data);
  PDFCoreTile *tile = core->currentTile;
  if (!tile) {
    return;
  }
  // Lent for the one paint. If it stayed set, the tile's destructor would delete a pixmap that the
  // device still owns.
  tile->pixmap = core->rasterDevice->currentPixmap();
  // The callback's corners are inclusive, hence the added one: 10 .. 19 is a width of 10.
  core->clippedPaint(tile, x0, y0, tile->xDest + x0, tile->yDest + y0, x1 - x0 + 1, y1 - y0 + 1, 0,
                     0, core->drawAreaWidth, core->drawAreaHeight, true);
  // The pixmap stays the device's until the render ends.
  tile->pixmap = nullptr;
}

//------------------------------------------------------------------------ window repaint

void PDFCore::repaintArea(int xA, int yA, int widthA, int heightA, bool update) {
  // Nothing is painted outside the window.
  const long long x0 = std::max(xA, 0), y0 = std::max(yA, 0);
  // Widened before adding, since the sum of position and size may exceed an int.
  const long long x1 =
      std::min(static_cast<long long>(xA) + widthA, static_cast<long long>(drawAreaWidth));
  const long long y1 =
      std::min(static_cast<long long>(yA) + heightA, static_cast<long long>(drawAreaHeight));
  if (x1 <= x0 || y1 <= y0) {
    return;
  }
  const int x = static_cast<int>(x0), y = static_cast<int>(y0);
  const int width = static_cast<int>(x1 - x0), height = static_cast<int>(y1 - y0);
  if (pages->count() == 0) {
    paintRect(nullptr, 0, 0, x, y, width, height);
    return;
  }
  for (int i = 0; i < pages->count(); ++i) {
    const PDFCorePageCache *pageCache = static_cast<PDFCorePageCache *>(pages->itemAt(i));
    const PDFCorePageCache *nextPage =
        i + 1 < pages->count() ? static_cast<PDFCorePageCache *>(pages->itemAt(i + 1)) : nullptr;
    for (int j = 0; j < pageCache->tiles->count(); ++j) {
      PDFCoreTile *tile = static_cast<PDFCoreTile *>(pageCache->tiles->itemAt(j));
      // From here x0 .. y1 are the tile's rectangle in the window and hide the outer names; the
      // area to repaint goes on as x, y, width and height.
      const int x0 = tile->xDest, x1 = tile->xDest + tile->xMax - tile->xMin;
      const int y0 = tile->yDest, y1 = tile->yDest + tile->yMax - tile->yMin;
      // A tile at its page's side paints the strips above and below out to the window's border, an
      // inner one just its own width, so the strips of one row meet without overlapping.
      const int left = (tile->edges & kTileLeftEdge) ? 0 : x0;
      const int right = (tile->edges & kTileRightEdge) ? drawAreaWidth : x1;
      if (tile->edges & kTileTopEdge) {
        // With the tile's top at or above the window's, y0 is zero or less, and clippedPaint
        // leaves out such an empty strip.
        clippedPaint(nullptr, 0, 0, left, 0, right - left, y0, x, y, width, height, false);
      }
      if (tile->edges & kTileBottomEdge) {
        clippedPaint(nullptr, 0, 0, left, y1, right - left, drawAreaHeight - y1, x, y, width,
                     height, false);
      } else if ((tile->edges & kTileBottomGap) && nextPage) {
        // The gap between two pages is painted once, by the tiles above it; kTileTopGap plays no
        // part here.
        clippedPaint(nullptr, 0, 0, left, y1, right - left, nextPage->yDest - y1, x, y, width,
                     height, false);
      }
      if (tile->edges & kTileLeftEdge) {
        clippedPaint(nullptr, 0, 0, 0, y0, x0, y1 - y0, x, y, width, height, false);
      }
      if (tile->edges & kTileRightEdge) {
        clippedPaint(nullptr, 0, 0, x1, y0, drawAreaWidth - x1, y1 - y0, x, y, width, height,
                     false);
      }
      if (tile->pixmap) {
        clippedPaint(tile, 0, 0, x0, y0, tile->pixmap->width(), tile->pixmap->height(), x, y, width,
                     height, update);
      }
    }
  }
}

void PDFCore::clippedPaint(PDFCoreTile *tile, int srcX, int srcY, int destX, int destY, int width,
                           int height, int clipX, int clipY, int clipWidth, int clipHeight,
                           bool update) {
  // The whole part is announced, not just what the clip leaves: the rest may scroll into view
  // later without another announcement.
  if (tile && update) {
    tileChanged(tile, srcX, srcY, width, height);
  }
  const long long x0 = std::max<long long>(destX, clipX);
  const long long y0 = std::max<long long>(destY, clipY);
  const long long x1 = std::min<long long>(static_cast<long long>(destX) + width,
                                           static_cast<long long>(clipX) + clipWidth);
  const long long y1 = std::min<long long>(static_cast<long long>(destY) + height,
                                           static_cast<long long>(clipY) + clipHeight);
  if (x1 > x0 && y1 > y0) {
    // The source moves by as much as the clip cuts off: a tile at destX = -200 clipped at 0 is
    // read from srcX + 200.
    paintRect(tile, clampToInt(srcX + (x0 - destX)), clampToInt(srcY + (y0 - destY)),
              static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
              static_cast<int>(y1 - y0));
  }
}

void PDFCore::xorBox(int page, int x0, int y0, int x1, int y1, const unsigned char *color,
                     PDFCoreTile *oneTile) {
  PDFCorePageCache *pageCache = cachedPage(page);
  if (!pageCache) {
    return;
  }
  for (int i = 0; i < pageCache->tiles->count(); ++i) {
    PDFCoreTile *tile = static_cast<PDFCoreTile *>(pageCache->tiles->itemAt(i));
    if ((oneTile && tile != oneTile) || !tile->pixmap) {
      continue;
    }
    // Subtracted as doubles, so that a corner far outside the tile cannot overflow an int.
    const double bx0 = static_cast<double>(x0) - tile->xMin;
    const double by0 = static_cast<double>(y0) - tile->yMin;
    const double bx1 = static_cast<double>(x1) - tile->xMin;
    const double by1 = static_cast<double>(y1) - tile->yMin;
    SplashRaster raster(tile->pixmap);
    raster.useFillPattern(new SplashSolidColor(color));
    SplashVectorPath path;
    path.startSubpath(bx0, by0);
    path.appendLine(bx1, by0);
    path.appendLine(bx1, by1);
    path.appendLine(bx0, by1);
    path.closeSubpath();
    // The box goes into the tile's own pixels and stays there through repaints until the same call
    // takes it out again.
    raster.fillXor(&path, false);
    // The changed part, both corners of the box included.
    const double cx0 = std::max(std::min(bx0, bx1), 0.0), cy0 = std::max(std::min(by0, by1), 0.0);
    // The added one takes in the far corner's pixel, and the limits keep the part inside the
    // pixmap, so the casts to int below stay in range.
    const double cx1 = std::min(std::max(bx0, bx1) + 1, static_cast<double>(tile->pixmap->width()));
    const double cy1 =
        std::min(std::max(by0, by1) + 1, static_cast<double>(tile->pixmap->height()));
    if (cx1 > cx0 && cy1 > cy0) {
      // This announces the change but paints nothing; the box shows in the window once the caller
      // repaints, as relayout does with repaintArea.
      tileChanged(tile, static_cast<int>(cx0), static_cast<int>(cy0), static_cast<int>(cx1 - cx0),
                  static_cast<int>(cy1 - cy0));
    }
  }
}
