// Renders arbitrary bytes. Bytes that open as a document: its first pages render with links
// onto a device that wants character calls and Type 3 procedures and holds a model page per page
// (links are collected), onto one that takes whole strings, in the graphics pass onto the
// raster device, and as page images (text drawn) onto it. Other bytes are content: run against
// a fixed set of resources (fonts of every route, images with masks and a soft mask, a form, a
// Type 3 font with a d0 glyph that draws itself and a cached d1 glyph, extended graphics
// states with blend modes, opacity and soft masks, transparency groups, shadings and a shading
// pattern) on the first two devices,
// and rendered as the content stream of a one-page PDF (200 x 200 points) with those resources
// on the raster device in the graphics pass (100 dpi, capture on).
//
// The raster device's captures must hold what page analysis relies on: every captured number
// finite, every ruling of kind 1 to 3, image regions of width x height pixels or none, and the
// paint-order numbers of paths and image regions together 0 to n - 1.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "fuzz/FuzzObjects.h"
#include "gfx/GfxInterpreter.h"
#include "gfx/OutputDev.h"
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/Memory.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "splash/SplashOutputDev.h"

namespace {

// Pages rendered per input.
const int kMaxPages = 4;
// Content longer than this is not rendered on the raster device.
const size_t kMaxContent = 1 << 16;

class ModelDev : public OutputDev {
public:
  bool isTopDown() override { return true; }
  bool wantsCharCalls() override { return true; }
  bool wantsType3Procs() override { return true; }
  void openPage(int, GfxGraphicsState *) override {
    contentModel.pages.push_back(new KvPdfPage());
  }
};

class RunDev : public OutputDev {
public:
  bool isTopDown() override { return false; }
  bool wantsCharCalls() override { return false; }
  bool wantsType3Procs() override { return false; }
};

std::string stream(const std::string &entries, const std::string &data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A one-page document (200 x 200 points) whose page resources the content runs use; with
// `content`, that is the page's content stream.
std::string pageDocument(const std::string *content) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R") +
          (content ? " /Contents 18 0 R" : "") + " >>",
      "<< /Font << /F1 5 0 R /F2 6 0 R /F3 8 0 R >> /XObject << /Im 10 0 R /Mk 11 0 R "
      "/Fm 12 0 R /Sm 13 0 R /Gi 15 0 R /Gn 16 0 R >>"
      " /ExtGState << /G0 << /BM /Multiply /ca 0.5 /CA 0.25 >> /G1 << /BM /Luminosity >>"
      " /G2 << /BM [/Nope /Screen] /ca 0 >> /G3 << /BM /Difference /CA 1.5 >>"
      " /G4 << /BM /Hue /ca -1 >> /G5 << /LW 6 /D [[0.1 0.2] 0.05] >>"
      " /G6 << /SMask << /S /Luminosity /G 17 0 R /BC [0.5] >> >>"
      " /G7 << /SMask << /S /Alpha /G 15 0 R /TR << /FunctionType 2 /Domain [0 1] /C0 [1]"
      " /C1 [0] /N 1 >> >> >> /G8 << /SMask /None >> >>"
      " /ColorSpace << /CS0 [/Pattern /DeviceRGB] /CS1 [/Indexed /DeviceRGB 1 <000000FFFFFF>]"
      " /CS2 /DeviceCMYK >>"
      " /Shading << /Sh0 << /ShadingType 3 /ColorSpace /DeviceRGB"
      " /Coords [100 100 0 100 100 80] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0]"
      " /C1 [0 0 1] /N 1 >> /Extend [true true] >>"
      " /Sh1 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0]"
      " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >>"
      " /Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB"
      " /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1]"
      " /N 1 >> >> >> >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H "
      "/DescendantFonts [7 0 R] >>",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /DW 500 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>",
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
      "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 9 0 R /b 14 0 R >> "
      "/Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 "
      "/Widths [1000 1000] >>",
      stream("", "1000 0 d0 0 0 1000 1000 re f /F3 1 Tf (a) Tj"),
      stream("/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
             "abcd"),
      stream("/Subtype /Image /Width 8 /Height 2 /ImageMask true", "ab"),
      stream("/Subtype /Form /BBox [0 0 10 10]", "/Fm Do 0 0 m 1 1 l S"),
      stream("/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
             "/SMask 10 0 R",
             "abcd"),
      stream("", "1000 0 0 0 1000 1000 d1 0 1 0 rg 0 0 500 500 re f 0 0 1000 1000 re S "
                 "/Mk Do /F3 1 Tf (ab) Tj"),
      // Transparency groups, isolated and not, and a soft mask's group that masks itself.
      stream("/Subtype /Form /BBox [0 0 150 150] /Group << /S /Transparency /I true >> "
             "/Resources 4 0 R",
             "/G0 gs 1 0 0 rg 0 0 100 100 re f /G7 gs /Sh0 sh"),
      stream("/Subtype /Form /BBox [20 20 180 180] /Group << /S /Transparency >> "
             "/Resources 4 0 R",
             "/G1 gs 0 0 1 rg 50 50 100 100 re f /Gi Do"),
      stream("/Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >> "
             "/Resources 4 0 R",
             "/Sh1 sh /G6 gs 0.5 g 10 10 50 50 re f"),
  };
  if (content) {
    objects.push_back(stream("", *content));
  }
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

PdfDocument *openDocument(const char *bytes, size_t size) {
  PdfObject none;
  none.initNull();
  // The document takes over the stream; the buffer stays the caller's.
  MemStream *stream = new MemStream(const_cast<char *>(bytes), 0, (unsigned int)size, &none);
  return new PdfDocument(stream, nullptr, nullptr);
}

void runContent(const std::vector<char> &content) {
  static const std::string resourceBytes = pageDocument(nullptr);
  static PdfDocument *resourceDoc = openDocument(resourceBytes.data(), resourceBytes.size());
  if (!resourceDoc->ok()) {
    return;
  }
  PdfPage *page = resourceDoc->catalog()->page(1);
  // A dictionary with a box, so that the content also serves as an appearance.
  PdfObject dict, box, number;
  dict.becomeDict(nullptr);
  box.becomeArray(nullptr);
  for (int v : {0, 0, 20, 20}) {
    number.initInt(v);
    box.arrayAdd(&number);
  }
  dict.dictAdd(memDupString("BBox"), &box);
  PdfObject contents;
  contents.becomeStream(new MemStream(const_cast<char *>(content.data()), 0,
                                      (unsigned int)content.size(), &dict));
  ModelDev modelDev;
  RunDev runDev;
  OutputDev *devices[2] = {&modelDev, &runDev};
  for (OutputDev *dev : devices) {
    GfxInterpreter interpreter(resourceDoc->xref(), dev, 1, page->resourceDict(), 72, 72,
                               &page->mediaBox(), nullptr, 0, nullptr, nullptr);
    interpreter.runContentStream(&contents, true);
    // The content as an annotation appearance too.
    interpreter.drawAnnotationAppearance(&contents, 10, 10, 50, 30);
  }
}

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

void checkCapture(const GlobalConfig &config) {
  // Paths and image regions share the paint order: together 0 to n - 1.
  std::vector<int> sequences;
  for (const ImageRegionRecord &r : config.maskedImageList) {
    sequences.push_back(r.sequence);
    check(r.pixels.empty() ||
          r.pixels.size() == static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
  }
  for (const PathCaptureRecord &r : config.pathList) {
    sequences.push_back(r.sequence);
  }
  std::sort(sequences.begin(), sequences.end());
  for (size_t i = 0; i < sequences.size(); ++i) {
    check(sequences[i] == static_cast<int>(i));
  }
  for (const PathCaptureRecord &r : config.pathList) {
    check(std::isfinite(r.lineWidth));
    for (const PathCaptureSegment &s : r.segments) {
      for (double v : {s.x0, s.y0, s.x1, s.y1, s.p0x, s.p0y, s.c1x, s.c1y, s.c2x, s.c2y, s.p3x,
                       s.p3y}) {
        check(std::isfinite(v));
      }
    }
  }
  for (const RulingRecord &r : config.rulingList) {
    check(r.kind >= kRulingBox && r.kind <= kRulingFilledBox);
    check(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
          std::isfinite(r.height));
  }
}

void clearCapture(GlobalConfig &config) {
  config.pathList.clear();
  config.rulingList.clear();
  config.maskedImageList.clear();
  config.paintSequence = 0;
}

// The graphics pass of a conversion over the document's first pages.
void graphicsPass(PdfDocument *doc) {
  GlobalConfig &config = *globalConfig;
  const unsigned char white[4] = {255, 255, 255, 0};
  SplashOutputDev dev(kPixelRgb8, 1, false, white, true, true);
  dev.beginDocument(doc->xref());
  const int pages = doc->pageCount() < kMaxPages ? doc->pageCount() : kMaxPages;
  for (int n = 1; n <= pages; ++n) {
    clearCapture(config);
    dev.captureGraphics = 1;
    dev.pagePainted = 0;
    doc->renderPage(&dev, n, 100, 100, 0, false, true, false);
    checkCapture(config);
  }
  clearCapture(config);
}

// Page images of the document's first pages as the image target draws them: the area shown
// (the crop box clipped to the media box, US Letter for an empty media box) scaled by the
// UserUnit, at 18 dpi with text rendering on, so that fonts load (embedded programs and
// substitutes); pages over kMaxImagePixels are skipped.
const double kMaxImagePixels = 4e6;

// The display fonts of the base-14 fonts that the shipped configuration names, where they are
// installed: the substitutes of fonts without a program.
void addDisplayFonts() {
  static const char *const kFiles[][2] = {
      {"Helvetica", "NimbusSans-Regular"},    {"Helvetica-Oblique", "NimbusSans-Italic"},
      {"Helvetica-Bold", "NimbusSans-Bold"},  {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
      {"Times-Roman", "NimbusRoman-Regular"}, {"Times-Italic", "NimbusRoman-Italic"},
      {"Times-Bold", "NimbusRoman-Bold"},     {"Times-BoldItalic", "NimbusRoman-BoldItalic"},
      {"Courier", "NimbusMonoPS-Regular"},    {"Courier-Oblique", "NimbusMonoPS-Italic"},
      {"Courier-Bold", "NimbusMonoPS-Bold"},  {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"}};
  for (const auto &f : kFiles) {
    const std::string path = std::string("/usr/share/fonts/type1/urw-base35/") + f[1] + ".t1";
    if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
      std::fclose(file);
      DisplayFontEntry *entry = new DisplayFontEntry(new ByteString(f[0]), kDisplayFontT1);
      entry->fileName = new ByteString(path.c_str());
      globalConfig->putDisplayFont(entry);
    }
  }
}

void pageImages(PdfDocument *doc) {
  static const bool fonts = (addDisplayFonts(), true);
  (void)fonts;
  const unsigned char white[4] = {255, 255, 255, 0};
  SplashOutputDev dev(kPixelRgb8, 1, false, white, true, true);
  dev.setTextRendering(true);
  dev.setDrawAllImages(true);
  dev.beginDocument(doc->xref());
  const int pages = doc->pageCount() < kMaxPages ? doc->pageCount() : kMaxPages;
  for (int n = 1; n <= pages; ++n) {
    PdfPage *page = doc->catalog()->page(n);
    const PageRect box = page->shownBox();
    const double dpi = 18 * page->userUnit();
    const double pixels = (box.x2 - box.x1) * (box.y2 - box.y1) * (dpi / 72) * (dpi / 72);
    if (pixels >= 1 && pixels <= kMaxImagePixels) {
      page->renderBox(&dev, dpi, dpi, 0, box, nullptr, doc->catalog());
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzQuietConfig();
  std::vector<char> bytes(data, data + size);
  PdfDocument *doc = openDocument(bytes.data(), bytes.size());
  if (doc->ok()) {
    ModelDev modelDev;
    RunDev runDev;
    int pages = doc->pageCount() < kMaxPages ? doc->pageCount() : kMaxPages;
    for (int n = 1; n <= pages; ++n) {
      doc->renderPage(&modelDev, n, 72, 72, 0, false, true, true);
      doc->renderPage(&runDev, n, 50, 50, 90, true, true, false);
    }
    graphicsPass(doc);
    pageImages(doc);
  } else {
    runContent(bytes);
    if (size <= kMaxContent) {
      const std::string content(bytes.data(), bytes.size());
      const std::string pdf = pageDocument(&content);
      PdfDocument *page = openDocument(pdf.data(), pdf.size());
      if (page->ok()) {
        graphicsPass(page);
      }
      delete page;
    }
  }
  delete doc;
  return 0;
}
