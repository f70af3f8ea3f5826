#include "writers/XlsxWriter.h"

#include <optional>

#include "model/KvPdf.h"
#include "platform/FileOps.h"
#include "writers/XlsxPageSheets.h"
#include "writers/XlsxTableSheets.h"

namespace {

bool writeWithBundle(const KvPdf &document, bool sheetPerPage, const std::string &destination,
                     std::string *report) {
  const std::optional<std::string> resources = resourceDir();
  if (!resources) {
    *report = "the resource folder cannot be found";
    return false;
  }
  const std::optional<std::string> support = supportDir();
  if (!support) {
    *report = "the support folder cannot be made";
    return false;
  }
  OfficePackage package;
  package.templateFolder = *resources + "/" + kXlsxTemplateBundle;
  package.workParent = *support;
  package.destination = destination;
  return writeXlsxPackage(document, sheetPerPage, std::move(package), report);
}

} // namespace

bool writeXlsxPackage(const KvPdf &document, bool sheetPerPage, OfficePackage package,
                      std::string *report) {
  package.workPrefix = kXlsxWorkPrefix;
  package.createFolders.clear();
  package.steps = {[&document, sheetPerPage](const std::string &workFolder, std::string *failure) {
    const XlsxBook book = sheetPerPage ? pageBook(document) : tableBook(document);
    return writeXlsxBook(workFolder, book, failure);
  }};
  return writeOfficePackage(package, report);
}

bool writeXlsxByTable(const KvPdf &document, const std::string &destination, std::string *report) {
  return writeWithBundle(document, false, destination, report);
}

bool writeXlsxByPage(const KvPdf &document, const std::string &destination, std::string *report) {
  return writeWithBundle(document, true, destination, report);
}
