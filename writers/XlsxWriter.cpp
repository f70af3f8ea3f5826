/*
 * Exports a document as a workbook file, with one sheet per table or per page. Both public
 * functions pass their choice to writeWorkbook, which describes the job as an OfficePackage with a
 * single step and hands it to exportOfficePackage. That step builds the whole XlsxBook in memory,
 * then writes its parts into the work folder it receives.
 */
#include "writers/XlsxWriter.h"

#include <utility>

#include "model/KvPdf.h"
#include "writers/OfficePackage.h"
#include "writers/XlsxPageSheets.h"
#include "writers/XlsxTableSheets.h"

namespace {

bool writeWorkbook(const KvPdf &document, bool sheetPerPage, const std::string &destination,
                   std::string *report, const XlsxFolders &folders) {
  OfficePackage package;
  package.destination = destination;
  package.workPrefix = kExcelWorkPrefix;
  // The folders the book needs are made by writeXlsxBook, after its test for "xl".
  package.steps.push_back(
      [&document, sheetPerPage](const std::string &work, std::string *stepFailure) {
        const XlsxBook book = sheetPerPage ? pageBook(document) : tableBook(document);
        return writeXlsxBook(work, book, stepFailure);
      });
  return exportOfficePackage(std::move(package), folders, "excelRes.bundle", "workbook", report);
}

} // namespace

bool writeXlsxByTable(const KvPdf &document, const std::string &destination, std::string *report,
                      const XlsxFolders &folders) {
  return writeWorkbook(document, false, destination, report, folders);
}

bool writeXlsxByPage(const KvPdf &document, const std::string &destination, std::string *report,
                     const XlsxFolders &folders) {
  return writeWorkbook(document, true, destination, report, folders);
}
