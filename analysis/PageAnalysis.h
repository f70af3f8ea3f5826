// The page-analysis steps that follow the pictures of a page, and the entry through which tools
// and tests analyse whole documents.
#ifndef QUENDRA_ANALYSIS_PAGEANALYSIS_H
#define QUENDRA_ANALYSIS_PAGEANALYSIS_H

#include <functional>
#include <string>

class GlobalConfig;
class KvPdf;
class PictureContext;

// Splits the texts of page `pageIndex` at its URI links and puts them in reading order, then
// detects the page's ruled tables from globalConfig->rulingList. The conversion runs it on
// every analysed page after the page's pictures are made and before the capture lists are
// emptied.
void analyseLinksAndTables(KvPdf *model, int pageIndex);

// The steps of one page's analysis after its graphics pass, in the order they run.
enum class PageAnalysisStep {
  kProcessPaths,   // straight strokes to shapes, curved and shaded paths to pictures
  kFillsAndMasks,  // fills and image regions to pictures, or one whole-page picture
  kDedupeImages,   // one picture per paint sequence
  kUriLinks,       // texts split at URI link areas
  kTables,         // ruled tables from the rulings
  kClearGraphics   // capture lists, paint sequence and page picture reset
};

// Receives every step of analysePageGraphics as it starts; for tests and traces.
using PageAnalysisObserver = std::function<void(PageAnalysisStep)>;

// Installs the process-wide observer (empty: none) and returns the previous one.
PageAnalysisObserver setPageAnalysisObserver(PageAnalysisObserver observer);

// Completes model page `pageIndex` from one graphics pass. When the pass painted something:
// the outlines of the glyphs the text leaves out (those reaching onto the page), path processing (skipped only when the page holds more than 100 image regions and more than
// 1000 paths), fills and image regions, one picture per paint sequence, URI link pieces and
// tables. After every pass, painted or not, the capture lists are emptied, paintSequence is 0
// and the context's page ends, so that nothing captured leaks into the next page. Expects
// globalConfig to be `config` (table detection reads its rulings). Without a picture context
// (no picture folder) the picture steps are left out.
void analysePageGraphics(PictureContext *context, GlobalConfig &config, KvPdf &model,
                         int pageIndex, int targetFormat, bool pagePainted);

enum class DocumentAnalysis {
  kDone,   // every page analysed into the model
  kRefused // the document did not open (damaged, or no password accepted)
};

// Opens the PDF file at `path` with the two passwords (either may be empty) and runs every
// page through the conversion's text pass, graphics pass and page analysis for the Word
// target, appending one analysed page per PDF page to `model` (with its font names and
// colours). The picture files are removed again before it returns. Expects globalConfig to be
// set. `message` (may be
// null) receives the reason when the result is not kDone.
DocumentAnalysis analyseDocument(const std::string &path, const std::string &ownerPassword,
                                 const std::string &userPassword, KvPdf *model,
                                 std::string *message);

#endif
