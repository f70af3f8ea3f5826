/*
 * Completes a model page from what its graphics pass captured, and does so for each page of a PDF
 * opened by path. Within a page, glyph outlines come first, then pictures, links and tables; the
 * config's capture lists are emptied last because the next page fills the same ones. For a whole
 * document, text pass and graphics pass alternate page by page on one model, whose pages then move
 * to the caller's.
 */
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

// An empty std::function throws when called, so it is tested first.
void enterStep(PageAnalysisStep step) {
  if (analysisObserver()) {
    analysisObserver()(step);
  }
}

} // namespace

// The swap leaves the previous observer in the parameter; passing the returned value back in
// restores it.
PageAnalysisObserver setPageAnalysisObserver(PageAnalysisObserver observer) {
  std::swap(observer, analysisObserver());
  return observer;
}

void analysePageGraphics(PictureContext *context, GlobalConfig &config, KvPdf &model,
                         int pageIndex, int targetFormat, bool pagePainted) {
  // The glyphs the text leaves out and the links are the page's also where nothing else is
  // painted (a page of text alone).
  placeGlyphOutlines(context, config, model, pageIndex);
  if (pagePainted && context) {
    // Path processing is skipped only when both lists exceed their limits: 5000 paths with 40
    // image regions are still processed.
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
  // Deletes the page's texts and puts copies in their place, so text pointers taken earlier dangle
  // from here on.
  attachUriLinks(&model, pageIndex);
  if (pagePainted) {
    enterStep(PageAnalysisStep::kTables);
    detectTables(&model, pageIndex);
  }
  enterStep(PageAnalysisStep::kClearGraphics);
  // Must follow the link step, which cuts words at their glyph bounds.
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
  // Declared before the document, so both passwords outlive it.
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
    // The text pass goes first: it makes the model page that the graphics pass completes, PDF page
    // 1 at index 0.
    doc.renderPage(&text, n, kTextPassDpi, kTextPassDpi, 0, false, true, true);
    graphics.runPage(n, *globalConfig, pages, n - 1, kTargetWord, pictures.get());
  }
  for (KvPdfPage *page : pages.pages) {
    page->owner = model;
    model->pages.push_back(page);
  }
  // Each page now belongs to the caller's model, so the text pass's model must let go of it.
  pages.pages.clear();
  model->fontNames.insert(pages.fontNames.begin(), pages.fontNames.end());
  model->colors.insert(pages.colors.begin(), pages.colors.end());
  return DocumentAnalysis::kDone;
}
