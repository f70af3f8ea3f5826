#include "analysis/PageAnalysis.h"

#include "analysis/GraphicsPass.h"
#include "analysis/PageLinks.h"
#include "analysis/PagePictures.h"
#include "analysis/TableDetect.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"
#include "model/TargetFormat.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "text/TextOutputDev.h"

#include <memory>
#include <utility>

namespace {

constexpr double kTextPassDpi = 72;

void discardText(void *, const char *, int) {}

PageAnalysisObserver &analysisObserver() {
  static PageAnalysisObserver observer;
  return observer;
}

void enterStep(PageAnalysisStep step) {
  if (analysisObserver()) {
    analysisObserver()(step);
  }
}

// Whether any point of the outline lies on the page (a curve's control points stand for it).
bool onPage(const PathCaptureRecord &record, const KvPdfPage &page) {
  auto inside = [&page](double x, double y) {
    return x >= 0 && x <= page.width && y >= 0 && y <= page.height;
  };
  for (const PathCaptureSegment &s : record.segments) {
    if (s.kind == kSegmentCurve ? inside(s.p0x, s.p0y) || inside(s.c1x, s.c1y) ||
                                      inside(s.c2x, s.c2y) || inside(s.p3x, s.p3y)
                                : inside(s.x0, s.y0) || inside(s.x1, s.y1)) {
      return true;
    }
  }
  return false;
}

// The outlines of the glyphs the text leaves out, drawn on the page, go to the model page: each
// contour from where its first segment starts (a segment that does not start where the one
// before it ends begins the next), closed after its last.
void takeGlyphOutlines(GlobalConfig &config, KvPdf &model, int pageIndex) {
  if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= model.pages.size() ||
      !model.pages[static_cast<size_t>(pageIndex)]) {
    return;
  }
  KvPdfPage &page = *model.pages[static_cast<size_t>(pageIndex)];
  for (const PathCaptureRecord &record : config.glyphOutlineList) {
    if (!onPage(record, page)) {
      continue;
    }
    KvPdfGlyphOutline outline;
    outline.red = record.red;
    outline.green = record.green;
    outline.blue = record.blue;
    bool open = false;
    double endX = 0, endY = 0;
    auto point = [&outline](double x, double y) {
      outline.points.push_back(static_cast<float>(x));
      outline.points.push_back(static_cast<float>(y));
    };
    for (const PathCaptureSegment &s : record.segments) {
      const bool curve = s.kind == kSegmentCurve;
      if (!curve && s.kind != kSegmentLine) {
        continue;
      }
      const double startX = curve ? s.p0x : s.x0, startY = curve ? s.p0y : s.y0;
      if (!open || startX != endX || startY != endY) {
        if (open) {
          outline.steps.push_back(KvPdfGlyphOutline::kClose);
        }
        outline.steps.push_back(KvPdfGlyphOutline::kMove);
        point(startX, startY);
        open = true;
      }
      if (curve) {
        outline.steps.push_back(KvPdfGlyphOutline::kCurve);
        point(s.c1x, s.c1y);
        point(s.c2x, s.c2y);
        point(s.p3x, s.p3y);
        endX = s.p3x, endY = s.p3y;
      } else {
        outline.steps.push_back(KvPdfGlyphOutline::kLine);
        point(s.x1, s.y1);
        endX = s.x1, endY = s.y1;
      }
    }
    if (open) {
      outline.steps.push_back(KvPdfGlyphOutline::kClose);
      page.glyphOutlines.push_back(std::move(outline));
    }
  }
  config.glyphOutlineList.clear();
}

} // namespace

PageAnalysisObserver setPageAnalysisObserver(PageAnalysisObserver observer) {
  std::swap(observer, analysisObserver());
  return observer;
}

void analysePageGraphics(PictureContext *context, GlobalConfig &config, KvPdf &model,
                         int pageIndex, int targetFormat, bool pagePainted) {
  if (pagePainted) {
    takeGlyphOutlines(config, model, pageIndex);
    if (context) {
      if (config.maskedImageList.size() <= kBusyPageRegions ||
          config.pathList.size() <= kBusyPagePaths) {
        enterStep(PageAnalysisStep::kProcessPaths);
        processPagePaths(*context, config, model, pageIndex, targetFormat);
      }
      enterStep(PageAnalysisStep::kFillsAndMasks);
      rasterizeFillsAndMasks(*context, config, model, pageIndex, targetFormat);
      enterStep(PageAnalysisStep::kDedupeImages);
      dedupeImages(model, pageIndex);
    }
    enterStep(PageAnalysisStep::kUriLinks);
    attachUriLinks(&model, pageIndex);
    enterStep(PageAnalysisStep::kTables);
    detectTables(&model, pageIndex);
    enterStep(PageAnalysisStep::kClearGraphics);
  }
  releaseGlyphBounds(&model, pageIndex);
  if (context) {
    finishPageGraphics(*context, config);
  } else {
    clearPageGraphics(config);
    config.paintSequence = 0;
  }
}

void analyseLinksAndTables(KvPdf *model, int pageIndex) {
  attachUriLinks(model, pageIndex);
  detectTables(model, pageIndex);
}

DocumentAnalysis analyseDocument(const std::string &path, const std::string &ownerPassword,
                                 const std::string &userPassword, KvPdf *model,
                                 std::string *message) {
  ByteString owner(ownerPassword.c_str(), static_cast<int>(ownerPassword.size()));
  ByteString user(userPassword.c_str(), static_cast<int>(userPassword.size()));
  PdfDocument doc(new ByteString(path.c_str()), ownerPassword.empty() ? nullptr : &owner,
                  userPassword.empty() ? nullptr : &user);
  if (!doc.ok()) {
    if (message) {
      *message = "the document did not open (error " + std::to_string(doc.errorCode()) + ")";
    }
    return DocumentAnalysis::kRefused;
  }
  // The text pass fills the model only while it has somewhere to write: it writes nowhere.
  int sink = 0;
  TextOutputDev text(discardText, &sink, true, false);
  text.beginDocument(doc.xref());
  std::unique_ptr<PictureContext> pictures = PictureContext::forFile();
  GraphicsPass graphics(&doc);
  KvPdf &pages = text.contentModel;
  for (int n = 1; n <= doc.pageCount(); ++n) {
    doc.renderPage(&text, n, kTextPassDpi, kTextPassDpi, 0, false, true, true);
    graphics.runPage(n, *globalConfig, pages, n - 1, kTargetWord, pictures.get());
  }
  for (KvPdfPage *page : pages.pages) {
    page->owner = model;
    model->pages.push_back(page);
  }
  pages.pages.clear();
  model->fontNames.insert(pages.fontNames.begin(), pages.fontNames.end());
  model->colors.insert(pages.colors.begin(), pages.colors.end());
  return DocumentAnalysis::kDone;
}
