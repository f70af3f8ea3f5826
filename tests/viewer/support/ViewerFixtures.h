// Helpers of the viewer core tests: a core whose window is a buffer in memory, small PDF files
// with coloured shapes and text, and the window the raster device's own render of the pages
// should give.
#ifndef QUENDRA_TESTS_VIEWER_SUPPORT_VIEWERFIXTURES_H
#define QUENDRA_TESTS_VIEWER_SUPPORT_VIEWERFIXTURES_H

#include <memory>
#include <string>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "viewer/PDFCore.h"

class PdfDocument;

// RGB pixels of a window or a page render, rows top-down.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels; // 3 bytes per pixel

  RgbImage() = default;
  RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 3, 0) {}
  unsigned char *at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
  const unsigned char *at(int x, int y) const {
    return &pixels[(static_cast<size_t>(y) * width + x) * 3];
  }
};

// The zoom (percent) that shows pages at 50 dpi.
constexpr double kZoomFor50Dpi = 5000.0 / 72;

// The colour the recording core paints as background (not a page colour of the fixtures).
extern const unsigned char kBackground[3];

// A viewer core on RGB pixels with white paper whose window is an RgbImage: paintRect copies
// tile pixels, or the background, into it. Busy, scroll-bar, tile and paint calls are counted,
// and paints outside the window or the tile's pixmap are counted as faults.
class RecordingCore : public PDFCore {
public:
  RecordingCore(int width, int height, bool reverseVideo = false);

  void showBusy(bool busy) override;
  PDFCoreTile *makeTile(int xDestA, int yDestA) override;
  void tileChanged(PDFCoreTile *tile, int x, int y, int width, int height) override;
  void paintRect(PDFCoreTile *tile, int srcX, int srcY, int destX, int destY, int width,
                 int height) override;
  void refreshScrollbars() override;

  // A window of a new size, filled with a colour no paint gives.
  void resizeWindow(int width, int height);
  int openPath(const std::string &path, const char *owner = nullptr, const char *user = nullptr);

  // The layout's state, for the tests.
  using PDFCore::continuousMode;
  using PDFCore::document;
  using PDFCore::dpi;
  using PDFCore::dragMovesLeft;
  using PDFCore::dragMovesTop;
  using PDFCore::historyBackCount;
  using PDFCore::historyForwardCount;
  using PDFCore::maxPageWidth;
  using PDFCore::pages;
  using PDFCore::pageTops;
  using PDFCore::rotate;
  using PDFCore::scrollX;
  using PDFCore::scrollY;
  using PDFCore::selectLrx;
  using PDFCore::selectLry;
  using PDFCore::selectPage;
  using PDFCore::selectUlx;
  using PDFCore::selectUly;
  using PDFCore::topPage;
  using PDFCore::totalDocHeight;
  using PDFCore::zoom;

  // The cached pages' numbers in order.
  std::vector<int> cachedPages() const;
  // Every tile of every cached page.
  std::vector<PDFCoreTile *> tiles() const;
  // Pixels held by all tile pixmaps together.
  long long tilePixels() const;

  RgbImage window;
  int busyDepth = 0; // showBusy(true) minus showBusy(false)
  int busyCalls = 0;
  int scrollbarCalls = 0;
  int tilesMade = 0;
  int paintCalls = 0;
  int tileChanges = 0;
  int faults = 0; // paints outside the window or the source pixmap
};

// A page of a fixture document: media box, optional crop box and rotation, and content.
struct FixturePage {
  double width = 612, height = 792;
  int rotate = 0;
  std::string content;
  std::string cropBox; // "[x0 y0 x1 y1]" or empty
  std::string annots;  // the "Annots" array, or empty
};

// A PDF of the pages with Helvetica as /F1; `catalogExtra` is added to the catalog dictionary.
std::string buildFixturePdf(const std::vector<FixturePage> &pages,
                            const std::string &catalogExtra = "");

// Content drawing shapes (rectangles, a thick diagonal stroke, a curve) in colours that depend
// on `seed`, covering the page to its edges.
std::string shapesContent(double width, double height, int seed);
// Content showing lines of Helvetica text at 12 points: line i at x, with its baseline at
// `top` - 20 i from the bottom of the page.
std::string textContent(const std::vector<std::string> &lines, double x, double top);

// The raster device's render of a whole page (crop box, links drawn) at the resolution and
// rotation, on white paper, with the device set up as the page-image export sets it (text and
// every image drawn).
RgbImage renderPageImage(PdfDocument *doc, int page, double dpi, int rotation,
                         bool reverseVideo = false);
// The peak signal-to-noise ratio in dB (99 when equal) of the pixels the core's tiles hold of
// a page against a render of the whole page; *pixels receives how many were compared (0: the
// ratio is 0).
double tilesPsnr(const RecordingCore &core, int page, const RgbImage &reference, long long *pixels);

// Draws a page render into a window at (x, y), clipped to it.
void placePage(RgbImage *window, const RgbImage &page, long long x, long long y);
// A window of the given size filled with the background.
RgbImage backgroundWindow(int width, int height);

// Pixels at which two images differ by more than `tolerance` in a component, skipping those
// for which `ignore` (when given) answers true; the first few are described in *where.
long long differingPixels(const RgbImage &a, const RgbImage &b, int tolerance,
                          bool (*ignore)(int x, int y, void *data), void *data, std::string *where);

// A configuration without a file that encodes text as UTF-8, current while it lives.
class ScopedUtf8Config {
public:
  ScopedUtf8Config();
  ~ScopedUtf8Config();
  ScopedUtf8Config(const ScopedUtf8Config &) = delete;
  ScopedUtf8Config &operator=(const ScopedUtf8Config &) = delete;

private:
  GlobalConfig config;
};

// The shared generated corpus folder with a trailing slash, or "" when it is absent.
std::string generatedCorpusDir();

// Ground truth of a generated document, read from its JSON sidecar: per page the displayed
// size, the text lines (words joined by single spaces) with x and baseline in points from the
// top-left corner, and the links.
struct SidecarLine {
  double x, baseline, size;
  std::string text;
};
struct SidecarLink {
  double left, top, right, bottom;
  std::string uri; // empty for a go-to link
  int destPage = 0;
};
struct SidecarPage {
  double width, height;
  std::vector<SidecarLine> lines;
  std::vector<SidecarLink> links;
};
// False when the sidecar cannot be read.
bool readSidecar(const std::string &jsonPath, std::vector<SidecarPage> *pages);

#endif
