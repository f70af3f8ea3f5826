// The workbook writers: a finished model becomes an Excel workbook (".xlsx") with one worksheet
// per detected table or one per page, packed from the template "excelRes.bundle" in a private
// work folder "excelTemp.XXXXXX" of the support folder.
//
// Each export keeps its strings and fonts to itself. On any failure the result is false,
// *report says why and the destination is untouched.
#ifndef QUENDRA_WRITERS_XLSXWRITER_H
#define QUENDRA_WRITERS_XLSXWRITER_H

#include <string>

#include "writers/OfficePackage.h"

class KvPdf;

// Name of the template bundle in the resource folder, and the work folders' prefix.
constexpr const char *kXlsxTemplateBundle = "excelRes.bundle";
constexpr const char *kXlsxWorkPrefix = "excelTemp";

// One worksheet per table that has cells (one empty sheet when there is none).
bool writeXlsxByTable(const KvPdf &document, const std::string &destination, std::string *report);

// One worksheet per page.
bool writeXlsxByPage(const KvPdf &document, const std::string &destination, std::string *report);

// Either layout with the package's folders, destination and zip program taken from `package`
// (its work prefix and steps are set here).
bool writeXlsxPackage(const KvPdf &document, bool sheetPerPage, OfficePackage package,
                      std::string *report);

#endif
