// The conversion driver: one source PDF file to one output of the chosen target, and the
// probes the application shell asks outside a conversion (locked, page count, page selected).
#ifndef QUENDRA_CONVERT_EXPORTWORD_H
#define QUENDRA_CONVERT_EXPORTWORD_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/TargetFormat.h"

class DocCatalog;
class KvPdf;
class PageImageWriter;
class PdfDocument;
class PdfPage;
class SplashOutputDev;
struct PageRect;

// Image files of the image target.
enum ImageType { kImageJpeg = 0, kImageTiff = 1, kImagePng = 2 };

// Resolutions of page images, in dots per inch, for the command line and the window alike;
// others are refused. A3 pages are written at all of them.
constexpr int kMinExportDpi = 1;
constexpr int kMaxExportDpi = 1200;

// Largest page image: sides of at most kMaxPageImageSide pixels (a row of the raster device's
// pixmap) and at most kMaxPageImagePixels pixels in all (A3 at 1200 dpi has 278 million).
constexpr int kMaxPageImageSide = 32768;
constexpr long long kMaxPageImagePixels = 1LL << 29;
// A page image of more pixels than this is drawn and written in bands of rows of at most this
// many pixels (96 MiB as RGB), so memory follows the band, not the page.
constexpr long long kPageImageBandPixels = 1LL << 25;
// Bands of a page whose resources use transparency (soft masks, opacities, blend modes) have
// at most this many pixels: its groups and masks take pixels of their own within the band.
constexpr long long kTransparentBandPixels = 1LL << 23;

// Sheets of the spreadsheet target; every non-zero value means one sheet per page.
enum ExcelMode { kExcelSheetPerTable = 0, kExcelSheetPerPage = 1 };

// Results of DllExportWord.
enum ExportStatus {
  kExportOk = 1,              // ended normally, was cancelled, or no output map for the text
  kExportNotOpened = -2,      // the document did not open, or a path is beyond the limits
  kExportDeviceNotReady = -3, // the output file cannot be created
  kExportWriterFailed = -4,   // a picture, the writer, the text file or the publishing failed
  kExportOutOfMemory = -5     // an allocation failed; what the run held is released, nothing is
                              // left behind
};

// The failure reason of a file whose conversion ran out of memory.
constexpr const char *kOutOfMemoryCause = "out of memory";

constexpr std::size_t kRequestPathChars = 1024; // wide characters, NUL included
constexpr std::size_t kRequestPasswordBytes = 33; // 32 bytes and a NUL
// Longest folder part of the output path, picture folder and configuration file path, in bytes.
constexpr std::size_t kMaxDriverFolderBytes = 255;
// Longest output path in bytes.
constexpr std::size_t kMaxDriverPathBytes = 1023;

// The failure reason of an output path beyond the limits above or of the file system.
constexpr const char *kOutputPathTooLong = "output path too long";

// The note of a workbook of one sheet per table written from a document without any ruled
// table: its one sheet is empty.
constexpr const char *kNoRuledTableNote = "no ruled table found (an empty sheet)";

// One conversion request. The sender zeroes it whole and fills it; the driver and the writers
// only read it.
struct EXP_WORD_PARAM {
  wchar_t srcPath[kRequestPathChars]; // source PDF file
  wchar_t dstPath[kRequestPathChars]; // output path, already made unique
  std::int32_t reservedInt1;
  std::int32_t reservedInt2;
  char reservedText128[128];
  char ownerPassword[kRequestPasswordBytes];
  char userPassword[kRequestPasswordBytes];
  char reservedText256[256];
  bool reservedFlag;
  std::int32_t targetFormat; // TargetFormat
  std::int32_t excelMode;    // ExcelMode, for kTargetExcel
  // Selected pages, ascending, each followed by "," ("1,3,4,"); "" (or null) for all pages.
  // Not owned by the request.
  const char *pageRange;
  std::int32_t exportDpi; // for kTargetImage
  std::int32_t imageType; // ImageType, for kTargetImage
};

// Why a document does not open (openProblem).
enum class OpenProblem {
  kNone,           // it opens
  kNoSuchFile,     // nothing at the path
  kFolder,         // a folder
  kNotRegularFile, // a pipe, a device or a socket: not read, as it may never end or seek
  kNoPermission,   // not readable
  kEmpty,          // a file of 0 bytes
  kNotPdf,         // no header and no objects
  kNoObjects,      // a PDF header, but no object found, even by a rebuild
  kNoCatalog,      // objects, but no document catalog among them
  kBadPageTree,    // a catalog whose page tree is missing or unusable
  kAesEncrypted,   // encrypted with AES
  kWrongPassword,  // locked and no password given was accepted
  kUnreadablePath, // the path is not UTF-8 or too long
  kOutOfMemory     // the document ran out of memory while it was opened
};

// The reason of a problem as the user reads it ("no such file", ...); empty for kNone.
const char *openProblemText(OpenProblem problem);

// The application delegate: the conversion methods the list conversion, the sheets and the
// command line call. One conversion runs at a time, on the thread that calls DllExportWord.
class Quendra_AppDelegate {
public:
  Quendra_AppDelegate();
  virtual ~Quendra_AppDelegate();
  Quendra_AppDelegate(const Quendra_AppDelegate &) = delete;
  Quendra_AppDelegate &operator=(const Quendra_AppDelegate &) = delete;

  // Converts the request's source file; an ExportStatus. A failed allocation anywhere in the
  // conversion (std::bad_alloc) ends it with kExportOutOfMemory and kOutOfMemoryCause as its
  // failure reason, once everything the run held is released. The output is written under a
  // temporary name in the output folder and published whole when complete, under the output
  // path or, when that is taken, the first free of its "(n)" forms; a failed or cancelled run
  // leaves nothing under a final name. The cancel request ("ISCANCELTHREAD") is read after every
  // selected page and ends the run (status 1) without a writer; one seen before the rename leaves
  // nothing, one that comes after it leaves the output published (publishedPath names it).
  int DllExportWord(const EXP_WORD_PARAM *param);

  // True when the file stays locked with the request's passwords (no password accepted); false
  // otherwise, also when it cannot be opened for another reason (memory included). Opens the
  // document (see keepProbedDocuments).
  bool IsEncrypt(const EXP_WORD_PARAM *param);

  // The image target: every selected page (all of them for an empty range), drawn from the
  // area a viewer shows (its crop box clipped to its media box; US Letter, reported, for a
  // media box without area) scaled by its UserUnit and turned by /Rotate, at exportDpi into a
  // white RGB image of trunc(side * UserUnit * dpi / 72) pixels a side (in bands of rows when
  // it has more than the band's pixels), and written row by row as kImageJpeg at quality 0.8,
  // kImageTiff, or PNG for kImagePng and any other code, each stating dpi, named
  // "<title><ext>", "<title>(1)<ext>", ... in page order (<ext> names the data: ".jpeg",
  // ".tiff" or ".png") inside a temporary folder. Only when every page is written is the
  // folder flushed to disk and published whole as "<title>_image" (or its first free "(n)"
  // form; publishedPath then names it) beside the output path. A page that cannot be drawn or
  // written (one larger than kMaxPageImageSide a side or kMaxPageImagePixels in all, its size
  // and the limit in the reason) is reported and ends the export with kExportWriterFailed
  // (failureReason names it); a cancel request, read after each image, ends it with
  // kExportOk; either way nothing is left. pageStarted is sent before each page and progress
  // after each image. A dpi outside kMinExportDpi..kMaxExportDpi writes nothing
  // (kExportWriterFailed); a document that does not open with the request's passwords gives
  // kExportNotOpened.
  int exportImageFromPdf(const EXP_WORD_PARAM *param);

  // The most pixels a band of a page image has (kPageImageBandPixels; less than 1 restores
  // it; a page using transparency takes at most kTransparentBandPixels). Tests lower it to
  // draw small pages in bands.
  void setPageImageBandPixels(long long pixels);

  // The document's page count, or -1 when it does not open (memory included). Opens the
  // document (see keepProbedDocuments).
  int getNumPages(const EXP_WORD_PARAM *param);

  // True when the request's page range names page nPage; the page is then added to the selected
  // pages of the running conversion's configuration.
  bool isInRange(const EXP_WORD_PARAM *param, int nPage);

  // Progress of the file being converted, 0 to 90 from the driver (the caller shows the rest).
  // Runs on the converting thread. Does nothing here.
  virtual void UpDateTabView(int percent);

  // Start of the work on a selected page: its position among the selected pages (1 to count)
  // and their count. Runs on the converting thread. Does nothing here.
  virtual void pageStarted(int position, int count);

  // The finished model of a run that was not cancelled, just before the writer of the target.
  // Runs on the converting thread. Does nothing here.
  virtual void modelComplete(const KvPdf &model);

  // Why the request's document does not open; kNone when it does, kOutOfMemory when it ran out
  // of memory. Opens the document (see keepProbedDocuments).
  OpenProblem openProblem(const EXP_WORD_PARAM *param);

  // With `keep`, the document a probe (IsEncrypt, getNumPages, openProblem) opens stays open
  // for the next probe or DllExportWord on the same source with the same passwords, which then
  // take it instead of opening the file again: a front end that probes a file just before it
  // converts it opens it once. Off by default, since a file kept open while a user waits may be
  // changed underneath.
  void keepProbedDocuments(bool keep);

  // After DllExportWord: the path the output was published under (the output path or one of
  // its "(n)" forms; empty when nothing was published), and the reason of a failure (empty
  // after a success or a cancel).
  const std::string &publishedPath() const { return published; }
  const std::string &failureReason() const { return failure; }
  // After DllExportWord: what a user should know of the output besides its path
  // (kNoRuledTableNote); empty for nothing.
  const std::string &resultNote() const { return note; }

private:
  struct Run;
  struct KeptDocument;
  // The request's document for a probe: the kept one when it was opened for the same source and
  // passwords, else a new one (kept until probeDone). Null for an unusable path.
  PdfDocument *probeDocument(const EXP_WORD_PARAM *param);
  // The end of a probe: the document is forgotten unless probed documents are kept.
  void probeDone();
  // The request's document for a conversion: taken from the kept one, or opened.
  std::unique_ptr<PdfDocument> takeDocument(const EXP_WORD_PARAM *param);
  // Keeps an opened document for the next call on the request.
  void keepDocument(const EXP_WORD_PARAM *param, std::unique_ptr<PdfDocument> document);

  // Draws the page into the writer's image, whole or band by band; "" when every row was
  // written, else the reason.
  std::string drawPageImage(SplashOutputDev &device, PdfPage *page, DocCatalog *catalog,
                            double scale, const PageRect &box, PageImageWriter &writer);

  int convertFile(const EXP_WORD_PARAM *param);
  OpenProblem documentProblem(const EXP_WORD_PARAM *param, const std::string &src);
  // The end of a run or probe that ran out of memory: the kept document is dropped (it may be
  // half read).
  void forgetAfterOutOfMemory();
  int convertPages(Run &run);
  void textPass(Run &run, int pageNumber);
  void graphicsPass(Run &run, int pageNumber, int pageIndex);
  bool writeOutput(Run &run);
  bool writeOfficeOrSite(Run &run);
  int publishOutput(Run &run);

  std::string published;
  std::string failure;
  std::string note;
  std::unique_ptr<KeptDocument> kept;
  bool keepProbed = false;
  long long bandPixels = kPageImageBandPixels;
};

// Request helpers for the callers: the path as wide characters (false when it is not valid
// UTF-8 or does not fit), and a password cut to 32 bytes.
bool setRequestPath(wchar_t (&field)[kRequestPathChars], const char *utf8Path);
// A request's path field as UTF-8; nothing when it is not NUL-terminated within its field or
// holds a character UTF-8 cannot carry.
std::optional<std::string> requestPath(const wchar_t (&field)[kRequestPathChars]);
void setRequestPassword(char (&field)[kRequestPasswordBytes], const char *password);

#endif
