// The workbook writers: a finished model becomes an Excel workbook (".xlsx") with one worksheet
// per detected table or one per page, packed through writeOfficePackage from the template
// "excelRes.bundle" in a private work folder "excelTemp.XXXXXX".
//
// Each export keeps its strings and fonts to itself. On any failure the result is false, the
// reason is reported (reportError) and put in *report, and the destination is untouched.
#ifndef QUENDRA_WRITERS_XLSXWRITER_H
#define QUENDRA_WRITERS_XLSXWRITER_H

#include <string>

#include "writers/OfficePackage.h"

class KvPdf;

// Folders and program the workbook writers use; an empty member takes its default: the
// resource folder's "excelRes.bundle", the per-user support folder, and "zip" from the search
// path.
using XlsxFolders = OfficeFolders;

// One worksheet per table that has cells; one empty sheet when there is none.
bool writeXlsxByTable(const KvPdf &document, const std::string &destination,
                      std::string *report = nullptr, const XlsxFolders &folders = XlsxFolders());

// One worksheet per page.
bool writeXlsxByPage(const KvPdf &document, const std::string &destination,
                     std::string *report = nullptr, const XlsxFolders &folders = XlsxFolders());

#endif
