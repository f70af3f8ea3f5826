// The platform-independent core of an interactive page viewer: one open document laid out in a
// window (the draw area) in single-page or continuous mode at a zoom, its visible parts
// rendered into cached tiles, and the window repainted through three operations that a
// platform subclass supplies (busy state, painting a rectangle, scroll bars). Paging, history,
// zoom to an area, rubber-band selection, text search, text extraction, links and the
// conversions between window pixels, page pixels and user space build on the layout.
//
// Page pixels: the page's crop box at the current dpi and rotation, (0, 0) at its top-left
// corner. Window pixels: the draw area. User space: the page's PDF points.
#ifndef QUENDRA_VIEWER_PDFCORE_H
#define QUENDRA_VIEWER_PDFCORE_H

#include <vector>

#include "fonts/CodeToUnicodeMap.h"
#include "splash/SplashTypes.h"

class BaseStream;
class ByteString;
class CoreOutputDev;
class LayoutPage;
class LinkAction;
class LinkTarget;
class PageLinkList;
class PdfDocument;
class PtrList;
class SplashPixmap;

// What the area around a tile belongs to.
enum TileEdge {
  kTileTopEdge = 0x01,    // the top of the layout: the window above it
  kTileBottomEdge = 0x02, // the bottom of the layout: the window below it
  kTileLeftEdge = 0x04,   // the left side of its page: the window to its left
  kTileRightEdge = 0x08,  // the right side of its page: the window to its right
  kTileTopGap = 0x10,     // the top of its page in continuous mode
  kTileBottomGap = 0x20   // the bottom of its page in continuous mode: the spacing below
};

// One rendered rectangle of a page: xMin <= x < xMax, yMin <= y < yMax in page pixels.
class PDFCoreTile {
public:
  PDFCoreTile(int xDestA, int yDestA);
  // Deletes the pixmap.
  virtual ~PDFCoreTile();
  PDFCoreTile(const PDFCoreTile &) = delete;
  PDFCoreTile &operator=(const PDFCoreTile &) = delete;

  int xMin, yMin, xMax, yMax;
  int xDest, yDest;     // window position of the top-left pixel
  int edges;            // TileEdge bits
  SplashPixmap *pixmap; // owned; null until rendered
  double ctm[6];        // user space to the tile's pixels
  double ictm[6];       // the tile's pixels to user space
};

// One laid-out page with its tiles, and its links and text taken with the first tile.
class PDFCorePageCache {
public:
  PDFCorePageCache(int pageA, int widthA, int heightA, int tileWidthA, int tileHeightA);
  // Deletes the tiles, links and text.
  ~PDFCorePageCache();
  PDFCorePageCache(const PDFCorePageCache &) = delete;
  PDFCorePageCache &operator=(const PDFCorePageCache &) = delete;

  int page;
  PtrList *tiles;    // of owned PDFCoreTile
  int xDest, yDest;  // window position of the page's top-left corner
  int width, height; // in pixels at the current resolution and rotation
  int tileWidth, tileHeight;
  PageLinkList *links; // owned; null until the first tile is rendered
  LayoutPage *text;    // owned; null until then
};

class PDFCore {
public:
  static constexpr int kContinuousPageSpacing = 3;
  static constexpr int kHistorySize = 50;
  static constexpr double kZoomFitPage = -1;
  static constexpr double kZoomFitWidth = -2;
  static constexpr double kDefaultZoom = 125;
  // The highest resolution (zoom 6400 %): zooming into ever smaller areas stops there.
  static constexpr double kMaxDpi = 4608;
  static constexpr double kMaxZoom = 6400;

  // The raster device gets the pixel format, row padding, reverse video and paper colour
  // (4 bytes in the format's order, copied), with incremental updates.
  PDFCore(SplashPixelFormat format, int rowPad, bool reverseVideo, const unsigned char *paperColor);
  // Deletes the document, the history names, the cached pages and the raster device.
  virtual ~PDFCore();
  PDFCore(const PDFCore &) = delete;
  PDFCore &operator=(const PDFCore &) = delete;

  //----- documents
  // 0 when the document opened and is now shown (nothing laid out yet), else the failed
  // document's error code; the old document then stays. The passwords (either may be null)
  // stay the caller's.
  virtual int openFile(const ByteString *fileName, const ByteString *ownerPassword,
                       const ByteString *userPassword);
  // The same for a base stream, which the core takes over.
  virtual int openStream(BaseStream *stream, const ByteString *ownerPassword,
                         const ByteString *userPassword);
  virtual void closeDocument();

  //----- view changes
  virtual void showPage(int page, double zoomA, int rotation, bool scrollToTop, bool addToHistory);
  // The target's page and position at the current zoom and rotation (zoomA and rotation are
  // not used).
  virtual void showTarget(const LinkTarget *target, double zoomA, int rotation, bool addToHistory);
  // Every view change ends here: lays the pages out at the zoom and rotation, keeps the pages
  // and tiles around the window, renders the missing ones and repaints the window. A scroll y
  // of -1 in continuous mode is the top of the page. Without a document only zoom and
  // rotation are stored; a page outside the document does nothing.
  virtual void relayout(int topPageA, int scrollXA, int scrollYA, double zoomA, int rotation,
                        bool force, bool addToHistory);
  virtual bool pageForward(int n, bool toTop);
  virtual bool pageBack(int n, bool toTop, bool toBottom);
  virtual bool showNamedTarget(const ByteString *name);
  virtual bool historyForward();
  virtual bool historyBack();
  // By 16 x n pixels.
  virtual void scrollLeftBy(int n);
  virtual void scrollRightBy(int n);
  virtual void scrollUpBy(int n);
  virtual void scrollDownBy(int n);
  virtual void screenUp();
  virtual void screenDown();
  virtual void scrollToPoint(int x, int y);
  // Zooms so that the user-space box fills the window; a box without area, or a draw area
  // without one, is ignored.
  virtual void zoomToArea(int page, double x0, double y0, double x1, double y1);
  virtual void setContinuous(bool on);
  // Each byte is one character.
  virtual bool searchBytes(const char *s, bool caseSensitive, bool next, bool backward,
                           bool onePageOnly);
  // Finds the text from the selection (or the last match with `next`, else the top page's
  // top) on, through the whole document with wrap-around unless onePageOnly, and selects it.
  virtual bool searchUnicode(const Unicode *u, int length, bool caseSensitive, bool next,
                             bool backward, bool onePageOnly);
  virtual void setInvertedColors(bool on);

  //----- supplied by the platform
  virtual void showBusy(bool busy) = 0;
  // A new tile at the window position, with corners 0 and no pixmap.
  virtual PDFCoreTile *makeTile(int xDestA, int yDestA);
  // Told of every changed part of a tile (tile pixels) before it is painted; does nothing here.
  virtual void tileChanged(PDFCoreTile *tile, int x, int y, int width, int height);
  // Copies a part of the tile's pixmap to the window, or paints background when the tile is
  // null.
  virtual void paintRect(PDFCoreTile *tile, int srcX, int srcY, int destX, int destY, int width,
                         int height) = 0;
  virtual void refreshScrollbars() = 0;
  // False here.
  virtual bool fileChangedOnDisk();

  //----- selection (page pixels of the selection page)
  // Erases the old selection and draws the new one in XOR, repaints what changed and scrolls
  // a moved edge into view. Ignored for a non-empty box on a page that is not cached.
  void setSelectionBox(int page, int ulx, int uly, int lrx, int lry);
  // Moves the dragged edges (flipping the box when an edge passes the other); ignored unless
  // on the selection page.
  void dragSelection(int page, int x, int y);
  // False for an empty selection or one whose page is not cached.
  bool selectionInUserSpace(int *page, double *x0, double *y0, double *x1, double *y1);

  //----- text and links (user space)
  // The text inside the box (owned by the caller); null when the document forbids copying.
  ByteString *textInArea(int page, double x0, double y0, double x1, double y1);
  // The action of the link at the point on a cached page, or null.
  LinkAction *linkActionAt(int page, double x, double y);

  //----- coordinates
  void userToPagePixel(int page, double x, double y, int *px, int *py);
  void pagePixelToUser(int page, int px, int py, double *x, double *y);
  bool windowToPagePixel(int wx, int wy, int *page, int *px, int *py);
  bool windowToUser(int wx, int wy, int *page, double *x, double *y);
  void userToWindow(int page, double x, double y, int *wx, int *wy);
  void pagePixelToWindow(int page, int px, int py, int *wx, int *wy);
  PDFCorePageCache *cachedPage(int page) const;

protected:
  // The selection is drawn by XOR with white.
  static constexpr unsigned char kSelectionColor[4] = {0xff, 0xff, 0xff, 0xff};

  struct HistoryEntry {
    ByteString *fileName; // owned; null for a document without one
    int page;
  };

  int adoptDocument(PdfDocument *newDocument);
  // Lays one page out (rotation: the page's own plus the view's) and inserts it in order.
  void cachePage(int page, int rotation);
  void rasterTile(PDFCorePageCache *pageCache, int x, int y);
  void repaintArea(int x, int y, int width, int height, bool update);
  void clippedPaint(PDFCoreTile *tile, int srcX, int srcY, int destX, int destY, int width,
                    int height, int clipX, int clipY, int clipWidth, int clipHeight, bool update);
  // XOR-fills the page-pixel box (both corners included) into every tile of the page, or only
  // into oneTile.
  void xorBox(int page, int x0, int y0, int x1, int y1, const unsigned char *color,
              PDFCoreTile *oneTile);
  static void onTileRendered(void *data, int x0, int y0, int x1, int y1);

  // The page's crop box in pixels at the resolution and full rotation, each side at least 1.
  void pagePixelSize(int page, int rotation, double dpiA, long long *width,
                     long long *height) const;
  // The page's own rotation plus the view's, within 0 .. 359.
  int pageRotation(int page) const;
  // The resolution of a zoom for the layout of topPageA, lowered until the layout fits an int;
  // 0 when none does.
  double layoutDpi(int topPageA, double zoomA, int rotation) const;
  // The position of the page's top-left corner in the layout, with its centring.
  void layoutPosition(const PDFCorePageCache *pageCache, long long *x, long long *y) const;
  void deletePages();
  // Repaints the page-pixel box (corners included) of a cached page.
  void repaintPageBox(const PDFCorePageCache *pageCache, int x0, int y0, int x1, int y1);
  // Opens the history entry at historyCurrent and shows its page.
  bool showHistoryEntry();
  // Searches the cached page's text: false when it is not cached or has no text.
  bool searchCachedPage(int page, const Unicode *u, int length, bool startAtTop, bool stopAtBottom,
                        bool startAtLast, bool stopAtLast, bool caseSensitive, bool backward,
                        double *xMin, double *yMin, double *xMax, double *yMax);
  // The device matrix of the page at the current dpi and rotation (crop box).
  void pageMatrix(int page, double *m) const;
  // The tile of a cached page that holds the window point, per the edge rules.
  PDFCoreTile *tileAtWindow(int wx, int wy, PDFCorePageCache **pageCache) const;
  bool selectionEmpty() const { return selectUlx == selectLrx || selectUly == selectLry; }

  PdfDocument *document;
  bool continuousMode;
  int drawAreaWidth, drawAreaHeight;
  double maxUnscaledPageWidth, maxUnscaledPageHeight;
  long long maxPageWidth, totalDocHeight;
  std::vector<long long> pageTops; // continuous mode: each page's top in the layout
  int topPage;
  int scrollX, scrollY;
  double zoom, dpi;
  int rotate;
  int selectPage, selectUlx, selectUly, selectLrx, selectLry;
  int dragging;
  int dragMovesLeft, dragMovesTop;
  HistoryEntry history[kHistorySize];
  int historyCurrent, historyBackCount, historyForwardCount;
  PtrList *pages; // of owned PDFCorePageCache, by page number
  PDFCoreTile *currentTile;
  unsigned char paperColor[4];
  CoreOutputDev *rasterDevice;
};

#endif
