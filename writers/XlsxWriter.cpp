#include "writers/XlsxWriter.h"

#include <optional>

#include "base/ErrorReport.h"
#include "model/KvPdf.h"
#include "platform/FileOps.h"
#include "writers/OfficePackage.h"
#include "writers/XlsxPageSheets.h"
#include "writers/XlsxTableSheets.h"

namespace {

bool writeWorkbook(const KvPdf &document, bool sheetPerPage, const std::string &destination,
                   std::string *report, const XlsxFolders &folders) {
  OfficePackage package;
  package.destination = destination;
  package.workPrefix = "excelTemp";
  package.templateFolder = folders.templateFolder;
  package.workParent = folders.workParent;
  if (!folders.zipProgram.empty()) {
    package.zipProgram = folders.zipProgram;
  }
  std::string failure;
  if (package.templateFolder.empty()) {
    const std::optional<std::string> resources = resourceDir();
    package.templateFolder = resources ? *resources + "/excelRes.bundle" : std::string();
  }
  if (package.workParent.empty()) {
    const std::optional<std::string> support = supportDir();
    if (support) {
      package.workParent = *support;
    } else {
      failure = "no per-user support folder";
    }
  }
  // The folders the book needs are made by writeXlsxBook, after its test for "xl".
  package.steps.push_back(
      [&document, sheetPerPage](const std::string &work, std::string *stepFailure) {
        const XlsxBook book = sheetPerPage ? pageBook(document) : tableBook(document);
        return writeXlsxBook(work, book, stepFailure);
      });
  const bool ok = failure.empty() && writeOfficePackage(package, &failure);
  if (!ok) {
    reportError(-1, "Cannot write the workbook \"%s\": %s", destination.c_str(), failure.c_str());
  }
  if (report) {
    *report = failure;
  }
  return ok;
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
