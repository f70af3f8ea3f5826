// Request helpers the driver and the page-image export share.
#ifndef QUENDRA_CONVERT_EXPORTINTERNAL_H
#define QUENDRA_CONVERT_EXPORTINTERNAL_H

#include <memory>
#include <optional>
#include <string>

#include "convert/ExportWord.h"
#include "pdf/PdfPage.h"

class PdfDocument;

namespace export_detail {

// The source document opened with the request's passwords; null for an unusable path.
std::unique_ptr<PdfDocument> openDocument(const EXP_WORD_PARAM *param);

// The request selects every page.
bool rangeIsEmpty(const EXP_WORD_PARAM *param);

// The page-image resolution is within kMinExportDpi..kMaxExportDpi; otherwise false with
// *problem set.
bool dpiAccepted(int dpi, std::string *problem);

// The box page `number` is drawn in (PdfPage::shownBox), after reporting what it stands in for:
// a media box without area (US Letter) and a crop box with no area inside the media box. Each
// target calls it once per page.
PageRect reportedShownBox(const PdfPage *page, int number);

} // namespace export_detail

#endif
