/*
 * Supplies both sides of the viewer tests' comparisons: what a core painted into memory, and what
 * it should have painted. Content strings from shapesContent and textContent go through
 * buildFixturePdf to become a document, which RecordingCore opens by path and paints into its
 * window. The expected side starts from renderPageImage, whose result placePage lays on a
 * backgroundWindow. differingPixels then compares finished windows, while tilesPsnr compares the
 * core's tiles with the render directly, whatever has been painted. ScopedUtf8Config installs the
 * global configuration, and readSidecar loads expected text and links from JSON.
 */
#include "viewer/support/ViewerFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/PtrList.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/PdfTestFiles.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"

// Both paintRect and backgroundWindow fill with this value, so the painted and the expected window
// agree around the pages. The header's extern declaration has to be seen first, or this const
// would be local to the file.
const unsigned char kBackground[3] = {0x20, 0x80, 0x40};

namespace {

const unsigned char kWhitePaper[4] = {0xff, 0xff, 0xff, 0};
// What a window holds where nothing was painted.
const unsigned char kUnpainted[3] = {0xfe, 0x01, 0xfe};

// Fixed notation matters because PDF numbers have no exponent form. 612 becomes "612.00", and
// anything finer than a hundredth is rounded away.
std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof(buf), "%.2f", v);
  return buf;
}

// Seven rows serve the six values of k used by shapesContent, so the shapes of one page differ in
// colour. With seed 5 and k 3 the row is 8 % 7 = 1, giving "0.10 0.30 0.90". The sum must not be
// negative, as it indexes the table.
std::string rgb(int seed, int k) {
  // Colours from a small table, away from the background and the unpainted marker.
  static const double table[][3] = {{0.9, 0.1, 0.1}, {0.1, 0.3, 0.9}, {0.95, 0.75, 0.1},
                                    {0.5, 0.1, 0.6}, {0.1, 0.6, 0.6}, {0.3, 0.3, 0.3},
                                    {0.8, 0.4, 0.2}};
  const double *c = table[(seed + k) % 7];
  return number(c[0]) + " " + number(c[1]) + " " + number(c[2]);
}

} // namespace

//------------------------------------------------------------------------ recording core

RecordingCore::RecordingCore(int width, int height, bool reverseVideo)
    : PDFCore(kPixelRgb8, 4, reverseVideo, kWhitePaper) {
  resizeWindow(width, height);
}

void RecordingCore::resizeWindow(int width, int height) {
  drawAreaWidth = width;
  drawAreaHeight = height;
  // A negative size would turn into a huge pixel count, so the buffer is clamped to zero while the
  // draw area keeps the value as given. Nothing here lays out or repaints; the window holds the
  // marker colour until paintRect is called.
  window = RgbImage(std::max(width, 0), std::max(height, 0));
  for (size_t i = 0; i < window.pixels.size(); i += 3) {
    std::copy(kUnpainted, kUnpainted + 3, &window.pixels[i]);
  }
}

// A null password reaches openFile as a null pointer, whereas "" becomes an empty ByteString, so
// the two stay distinct. The strings live until openFile returns, and its error code is passed on,
// 0 meaning success.
int RecordingCore::openPath(const std::string &path, const char *owner, const char *user) {
  ByteString name(path.c_str());
  std::unique_ptr<ByteString> ownerPw(owner ? new ByteString(owner) : nullptr);
  std::unique_ptr<ByteString> userPw(user ? new ByteString(user) : nullptr);
  return openFile(&name, ownerPw.get(), userPw.get());
}

void RecordingCore::showBusy(bool busy) {
  ++busyCalls;
  // Balanced calls bring this back to 0; a surplus showBusy(false) makes it negative rather than
  // being hidden.
  busyDepth += busy ? 1 : -1;
}

PDFCoreTile *RecordingCore::makeTile(int xDestA, int yDestA) {
  ++tilesMade;
  return PDFCore::makeTile(xDestA, yDestA);
}

void RecordingCore::tileChanged(PDFCoreTile *, int, int, int, int) {
  ++tileChanges;
}

void RecordingCore::paintRect(PDFCoreTile *tile, int srcX, int srcY, int destX, int destY,
                              int width, int height) {
  ++paintCalls;
  // The sums are widened so that a large coordinate cannot overflow and slip past the check. In a
  // window 320 wide, destX 300 with width 30 reaches 330 and is a fault. A faulty paint copies
  // nothing, so the pixels it was meant for keep their former colour.
  if (width <= 0 || height <= 0 || destX < 0 || destY < 0 ||
      static_cast<long long>(destX) + width > window.width ||
      static_cast<long long>(destY) + height > window.height) {
    ++faults;
    return;
  }
  const SplashPixmap *pixmap = tile ? tile->pixmap : nullptr;
  // A null tile asks for background and its source position is ignored. A tile that has no pixmap
  // is a fault, not background.
  if (tile &&
      (!pixmap || srcX < 0 || srcY < 0 || static_cast<long long>(srcX) + width > pixmap->width() ||
       static_cast<long long>(srcY) + height > pixmap->height())) {
    ++faults;
    return;
  }
  for (int j = 0; j < height; ++j) {
    unsigned char *out = window.at(destX, destY + j);
    if (pixmap) {
      // The address is looked up for each row, so padding at the end of the pixmap's rows does not
      // matter.
      const unsigned char *in = pixmap->pixelAddress(srcX, srcY + j);
      std::copy(in, in + 3 * static_cast<size_t>(width), out);
    } else {
      for (int i = 0; i < width; ++i) {
        std::copy(kBackground, kBackground + 3, out + 3 * i);
      }
    }
  }
}

void RecordingCore::refreshScrollbars() {
  ++scrollbarCalls;
}

std::vector<int> RecordingCore::cachedPages() const {
  std::vector<int> out;
  for (int i = 0; i < pages->count(); ++i) {
    // The list hands out untyped pointers, so the cast relies on it holding page caches and
    // nothing else.
    out.push_back(static_cast<PDFCorePageCache *>(pages->itemAt(i))->page);
  }
  return out;
}

std::vector<PDFCoreTile *> RecordingCore::tiles() const {
  std::vector<PDFCoreTile *> out;
  for (int i = 0; i < pages->count(); ++i) {
    const PDFCorePageCache *page = static_cast<PDFCorePageCache *>(pages->itemAt(i));
    for (int j = 0; j < page->tiles->count(); ++j) {
      out.push_back(static_cast<PDFCoreTile *>(page->tiles->itemAt(j)));
    }
  }
  return out;
}

long long RecordingCore::tilePixels() const {
  long long total = 0;
  for (const PDFCoreTile *tile : tiles()) {
    if (tile->pixmap) {
      // Widened before multiplying, so the product is not computed in int.
      total += static_cast<long long>(tile->pixmap->width()) * tile->pixmap->height();
    }
  }
  return total;
}

//------------------------------------------------------------------------ fixture documents

std::string buildFixturePdf(const std::vector<FixturePage> &pages,
                            const std::string &catalogExtra) {
  // Objects 1 to 3 are the catalog, page tree and shared font. Page i is object 10 + 2i and its
  // content the next number, so the third page is 14 and its stream 15. Strings in catalogExtra or
  // annots can refer to pages by these numbers.
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>";
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) {
    // Must follow the same numbering as pageObj below, or the page tree would point at the wrong
    // objects.
    kids += std::to_string(10 + 2 * i) + " 0 R ";
  }
  objects[2] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  for (size_t i = 0; i < pages.size(); ++i) {
    const FixturePage &p = pages[i];
    const int pageObj = static_cast<int>(10 + 2 * i);
    std::string dict = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(p.width) + " " +
                       number(p.height) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                       std::to_string(pageObj + 1) + " 0 R";
    if (p.rotate) {
      dict += " /Rotate " + std::to_string(p.rotate);
    }
    if (!p.cropBox.empty()) {
      dict += " /CropBox " + p.cropBox;
    }
    if (!p.annots.empty()) {
      dict += " /Annots " + p.annots;
    }
    objects[pageObj] = dict + " >>";
    // The length counts the content bytes alone; the newline before endstream is not part of the
    // stream.
    objects[pageObj + 1] = "<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" +
                           p.content + "\nendstream";
  }
  return buildClassicPdf(objects);
}

// Coordinates start at the bottom left, and later shapes cover earlier ones. The q and Q pair
// keeps colours and line width from leaking into content appended afterwards.
std::string shapesContent(double w, double h, int seed) {
  std::string s = "q\n";
  s += rgb(seed, 0) + " rg 0 0 " + number(w) + " " + number(h * 0.1) + " re f\n";
  s += rgb(seed, 1) + " rg " + number(w * 0.1) + " " + number(h * 0.2) + " " + number(w * 0.3) +
       " " + number(h * 0.25) + " re f\n";
  s += rgb(seed, 2) + " RG 7 w " + number(w * 0.05) + " " + number(h * 0.95) + " m " +
       number(w * 0.95) + " " + number(h * 0.3) + " l S\n";
  s += rgb(seed, 3) + " rg " + number(w * 0.5) + " " + number(h * 0.5) + " m " + number(w * 0.9) +
       " " + number(h * 0.55) + " " + number(w * 0.95) + " " + number(h * 0.8) + " " +
       number(w * 0.6) + " " + number(h * 0.9) + " c f\n";
  // This strip and the next have fixed thickness at the right and top edges: on a 200 by 100 page
  // they start at x = 180 and y = 85.
  s += rgb(seed, 4) + " rg " + number(w - 20) + " 0 20 " + number(h) + " re f\n";
  s += rgb(seed, 5) + " rg 0 " + number(h - 15) + " " + number(w) + " 15 re f\n";
  return s + "Q\n";
}

std::string textContent(const std::vector<std::string> &lines, double x, double top) {
  std::string s = "BT /F1 12 Tf\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string escaped;
    for (char c : lines[i]) {
      // An unescaped parenthesis or backslash would change where the PDF string ends or what it
      // holds, so "a(b" is written as "a\(b".
      if (c == '(' || c == ')' || c == '\\') {
        escaped += '\\';
      }
      escaped += c;
    }
    // Tm replaces the text matrix instead of adding to it, so each line's position is independent
    // of the one before. With top 700 the third line sits at 660.
    s += "1 0 0 1 " + number(x) + " " + number(top - 20.0 * static_cast<double>(i)) + " Tm (" +
         escaped + ") Tj\n";
  }
  return s + "ET\n";
}

//------------------------------------------------------------------------ expected windows

RgbImage renderPageImage(PdfDocument *doc, int page, double dpi, int rotation, bool reverseVideo) {
  // The device as the page-image export sets it up: text and every image drawn.
  SplashOutputDev device(kPixelRgb8, 1, reverseVideo, kWhitePaper, true, true);
  device.setTextRendering(true);
  device.setDrawAllImages(true);
  device.beginDocument(doc->xref());
  doc->renderPage(&device, page, dpi, dpi, rotation, false, true, true);
  const SplashPixmap *pixmap = device.currentPixmap();
  // The pixels are copied because the pixmap is reached through the local device, which is gone
  // once this returns.
  RgbImage image(pixmap->width(), pixmap->height());
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const unsigned char *p = pixmap->pixelAddress(x, y);
      std::copy(p, p + 3, image.at(x, y));
    }
  }
  return image;
}

// Tile pixel (0, 0) is matched with the reference at the tile's xMin and yMin, so the reference
// must have the same resolution and rotation as the core's pages.
double tilesPsnr(const RecordingCore &core, int page, const RgbImage &reference,
                 long long *pixels) {
  double squares = 0;
  long long count = 0;
  for (int i = 0; i < core.pages->count(); ++i) {
    const PDFCorePageCache *cache = static_cast<PDFCorePageCache *>(core.pages->itemAt(i));
    if (cache->page != page) {
      continue;
    }
    for (int j = 0; j < cache->tiles->count(); ++j) {
      const PDFCoreTile *tile = static_cast<PDFCoreTile *>(cache->tiles->itemAt(j));
      if (!tile->pixmap) {
        continue;
      }
      // The smallest limit wins: a tile spanning 256 to 512 with a pixmap 256 wide, against a
      // reference 425 wide, compares 169 columns. A tile starting beyond the reference gives a
      // negative width and the loops do not run.
      const int w =
          std::min({tile->xMax - tile->xMin, tile->pixmap->width(), reference.width - tile->xMin});
      const int h = std::min(
          {tile->yMax - tile->yMin, tile->pixmap->height(), reference.height - tile->yMin});
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const unsigned char *a = tile->pixmap->pixelAddress(x, y);
          const unsigned char *b = reference.at(tile->xMin + x, tile->yMin + y);
          for (int k = 0; k < 3; ++k) {
            const double d = static_cast<double>(a[k]) - b[k];
            squares += d * d;
          }
          ++count;
        }
      }
    }
  }
  *pixels = count;
  if (count == 0) {
    return 0;
  }
  const double mse = squares / (3.0 * static_cast<double>(count));
  // Equal pixels would divide by zero, hence the fixed 99. If every component is off by 2, the
  // mean square is 4 and the result about 42.1 dB.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The position may be negative, as for a page scrolled partly out: with x = -30, page column 30
// lands in window column 0. Bounds are tested in long long before narrowing to int, so a far-off
// position cannot wrap into the window.
void placePage(RgbImage *window, const RgbImage &page, long long x, long long y) {
  for (int j = 0; j < page.height; ++j) {
    const long long wy = y + j;
    if (wy < 0 || wy >= window->height) {
      continue;
    }
    for (int i = 0; i < page.width; ++i) {
      const long long wx = x + i;
      if (wx >= 0 && wx < window->width) {
        std::copy(page.at(i, j), page.at(i, j) + 3,
                  window->at(static_cast<int>(wx), static_cast<int>(wy)));
      }
    }
  }
}

RgbImage backgroundWindow(int width, int height) {
  RgbImage image(width, height);
  for (size_t i = 0; i < image.pixels.size(); i += 3) {
    std::copy(kBackground, kBackground + 3, &image.pixels[i]);
  }
  return image;
}

// Returns -1 when the sizes differ, so test for exactly 0 to establish equality. In that case
// *where is overwritten, but pixel descriptions are appended, so start with an empty string. A
// null where is accepted.
long long differingPixels(const RgbImage &a, const RgbImage &b, int tolerance,
                          bool (*ignore)(int x, int y, void *data), void *data,
                          std::string *where) {
  if (a.width != b.width || a.height != b.height) {
    if (where) {
      *where = "sizes differ";
    }
    return -1;
  }
  long long count = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const unsigned char *p = a.at(x, y), *q = b.at(x, y);
      bool same = true;
      for (int k = 0; k < 3; ++k) {
        // Bytes are promoted to int before subtracting, so the difference can be negative. With
        // tolerance 2, 100 against 102 matches and 100 against 103 does not.
        same = same && std::abs(p[k] - q[k]) <= tolerance;
      }
      // The callback is consulted for pixels that already differ, so it cannot be used to visit
      // the whole image.
      if (same || (ignore && ignore(x, y, data))) {
        continue;
      }
      if (where && count < 5) {
        char buf[120];
        std::snprintf(buf, sizeof(buf), " (%d,%d): %d %d %d vs %d %d %d;", x, y, p[0], p[1], p[2],
                      q[0], q[1], q[2]);
        *where += buf;
      }
      ++count;
    }
  }
  return count;
}

//------------------------------------------------------------------------ configuration, corpus

ScopedUtf8Config::ScopedUtf8Config() : config("/nonexistent/quendra.conf") {
  config.assignTextEncoding("UTF-8");
  // No display fonts are configured: the raster device's messages about them are dropped.
  config.assignErrQuiet(true);
  // The global points into this object, so it must outlive whatever uses the configuration;
  // declare it before the core, as locals are destroyed in reverse order.
  globalConfig = &config;
}

ScopedUtf8Config::~ScopedUtf8Config() {
  // Cleared before the member is destroyed. The previous pointer is not restored, so two of these
  // must not overlap.
  globalConfig = nullptr;
}

std::string generatedCorpusDir() {
  const std::string dir = std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/";
  std::error_code ec;
  // The error_code overload makes a missing folder answer false instead of throwing.
  return std::filesystem::is_directory(dir, ec) ? dir : std::string();
}

// Python flattens the JSON into tab-separated rows: P opens a page, and the T (text) and L (link)
// rows after it belong to that page. Pages are appended, so pass an empty vector; a document
// without pages then returns false.
bool readSidecar(const std::string &jsonPath, std::vector<SidecarPage> *pages) {
  static const char kScript[] =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
      "out=[]\n"
      "for p in d['pages']:\n"
      "  out.append('P\\t%r\\t%r' % (p['width'], p['height']))\n"
      "  for l in p.get('line_details', []):\n"
      "    size = max([r.get('size', 0) for r in l.get('runs', [])] + [0])\n"
      "    out.append('T\\t%r\\t%r\\t%r\\t%s' % (l['x'], l['baseline'], size,\n"
      "               ' '.join(l['text'].split())))\n"
      "  for k in p.get('links', []):\n"
      "    r = k['rect']\n"
      "    t = 'U\\t' + k['uri'] if 'uri' in k else 'D\\t%d' % k['dest']['page']\n"
      "    out.append('L\\t%r\\t%r\\t%r\\t%r\\t%s' % (r[0], r[1], r[2], r[3], t))\n"
      "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\n";
  std::string out;
  // The path travels as an argument, not as part of the script, so quotes in it need no escaping.
  // A failed run leaves *pages untouched.
  if (runProgram({"/usr/bin/python3", "-c", kScript, jsonPath}, &out, 60) != 0) {
    return false;
  }
  std::istringstream in(out);
  std::string row;
  while (std::getline(in, row)) {
    std::vector<std::string> f;
    std::istringstream fields(row);
    std::string field;
    // A trailing empty field is not produced by getline, so a text line with blank text yields
    // four fields and is dropped by the size check below. The script collapses whitespace in the
    // text, so no tab or newline in it can split a row.
    while (std::getline(fields, field, '\t')) {
      f.push_back(field);
    }
    auto num = [&](size_t i) { return i < f.size() ? std::strtod(f[i].c_str(), nullptr) : 0.0; };
    if (f.size() >= 3 && f[0] == "P") {
      pages->push_back({num(1), num(2), {}, {}});
    } else if (f.size() >= 5 && f[0] == "T" && !pages->empty()) {
      pages->back().lines.push_back({num(1), num(2), num(3), f[4]});
    } else if (f.size() >= 7 && f[0] == "L" && !pages->empty()) {
      SidecarLink link{num(1), num(2), num(3), num(4), "", 0};
      // Field 5 tells how to read field 6: after U it is a URI, otherwise a page number, as in "D"
      // then "3" for destPage 3.
      if (f[5] == "U") {
        link.uri = f[6];
      } else {
        link.destPage = std::atoi(f[6].c_str());
      }
      pages->back().links.push_back(link);
    }
  }
  return !pages->empty();
}
