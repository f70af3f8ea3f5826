#include "convert/ExportWord.h"
#include "convert/ExportInternal.h"
#include "convert/ExportSteps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "analysis/GraphicsPass.h"
#include "analysis/PagePictures.h"
#include "base/ErrorReport.h"
#include "base/Utf8Codec.h"
#include "base/WqStringFunctions.h"
#include "fonts/GlobalConfig.h"
#include "fonts/UnicodeOutputMap.h"
#include "model/KvPdf.h"
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/XrefTable.h"
#include "platform/FileOps.h"
#include "platform/Folders.h"
#include "platform/MemoryTuning.h"
#include "platform/OutputFiles.h"
#include "platform/UserDefaults.h"
#include "text/TextOutputDev.h"
#include "writers/HtmlWriter.h"
#include "writers/OfficePackage.h"
#include "writers/PptxWriter.h"
#include "writers/WordComposer.h"
#include "writers/XlsxTableSheets.h"
#include "writers/XlsxWriter.h"

namespace {

// Resolution of the text pass (the graphics pass keeps its own, GraphicsPass::kDpi).
constexpr double kTextPassDpi = 72;

// A password field as bytes: up to 32 of them, NUL-terminated or not.
ByteString requestPassword(const char (&field)[kRequestPasswordBytes]) {
  std::size_t length = 0;
  while (length < kRequestPasswordBytes - 1 && field[length] != '\0') {
    ++length;
  }
  return ByteString(field, static_cast<int>(length));
}

} // namespace

std::unique_ptr<PdfDocument> export_detail::openDocument(const EXP_WORD_PARAM *param) {
  std::optional<std::string> src = requestPath(param->srcPath);
  // Only regular files: opening a pipe without a writer would wait for ever.
  struct stat st;
  if (!src || ::stat(src->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return nullptr;
  }
  ByteString owner = requestPassword(param->ownerPassword);
  ByteString user = requestPassword(param->userPassword);
  auto name = std::make_unique<ByteString>(src->c_str());
  auto *document = new PdfDocument(name.get(), &owner, &user);
  name.release(); // the document's now
  return std::unique_ptr<PdfDocument>(document);
}

namespace {

using export_detail::openDocument;

// Bytes at the start of a file in which the PDF header is looked for.
constexpr std::size_t kHeaderSearchBytes = 1024;

// The targets whose output is one file that the driver publishes.
bool publishesFile(int target) {
  return target == kTargetText || target == kTargetWord || target == kTargetExcel ||
         target == kTargetPowerPoint;
}

// The text of errno after a failed write, or `fallback` when errno tells nothing.
std::string writeFailureText(int savedErrno, const char *fallback) {
  return savedErrno != 0 ? std::strerror(savedErrno) : fallback;
}

// The file begins (within its first kilobyte) with a PDF header.
bool hasPdfHeader(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) {
    return false;
  }
  char buffer[kHeaderSearchBytes];
  const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  const std::string head(buffer, n);
  return head.find("%PDF-") != std::string::npos;
}

// The document's encryption uses AES (crypt filters AESV2 or AESV3, or revision 5 and up).
bool usesAes(PdfDocument &doc) {
  XrefTable *xref = doc.xref();
  if (!xref) {
    return false;
  }
  PdfObject encrypt;
  xref->trailer()->dictGetResolved("Encrypt", &encrypt);
  if (!encrypt.isDict()) {
    return false;
  }
  PdfObject version, revision, filters;
  encrypt.dictGetResolved("V", &version);
  encrypt.dictGetResolved("R", &revision);
  if ((version.isInt() && version.intValue() >= 5) ||
      (revision.isInt() && revision.intValue() >= 5)) {
    return true;
  }
  encrypt.dictGetResolved("CF", &filters);
  if (!filters.isDict()) {
    return false;
  }
  for (const char *key : {"StmF", "StrF"}) {
    PdfObject name;
    encrypt.dictGetResolved(key, &name);
    if (!name.isName()) {
      continue;
    }
    PdfObject filter, method;
    filters.dictGetResolved(name.nameValue(), &filter);
    if (filter.isDict()) {
      filter.dictGetResolved("CFM", &method);
      if (method.isNameEqual("AESV2") || method.isNameEqual("AESV3")) {
        return true;
      }
    }
  }
  return false;
}

} // namespace

bool export_detail::rangeIsEmpty(const EXP_WORD_PARAM *param) {
  return !param->pageRange || param->pageRange[0] == '\0';
}

namespace {

using export_detail::rangeIsEmpty;

// The integer value of a piece of the range: leading blanks, a sign and digits; 0 when there
// are no digits. Out-of-range values saturate.
long long pieceValue(const char *begin, const char *end) {
  while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n')) {
    ++begin;
  }
  bool negative = false;
  if (begin < end && (*begin == '+' || *begin == '-')) {
    negative = *begin == '-';
    ++begin;
  }
  long long value = 0;
  for (; begin < end && *begin >= '0' && *begin <= '9'; ++begin) {
    value = std::min(value * 10 + (*begin - '0'), 1LL << 40);
  }
  return negative ? -value : value;
}

bool needsTextPass(int target) {
  return target == kTargetText || target == kTargetWord || target == kTargetExcel ||
         target == kTargetPowerPoint || target == kTargetHtml;
}

// Both workbook layouts find the ruled tables: a sheet of a page lays their cells out cell for
// cell.
bool needsGraphicsPass(int target) {
  return target == kTargetWord || target == kTargetExcel || target == kTargetPowerPoint ||
         target == kTargetHtml;
}

// The sheet of a page uses no picture.
bool needsPictures(int target, int excelMode) {
  return needsGraphicsPass(target) && !(target == kTargetExcel && excelMode != kExcelSheetPerTable);
}

// The range names the page (a piece of the range equals its number).
bool rangeNames(const char *range, int nPage) {
  if (!range) {
    return false;
  }
  const char *piece = range;
  for (;;) {
    const char *end = std::strchr(piece, ',');
    const char *pieceEnd = end ? end : piece + std::strlen(piece);
    if (pieceValue(piece, pieceEnd) == nPage && pieceEnd > piece) {
      return true;
    }
    if (!end) {
      return false;
    }
    piece = end + 1;
  }
}

// Removes a file (never a folder) at the path; errors are ignored.
void removeFileAt(const std::string &path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
    std::filesystem::remove(path, ec);
  }
}

} // namespace

// The state of one DllExportWord run, released in the order the run ends: the devices, the
// document, the configuration, then the picture folder.
struct Quendra_AppDelegate::Run {
  ~Run() {
    graphics.reset();
    textDevice.reset();
    output.reset(); // an output not published is removed
    site.reset();
    document.reset();
    if (config) {
      globalConfig = nullptr;
      config.reset();
    }
    pictures.reset();
  }

  const EXP_WORD_PARAM *param = nullptr;
  int targetFormat = -1;
  std::string outputPath; // the temporary the devices and writers fill
  std::unique_ptr<PendingOutput> output;
  std::unique_ptr<PendingOutput> site; // the HTML target's folder, made by its writer
  std::unique_ptr<PictureContext> pictures; // picture folder, removed at the end
  std::unique_ptr<GlobalConfig> config;
  std::unique_ptr<PdfDocument> document;
  std::unique_ptr<TextOutputDev> textDevice;
  std::unique_ptr<GraphicsPass> graphics; // the raster device
};

// A document a probe opened, with the source and passwords it was opened with.
struct Quendra_AppDelegate::KeptDocument {
  KeptDocument(const EXP_WORD_PARAM *param, std::unique_ptr<PdfDocument> documentA)
      : source(param->srcPath), owner(passwordText(param->ownerPassword)),
        user(passwordText(param->userPassword)), document(std::move(documentA)) {}
  ~KeptDocument() {
    std::fill(owner.begin(), owner.end(), '\0');
    std::fill(user.begin(), user.end(), '\0');
  }
  KeptDocument(const KeptDocument &) = delete;
  KeptDocument &operator=(const KeptDocument &) = delete;

  bool matches(const EXP_WORD_PARAM *param) const {
    return source == param->srcPath && owner == passwordText(param->ownerPassword) &&
           user == passwordText(param->userPassword);
  }
  static std::string passwordText(const char (&field)[kRequestPasswordBytes]) {
    return std::string(field, strnlen(field, kRequestPasswordBytes - 1));
  }

  std::wstring source;
  std::string owner, user;
  std::unique_ptr<PdfDocument> document;
};

Quendra_AppDelegate::Quendra_AppDelegate() = default;

Quendra_AppDelegate::~Quendra_AppDelegate() = default;

void Quendra_AppDelegate::keepProbedDocuments(bool keep) {
  keepProbed = keep;
  if (!keep) {
    kept.reset();
  }
}

PdfDocument *Quendra_AppDelegate::probeDocument(const EXP_WORD_PARAM *param) {
  if (!kept || !kept->matches(param)) {
    kept.reset();
    std::unique_ptr<PdfDocument> document = openDocument(param);
    if (!document) {
      return nullptr;
    }
    kept = std::make_unique<KeptDocument>(param, std::move(document));
  }
  return kept->document.get();
}

void Quendra_AppDelegate::probeDone() {
  if (!keepProbed) {
    kept.reset();
  }
}

std::unique_ptr<PdfDocument> Quendra_AppDelegate::takeDocument(const EXP_WORD_PARAM *param) {
  std::unique_ptr<KeptDocument> taken = std::move(kept);
  if (taken && taken->matches(param)) {
    return std::move(taken->document);
  }
  return openDocument(param);
}

void Quendra_AppDelegate::keepDocument(const EXP_WORD_PARAM *param,
                                       std::unique_ptr<PdfDocument> document) {
  kept = document ? std::make_unique<KeptDocument>(param, std::move(document)) : nullptr;
}

void Quendra_AppDelegate::UpDateTabView(int) {}

void Quendra_AppDelegate::pageStarted(int, int) {}

void Quendra_AppDelegate::modelComplete(const KvPdf &) {}

void Quendra_AppDelegate::forgetAfterOutOfMemory() {
  kept.reset();
}

int Quendra_AppDelegate::DllExportWord(const EXP_WORD_PARAM *param) {
  int status = kExportOk;
  try {
    status = convertFile(param);
  } catch (const std::bad_alloc &) {
    // The run's state is released by now: its devices, document and configuration, the
    // temporary output and the work folders.
    forgetAfterOutOfMemory();
    returnFreedMemory();
    if (published.empty()) {
      failure = kOutOfMemoryCause;
      status = kExportOutOfMemory;
    } else {
      // The output got its final name whole before the failure.
      failure.clear();
    }
  }
  exportStepReached(ExportStep::kRunClosed);
  return status;
}

// A run of DllExportWord, up to the release of what it holds.
int Quendra_AppDelegate::convertFile(const EXP_WORD_PARAM *param) {
  published.clear();
  failure.clear();
  note.clear();
  if (!param) {
    return kExportNotOpened;
  }
  if (param->targetFormat == kTargetHtml) {
    lastHtmlFolder.clear();
  }
  // What killed runs left is removed by a run of any target (each folder once per process);
  // the output folder's temporaries go when an output is first made there.
  removeStalePictureFolders();
  removeStaleOfficeWorkFolders();
  // Paths beyond the limits of the folders and the output are refused, never cut.
  std::optional<std::string> dst = requestPath(param->dstPath);
  std::optional<std::string> src = requestPath(param->srcPath);
  std::optional<std::string> resources = resourceDir();
  if (!dst || !src || !resources) {
    return kExportNotOpened;
  }
  if (dst->size() > kMaxDriverPathBytes) {
    failure = kOutputPathTooLong;
    return kExportNotOpened;
  }
  // A refused resolution writes nothing, not even the output folder.
  if (param->targetFormat == kTargetImage &&
      !export_detail::dpiAccepted(param->exportDpi, &failure)) {
    return kExportWriterFailed;
  }
  const std::string folder = GetDirFromFullPath(*dst);
  const std::string configPath = *resources + "/textencode.bundle/charset.config";
  if (folder.size() > kMaxDriverFolderBytes) {
    failure = kOutputPathTooLong;
    return kExportNotOpened;
  }
  if (configPath.size() > kMaxDriverFolderBytes) {
    return kExportNotOpened;
  }
  if (!folder.empty()) {
    makeDir(folder);
  }

  Run run;
  run.param = param;
  run.targetFormat = param->targetFormat;
  const bool graphicsPasses = needsGraphicsPass(run.targetFormat);
  if (needsPictures(run.targetFormat, param->excelMode)) {
    // Only the graphics pass makes pictures.
    run.pictures = PictureContext::forFile();
  }
  // A bare "-" is a file of that name, not the standard output.
  const std::string wanted = folder.empty() ? "./" + GetFileNameFromFullPath(*dst)
                                            : folder + GetFileNameFromFullPath(*dst);

  run.config = std::make_unique<GlobalConfig>(configPath.c_str());
  globalConfig = run.config.get();
  run.config->encodingBundleDir = *resources + "/textencode.bundle/";
  run.config->targetFormat = run.targetFormat;
  run.config->assignTextEncoding("UTF-8");
  if (!UnicodeOutputMapHold(run.config->textEncodingMap())) {
    return kExportOk;
  }

  run.document = takeDocument(param);
  if (!run.document || !run.document->ok()) {
    return kExportNotOpened;
  }

  std::error_code ec;
  // The text device opens the temporary again: it must not make it anew after a signal's
  // removal took it, so the two are one stretch of work.
  std::optional<ScratchWork> opening(std::in_place);
  run.output = PendingOutput::create(wanted, PendingOutput::Kind::kFile, &ec);
  if (!run.output) {
    failure = "output folder not writable (" + ec.message() + ")";
    // The image target's output is its image folder, which cannot be made there.
    return run.targetFormat == kTargetImage ? kExportWriterFailed : kExportDeviceNotReady;
  }
  run.outputPath = run.output->path();
  run.textDevice = std::make_unique<TextOutputDev>(run.outputPath.c_str(), true, false, false);
  if (run.textDevice->isReady() &&
      (run.targetFormat == kTargetHtml || run.targetFormat == kTargetImage)) {
    removeFileAt(run.outputPath);
  }
  run.textDevice->setOutputPath(run.outputPath.c_str());
  run.textDevice->beginDocument(run.document->xref());
  run.textDevice->setReservedValue(0);
  // The text target writes each page as it closes and reads no model.
  run.textDevice->setModelKept(run.targetFormat != kTargetText);
  // Only the targets whose pages are analysed find tables, whose rows are parted by glyphs.
  run.textDevice->setGlyphBoundsKept(graphicsPasses);
  if (graphicsPasses) {
    run.graphics = std::make_unique<GraphicsPass>(run.document.get());
  }
  opening.reset();
  if (!run.textDevice->isReady()) {
    failure = "the output file cannot be created";
    return kExportDeviceNotReady;
  }
  const int status = convertPages(run);
  if (status != kExportOk || cancelRequested()) {
    return status;
  }
  return publishOutput(run);
}

// After a complete run: the temporary output gets its final name.
int Quendra_AppDelegate::publishOutput(Run &run) {
  PendingOutput *output = publishesFile(run.targetFormat) ? run.output.get() : run.site.get();
  if (!output) {
    return kExportOk;
  }
  // The site's link is given room before the rename: once the output has its name, nothing
  // allocates (a failure then would leave a published output that passes for failed).
  std::string siteLink;
  if (output == run.site.get()) {
    siteLink.reserve(kMaxUniquePathBytes + 2);
  }
  std::error_code ec;
  std::optional<std::string> path = output->publish(&ec);
  if (!path) {
    failure = ec == std::errc::filename_too_long ? kOutputPathTooLong
                                                 : "the output could not be saved (" +
                                                       ec.message() + ")";
    return kExportWriterFailed;
  }
  published = std::move(*path);
  if (output == run.site.get()) {
    siteLink.assign(published).push_back('/');
    lastHtmlFolder = std::move(siteLink);
  }
  exportStepReached(ExportStep::kPublished);
  return kExportOk;
}

// Steps 7 to 10 of a run: the page loop, then the writer of the target.
int Quendra_AppDelegate::convertPages(Run &run) {
  const int first = 1;
  const int last = run.document->pageCount();
  const int divisor = std::max(1, last - first + 1);
  int selected = 0;
  for (int page = first; page <= last; ++page) {
    selected += rangeIsEmpty(run.param) || rangeNames(run.param->pageRange, page) ? 1 : 0;
  }
  const bool textPasses = needsTextPass(run.targetFormat);
  const bool graphicsPasses = run.graphics != nullptr;
  int counter = 1;
  for (int page = first; page <= last; ++page) {
    if (!isInRange(run.param, page) && !rangeIsEmpty(run.param)) {
      continue;
    }
    if (run.targetFormat == kTargetImage) {
      // The export writes the images of every selected page, sends their start and progress
      // and reads the cancel request; the other pages need no pass and there is no writer. It
      // draws the document opened here.
      keepDocument(run.param, std::move(run.document));
      return exportImageFromPdf(run.param);
    }
    pageStarted(counter, selected);
    // The page's pictures are written in one stretch (see ScratchWork).
    ScratchWork pageWork;
    export_detail::reportedShownBox(run.document->catalog()->page(page), page);
    if (textPasses) {
      textPass(run, page);
    }
    if (graphicsPasses) {
      graphicsPass(run, page, counter - 1);
      // The page's analysis is over: the Word writer needs only the words of its texts.
      const size_t index = static_cast<size_t>(counter - 1);
      KvPdf &model = run.textDevice->contentModel;
      if (run.targetFormat == kTargetWord && index < model.pages.size()) {
        releaseUnwrittenText(*model.pages[index]);
      }
      if (run.pictures && !run.pictures->writeFailure().empty()) {
        failure = "a picture could not be written (" + run.pictures->writeFailure() + ")";
        return kExportWriterFailed;
      }
    }
    UpDateTabView(counter * 90 / divisor);
    if (counter == selected) {
      exportStepReached(ExportStep::kLastPageDone);
    }
    if (cancelRequested()) {
      return kExportOk;
    }
    ++counter;
  }
  // Once per file, for all its pages.
  run.textDevice->reportCharsWithoutUnicode();
  exportStepReached(ExportStep::kPagesDone);
  modelComplete(run.textDevice->contentModel);
  if (!writeOutput(run)) {
    if (cancelRequested()) {
      return kExportOk; // a writer that stopped at the cancel request: nothing is published
    }
    if (failure.empty()) {
      failure = "the output could not be written";
    }
    return kExportWriterFailed;
  }
  exportStepReached(ExportStep::kWriterDone);
  return kExportOk;
}

void Quendra_AppDelegate::textPass(Run &run, int pageNumber) {
  run.document->renderPage(run.textDevice.get(), pageNumber, kTextPassDpi, kTextPassDpi, 0, false,
                           true, true);
}

// Renders the page onto the raster device with capture on and, when it painted anything,
// completes the model page the text pass appended (pageIndex) from the captured graphics. The
// capture lists are emptied after every pass.
void Quendra_AppDelegate::graphicsPass(Run &run, int pageNumber, int pageIndex) {
  run.graphics->runPage(pageNumber, *run.config, run.textDevice->contentModel, pageIndex,
                        run.targetFormat, run.pictures.get());
}

// The writer of the target after the last page; false when it failed.
bool Quendra_AppDelegate::writeOutput(Run &run) {
  switch (run.targetFormat) {
  case kTargetText: {
    // The text device wrote the file page by page; a failed write must not pass for a result.
    errno = 0;
    if (run.textDevice->closeOutput()) {
      return true;
    }
    failure = "the output could not be written (" +
              writeFailureText(errno, "a write failed") + ")";
    return false;
  }
  case kTargetWord:
    // The document holds only the writer's bytes: the text file is closed before it runs.
    run.textDevice->closeOutput();
    errno = 0;
    if (run.textDevice->contentModel.writeWordDocument() >= 0) {
      return true;
    }
    failure = "the output could not be written (" +
              writeFailureText(errno, "a write failed") + ")";
    return false;
  case kTargetExcel:
  case kTargetPowerPoint:
  case kTargetHtml:
    return writeOfficeOrSite(run);
  default:
    return true; // no writer for an unknown target
  }
}

// The spreadsheet, presentation or HTML writer on the finished model. The packages replace the
// temporary output file whole; the site goes into a temporary folder of its own that
// publishOutput names "<title>_html".
bool Quendra_AppDelegate::writeOfficeOrSite(Run &run) {
  // The site's files, or the package's work folder, are written in one stretch.
  ScratchWork writing;
  const KvPdf &model = run.textDevice->contentModel;
  // The package holds only the archive: the text file is closed before it is replaced.
  run.textDevice->closeOutput();
  std::string report;
  bool ok = false;
  switch (run.targetFormat) {
  case kTargetExcel:
    if (run.param->excelMode == kExcelSheetPerTable) {
      ok = writeXlsxByTable(model, run.outputPath, &report);
      if (ok && sheetTables(model).empty()) {
        note = kNoRuledTableNote;
      }
    } else {
      ok = writeXlsxByPage(model, run.outputPath, &report);
    }
    break;
  case kTargetPowerPoint:
    ok = writePptx(model, run.outputPath, &report);
    break;
  case kTargetHtml: {
    const std::string &wanted = run.output->wantedPath();
    std::error_code ec;
    run.site = PendingOutput::create(GetDirFromFullPath(wanted) + GetTitleFromFullPath(wanted) +
                                         "_html",
                                     PendingOutput::Kind::kFolder, &ec);
    if (!run.site) {
      report = "the site folder cannot be created (" + ec.message() + ")";
      break;
    }
    ok = writeHtmlSite(model, run.site->path() + "/");
    if (!ok) {
      report = "a file of the site cannot be written";
    }
    break;
  }
  default:
    break;
  }
  if (!ok && !cancelRequested()) {
    failure = report.empty() ? "the output could not be written"
                             : "the output could not be written (" + report + ")";
  }
  return ok;
}

bool Quendra_AppDelegate::IsEncrypt(const EXP_WORD_PARAM *param) {
  if (!param) {
    return false;
  }
  try {
    const PdfDocument *doc = probeDocument(param);
    const bool locked = doc && !doc->ok() && doc->errorCode() == kDocEncrypted;
    probeDone();
    return locked;
  } catch (const std::bad_alloc &) {
    forgetAfterOutOfMemory();
    return false;
  }
}

int Quendra_AppDelegate::getNumPages(const EXP_WORD_PARAM *param) {
  if (!param) {
    return -1;
  }
  try {
    PdfDocument *doc = probeDocument(param);
    const int pages = doc && doc->ok() ? doc->pageCount() : -1;
    probeDone();
    return pages;
  } catch (const std::bad_alloc &) {
    forgetAfterOutOfMemory();
    return -1;
  }
}

bool Quendra_AppDelegate::isInRange(const EXP_WORD_PARAM *param, int nPage) {
  if (!param || !rangeNames(param->pageRange, nPage)) {
    return false;
  }
  if (globalConfig) {
    globalConfig->selectedPages.insert(nPage);
  }
  return true;
}

OpenProblem Quendra_AppDelegate::openProblem(const EXP_WORD_PARAM *param) {
  std::optional<std::string> src = param ? requestPath(param->srcPath) : std::nullopt;
  if (!src) {
    return OpenProblem::kUnreadablePath;
  }
  struct stat st;
  if (::stat(src->c_str(), &st) != 0) {
    return errno == EACCES ? OpenProblem::kNoPermission
           : errno == ENAMETOOLONG ? OpenProblem::kUnreadablePath
                                   : OpenProblem::kNoSuchFile;
  }
  if (S_ISDIR(st.st_mode)) {
    return OpenProblem::kFolder;
  }
  if (!S_ISREG(st.st_mode)) {
    return OpenProblem::kNotRegularFile;
  }
  if (::access(src->c_str(), R_OK) != 0) {
    return OpenProblem::kNoPermission;
  }
  if (st.st_size == 0) {
    return OpenProblem::kEmpty;
  }
  try {
    const OpenProblem problem = documentProblem(param, *src);
    probeDone();
    return problem;
  } catch (const std::bad_alloc &) {
    forgetAfterOutOfMemory();
    return OpenProblem::kOutOfMemory;
  }
}

// Why the request's document, a readable regular file at `src`, does not open.
OpenProblem Quendra_AppDelegate::documentProblem(const EXP_WORD_PARAM *param,
                                                 const std::string &src) {
  PdfDocument *doc = probeDocument(param);
  if (!doc) {
    return OpenProblem::kUnreadablePath;
  }
  if (doc->ok()) {
    return OpenProblem::kNone;
  }
  switch (doc->errorCode()) {
  case kDocEncrypted:
    return usesAes(*doc) ? OpenProblem::kAesEncrypted : OpenProblem::kWrongPassword;
  case kDocOpenFailed:
    return OpenProblem::kNoPermission;
  case kDocBadCatalog:
    return doc->catalog() && doc->catalog()->catalogFound() ? OpenProblem::kBadPageTree
                                                            : OpenProblem::kNoCatalog;
  default:
    if (doc->xref() && doc->xref()->objectsFound()) {
      return OpenProblem::kNoCatalog;
    }
    return hasPdfHeader(src) ? OpenProblem::kNoObjects : OpenProblem::kNotPdf;
  }
}

const char *openProblemText(OpenProblem problem) {
  switch (problem) {
  case OpenProblem::kNone:
    return "";
  case OpenProblem::kNoSuchFile:
    return "no such file";
  case OpenProblem::kFolder:
    return "a folder, not a file";
  case OpenProblem::kNotRegularFile:
    return "not a regular file";
  case OpenProblem::kNoPermission:
    return "permission denied";
  case OpenProblem::kEmpty:
    return "an empty file";
  case OpenProblem::kNotPdf:
    return "not a PDF (no header and no objects)";
  case OpenProblem::kNoObjects:
    return "damaged: no objects found in it";
  case OpenProblem::kNoCatalog:
    return "damaged: no document catalog found";
  case OpenProblem::kBadPageTree:
    return "damaged: its page tree is unusable";
  case OpenProblem::kAesEncrypted:
    return "encrypted with AES, which this converter does not read";
  case OpenProblem::kWrongPassword:
    return "wrong password";
  case OpenProblem::kUnreadablePath:
    return "the file name is not UTF-8 or too long";
  case OpenProblem::kOutOfMemory:
    return kOutOfMemoryCause;
  }
  return "";
}
