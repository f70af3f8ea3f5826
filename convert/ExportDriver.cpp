#include "convert/ExportDriver.h"

#include "platform/UserDefaults.h"
#include "writers/HtmlWriter.h"

std::string exportFailureCause(Quendra_AppDelegate &delegate, const EXP_WORD_PARAM &request,
                               int status) {
  std::string cause;
  if (status == kExportNotOpened) {
    // A path beyond the limits is the driver's reason; otherwise the document did not open.
    cause = delegate.failureReason();
    if (cause.empty()) {
      cause = openProblemText(delegate.openProblem(&request));
    }
  } else if (status != kExportOk) {
    cause = delegate.failureReason();
  } else if (delegate.publishedPath().empty()) {
    cause = "no output was written";
  }
  if (cause.empty() && status != kExportOk) {
    cause = "status " + std::to_string(status);
  }
  return cause;
}

ListDriver::Result ExportDriver::exportFile(const EXP_WORD_PARAM &request,
                                            const std::function<void(int)> &progress) {
  // A failed HTML row must not point at the site of an earlier one.
  lastHtmlFolder.clear();
  delegate.progress = progress;
  Result result;
  result.status = delegate.DllExportWord(&request);
  delegate.progress = nullptr;
  // What the run did not take of a document kept for it.
  delegate.keepProbedDocuments(false);
  result.published = delegate.publishedPath();
  if (!result.published.empty()) {
    result.note = delegate.resultNote();
  }
  if (!cancelRequested()) {
    result.reason = exportFailureCause(delegate, request, result.status);
    // A locked row the user never gave a password for.
    if (result.reason == openProblemText(OpenProblem::kWrongPassword) &&
        request.userPassword[0] == '\0' && request.ownerPassword[0] == '\0') {
      result.reason = kNeedsPasswordCause;
    }
  }
  if (request.targetFormat == kTargetHtml) {
    result.htmlFolder = lastHtmlFolder;
  } else if (request.targetFormat == kTargetImage) {
    result.htmlFolder = result.published;
  }
  return result;
}

// The probes of the rows open the file as it is now, never a document kept for an export.
bool ExportDriver::isEncrypt(const EXP_WORD_PARAM &request) {
  delegate.keepProbedDocuments(false);
  return delegate.IsEncrypt(&request);
}

int ExportDriver::getNumPages(const EXP_WORD_PARAM &request) {
  delegate.keepProbedDocuments(false);
  return delegate.getNumPages(&request);
}

int ExportDriver::pageCountForExport(const EXP_WORD_PARAM &request) {
  delegate.keepProbedDocuments(false);
  delegate.keepProbedDocuments(true);
  return delegate.getNumPages(&request);
}

void ExportDriver::exportNotRun() { delegate.keepProbedDocuments(false); }

std::string ExportDriver::refusedEncryption(const EXP_WORD_PARAM &request) {
  delegate.keepProbedDocuments(false);
  return delegate.openProblem(&request) == OpenProblem::kAesEncrypted
             ? openProblemText(OpenProblem::kAesEncrypted)
             : "";
}
