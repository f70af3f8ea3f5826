/*
 * Runs the analysis steps of a painted page in a fixed order, from paths and fills through
 * duplicate images and links to tables. The steps work on the same model page and captured lists,
 * so their order matters. One process-wide observer hears of a step just before it starts. A
 * separate entry opens a document from a file.
 */
#include "KvPdf/PageAnalysis.h"

#include "KvPdf/PageLinks.h"
#include "KvPdf/PagePictures.h"
#include "KvPdf/TableDetect.h"
#include "pdf/ByteString.h"
#include "pdf/GlobalConfig.h"
#include "pdf/PdfDocument.h"

#include <utility>

namespace {

PageAnalysisObserver &analysisObserver() {
  static PageAnalysisObserver observer;
  return observer;
}

void enterStep(PageAnalysisStep step) {
  if (analysisObserver()) {
    analysisObserver()(step);
  }
}

} // namespace

// After the swap the parameter holds the previous observer, which the caller can set again later;
// an empty one silences the reports.
PageAnalysisObserver setPageAnalysisObserver(PageAnalysisObserver observer) {
  std::swap(observer, analysisObserver());
  return observer;
}

void analysePageGraphics(PictureContext &context, GlobalConfig &config, KvPdf &model,
                         int pageIndex, int targetFormat, bool pagePainted) {
  if (pagePainted) {
    // Skipped only when both lists exceed their limits; a page over just one still has its paths
    // processed.
    if (config.maskedImageList.size() <= kBusyPageRegions ||
        config.pathList.size() <= kBusyPagePaths) {
      enterStep(PageAnalysisStep::kProcessPaths);
      processPagePaths(context, config, model, pageIndex, targetFormat);
    }
    enterStep(PageAnalysisStep::kFillsAndMasks);
    rasterizeFillsAndMasks(context, config, model, pageIndex, targetFormat);
    enterStep(PageAnalysisStep::kDedupeImages);
    dedupeImages(model, pageIndex);
    enterStep(PageAnalysisStep::kUriLinks);
    attachUriLinks(&model, pageIndex);
    enterStep(PageAnalysisStep::kTables);
    detectTables(&model, pageIndex);
    enterStep(PageAnalysisStep::kClearGraphics);
  }
  // Unpainted pages come here too, without a reported step.
  finishPageGraphics(context, config);
}

// Links come first so that tables are detected on texts already split at them.
void analyseLinksAndTables(KvPdf *model, int pageIndex) {
  attachUriLinks(model, pageIndex);
  detectTables(model, pageIndex);
}

DocumentAnalysis analyseDocument(const std::string &path, const std::string &ownerPassword,
                                 const std::string &userPassword, KvPdf *model,
                                 std::string *message) {
  (void)model;
  ByteString owner(ownerPassword.c_str(), static_cast<int>(ownerPassword.size()));
  ByteString user(userPassword.c_str(), static_cast<int>(userPassword.size()));
  // The password strings are declared before doc and so outlive it; an empty password goes in as
  // null.
  PdfDocument doc(new ByteString(path.c_str()), ownerPassword.empty() ? nullptr : &owner,
                  userPassword.empty() ? nullptr : &user);
  if (!doc.ok()) {
    if (message) {
      *message = "the document did not open (error " + std::to_string(doc.errorCode()) + ")";
    }
    return DocumentAnalysis::kRefused;
  }
  // The text pass (text-extraction device) and the graphics pass (raster device with capture)
  // come with the conversion driver; until then no page can be analysed from a file.
  if (message) {
    *message = "the text and graphics passes of the conversion are not built yet";
  }
  return DocumentAnalysis::kUnavailable;
}
