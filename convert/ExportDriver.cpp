#include "convert/ExportDriver.h"

#include "writers/HtmlWriter.h"

ListDriver::Result ExportDriver::exportFile(const EXP_WORD_PARAM &request,
                                            const std::function<void(int)> &progress) {
  // A failed HTML row must not point at the site of an earlier one.
  lastHtmlFolder.clear();
  delegate.progress = progress;
  Result result;
  result.status = delegate.DllExportWord(&request);
  delegate.progress = nullptr;
  result.published = delegate.publishedPath();
  if (request.targetFormat == kTargetHtml) {
    result.htmlFolder = lastHtmlFolder;
  } else if (request.targetFormat == kTargetImage) {
    result.htmlFolder = result.published;
  }
  return result;
}

bool ExportDriver::isEncrypt(const EXP_WORD_PARAM &request) {
  return delegate.IsEncrypt(&request);
}

int ExportDriver::getNumPages(const EXP_WORD_PARAM &request) {
  return delegate.getNumPages(&request);
}
