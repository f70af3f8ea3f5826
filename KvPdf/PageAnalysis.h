// The page-analysis steps that follow the pictures of a page, and the entry through which tools
// and tests analyse whole documents.
#ifndef QUENDRA_KVPDF_PAGEANALYSIS_H
#define QUENDRA_KVPDF_PAGEANALYSIS_H

#include <string>

class KvPdf;

// Splits the texts of page `pageIndex` at its URI links and puts them in reading order, then
// detects the page's ruled tables from globalConfig->rulingList. The conversion runs it on
// every analysed page after the page's pictures are made and before the capture lists are
// emptied.
void analyseLinksAndTables(KvPdf *model, int pageIndex);

enum class DocumentAnalysis {
  kDone,       // every page analysed into the model
  kRefused,    // the document did not open (damaged, or no password accepted)
  kUnavailable // the conversion passes are not there yet
};

// Opens the PDF file at `path` with the two passwords (either may be empty) and runs every
// page through the conversion's text pass, graphics pass and page analysis, appending one
// analysed page per PDF page to `model`. Expects globalConfig to be set. `message` (may be
// null) receives the reason when the result is not kDone.
DocumentAnalysis analyseDocument(const std::string &path, const std::string &ownerPassword,
                                 const std::string &userPassword, KvPdf *model,
                                 std::string *message);

#endif
