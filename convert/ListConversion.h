// The list conversion: the file list of the application delegate, converted one row after the
// other on a background thread, with each row's progress and result, unique output names and
// cancel. Widget-free: a front end (the window, the command line) shows the rows and controls and
// runs every change to them on its main thread.
#ifndef QUENDRA_CONVERT_LISTCONVERSION_H
#define QUENDRA_CONVERT_LISTCONVERSION_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/ExportWord.h"

// One row of the file list: "p", "Name", "Progress", "set", "ower", "user", "encrypt", "range",
// "pptxpath", "cause": why the row failed ("" unless its "Progress" is "error"), "note":
// what the user should know of a converted row's output ("" for nothing; see convertedNote),
// and of a converted row whose file had problems (reports of the PDF core), "problems": their
// number in decimal, and "reports": the lines that list them, shortened (see convertedProblems);
// both "" for none.
//
// "encrypt": "0" opens without a password, "1" locked, "2" unlocked with the passwords of the
// row, "3" encrypted in a way no password opens here (AES): the row fails from the start.
using PdfRow = std::map<std::string, std::string>;

// The cause of a row whose file name or output path does not fit a request.
constexpr const char *kPathTooLongCause = "the file name or the output path is too long";

// The record of the file being converted, read and written from any thread.
class PDFRecords {
public:
  std::string strFileName() const;
  void setStrFileName(const std::string &value);
  std::string strPercent() const;
  void setStrPercent(const std::string &value);

private:
  mutable std::mutex lock;
  std::string fileName = "PDF File";
  std::string percent;
};

// The buttons of the list.
struct ListControls {
  bool cancel = false;
  bool convert = true, add = true, clear = true, remove = true, browse = true, open = true;
};

// What the list conversion needs of the window or another front end.
class ListFrontEnd {
public:
  virtual ~ListFrontEnd() = default;
  // Runs `change` on the main thread and returns when it is done. Called from the conversion
  // thread; the main thread must keep serving these while a run lasts.
  virtual void performOnMainThread(const std::function<void()> &change) = 0;
  // Lets the user pick the output folder; false when the choice is cancelled.
  virtual bool chooseFolder(std::string *folder) = 0;
  // Opens a file with its default application, or a folder in the file browser.
  virtual void openPath(const std::string &path) = 0;
  // Shows the state of the buttons. On the main thread.
  virtual void setControls(const ListControls &controls) = 0;
  // Redraws one cell (column 0 the icon, 1 the name, 3 the progress) or the whole table. On the
  // main thread.
  virtual void reloadRow(int /*row*/, int /*column*/) {}
  virtual void reloadTable() {}
  // Called from the conversion thread as its last step, once running() is false: a front end
  // that waits for hand-offs can stop waiting.
  virtual void runEnded() {}
};

// The hand-offs of a front end without an event loop of its own: the conversion thread queues
// each change and waits, the main thread runs them in order.
class HandOffQueue {
public:
  // Queues `change` and returns when the serving thread has run it.
  void perform(const std::function<void()> &change);
  // Runs the queued changes; waits up to `waitMilliseconds` for one when none is queued, or
  // until wake() is called. The number run.
  int serve(int waitMilliseconds);
  // Ends the current or next wait of serve() at once.
  void wake();

private:
  std::mutex lock;
  std::condition_variable queued, done;
  std::vector<const std::function<void()> *> pending;
  unsigned long long finished = 0, added = 0;
  bool woken = false;
};

// The conversion driver as the list conversion uses it.
class ListDriver {
public:
  virtual ~ListDriver() = default;
  struct Result {
    int status = kExportNotOpened; // an ExportStatus
    std::string published;         // the path of the output; empty when nothing was published
    std::string htmlFolder;        // the site folder of an HTML output, the image folder of
                                   // page images
    std::string reason;            // why nothing was published (empty after a cancel)
    std::string note;              // of a published output: kNoRuledTableNote, or empty
  };
  // Converts one request; `progress` receives 0 to 90 on the calling thread.
  virtual Result exportFile(const EXP_WORD_PARAM &request,
                            const std::function<void(int)> &progress) = 0;
  // True when the file stays locked with the request's passwords.
  virtual bool isEncrypt(const EXP_WORD_PARAM &request) = 0;
  // The page count, or -1 when the document does not open.
  virtual int getNumPages(const EXP_WORD_PARAM &request) = 0;
  // The page count of the request's document just before its export, to check the row's page
  // range against the file as it is now; -1 when it does not open. A driver may keep the
  // document it opened for the exportFile of the same request that follows; exportNotRun drops
  // it when the check fails the row instead.
  virtual int pageCountForExport(const EXP_WORD_PARAM &request) { return getNumPages(request); }
  virtual void exportNotRun() {}
  // Why no password can open a locked file here (its encryption is not one this converter
  // reads); empty when passwords may.
  virtual std::string refusedEncryption(const EXP_WORD_PARAM & /*request*/) { return ""; }
};

// Longest output folder + title + extension, in bytes (the unique form may reach
// kMaxUniquePathBytes).
constexpr std::size_t kMaxOutputPathBytes = 511;

// The extension of the output path and the request's image type for a target and the image type
// chosen ("JPEG", "PNG", "TIFF"; none when never chosen).
std::string outputExtension(int targetFormat, const std::optional<std::string> &imagetype,
                            int *requestImageType);

// A converted row's note as the window and the command line's result line give it:
// "converted, " and the note; empty for no note.
std::string convertedNote(const std::string &note);

// How much of a converted row's problems its "reports" keeps: the first lines, each cut to a
// length in bytes.
constexpr std::size_t kShownReportLines = 10;
constexpr std::size_t kShownReportBytes = 200;

// What a converted row says of its output besides its name, as the command line's result line
// does: "converted with 4 problems", with the note after it (", no ruled table found ..."), or
// the note alone (see convertedNote); then the row's "reports" on lines of their own. Empty for
// a row with neither.
std::string convertedProblems(const PdfRow &row);

// The integer value of a text field: optional blanks and sign, then the leading digits ("abc"
// is 0), clamped to the int range.
int textFieldIntValue(const std::string &text);

// The list part of the application delegate. The rows, the controls and the settings belong to
// the main thread; a run reads and changes them only through the front end's hand-offs.
class ListConversion {
public:
  ListConversion(ListFrontEnd &frontEnd, ListDriver &driver, std::string resourceFolder);
  ~ListConversion(); // cancels a run and waits for it, serving no hand-offs: finish first
  ListConversion(const ListConversion &) = delete;
  ListConversion &operator=(const ListConversion &) = delete;

  //----- state (main thread)
  std::vector<PdfRow> m_data;
  std::string strSavePath;
  std::string strpptxPath;
  int nCurRecord = 0;
  int nFormat = kTargetWord;
  int nExcelFormat = 1;
  std::string tfdpi = "72";
  std::optional<std::string> imagetype;
  PDFRecords record;
  std::atomic<bool> bConverting{false};

  //----- rows
  // Appends the row of a PDF file, locked ("encrypt" "1") when it does not open without a
  // password, or failed at once ("3", "Progress" "error" and its "cause") when no password can
  // open it. `withPptxPath` adds an empty "pptxpath" (rows added by a drop).
  void addRow(const std::string &path, bool withPptxPath = false);
  // Appends the row of a PDF file without opening it: it counts as not locked, and its
  // conversion finds out (a front end that asks for passwords when the file's turn comes).
  void addRowUnopened(const std::string &path);
  // True when the file stays locked with these passwords (each cut to 32 bytes).
  bool IsPassWord(const std::string &path, const std::string &ownerPw, const std::string &userPw);
  // The password sheet's OK: unlocks the row ("2") when the passwords open it, and clears the
  // result of its last run (that it needed a password); false (the row unchanged) otherwise.
  bool setpw_ok(int row, const std::string &ownerPw, const std::string &userPw);
  // The page-range sheet's OK: the whole document (`whole`) or the typed list checked against
  // the file's page count. False when the list is invalid or the file offers no ranges.
  bool setsr_ok(int row, bool whole, const std::string &text);
  // The page count the page-range sheet shows for a row: -1 when the sheet is not offered (a
  // locked row, a name not ending in ".pdf", a file without pages).
  int rangePageCount(int row);
  // The canonical page list of a typed one; false when it is not valid for `total` pages.
  static bool CheckInputSelectPages(const std::string &text, int total, std::string *range);

  //----- actions (main thread)
  // Asks for the output folder and converts the list into it; nothing for an empty list.
  void Conver();
  // Asks for the output folder and only sets it.
  void select_dir();
  void selectdir();
  void CancelThread();
  void cancelMyThread() {}
  void UpDateView(int value);
  void UpView();
  // Clears every row's result, with what a click on it opens (a row no password opens keeps its
  // failure).
  void clear_percent();
  void UpDateTabView(int percent);
  // Opens what a click on the row's progress opens, when anything.
  void openProgress(int row);

  // Conver for a front end without an event loop of its own: the run takes place on the calling
  // thread, which returns when it has ended; the front end's performOnMainThread then runs each
  // change at once.
  void convertOnThisThread();

  // True while the conversion thread of the last run has not ended.
  bool running() const { return threadRunning.load(); }
  // Joins the thread of a run that has ended.
  void joinFinishedRun();

  // The body of the conversion thread.
  void CreateConvertThread();

private:
  // Asks the front end for the output folder and keeps it in strSavePath; false when the choice
  // is cancelled.
  bool takeOutputFolder();
  void appendRow(const std::string &path, bool locked, const std::string &refused,
                 bool withPptxPath);
  void restoreAfterRun();
  void convertRow(int index);
  // Shows row `index` (-1: the current row) as failed with `cause`, unless it already shows its
  // result.
  void failRow(int index, const std::string &cause);
  void onMain(const std::function<void()> &change) { frontEnd.performOnMainThread(change); }

  ListFrontEnd &frontEnd;
  ListDriver &driver;
  std::string resourceFolder;
  std::thread myThread;
  std::atomic<bool> threadRunning{false};
  // The current row's conversion failed, and why (set and read on the main thread).
  bool rowFailed = false;
  std::string rowCause;
  // The target of the current row, as the run read it when the row started.
  int rowFormat = kTargetWord;
  // The HTML writer's site folder, or the image target's published image folder.
  std::string rowHtmlFolder;
  // The note of the current row's output.
  std::string rowNote;
  // The problems of the current row's file: their count and shortened lines.
  int rowProblems = 0;
  std::string rowReports;
};

#endif
