/*
 * Keeps the list of PDF files, one row of text fields each, and converts them in order into the
 * chosen output folder, on a thread of its own or on the caller's. CreateConvertThread walks the
 * rows and convertRow does one: it copies the row and the settings, builds a request, has the
 * driver export it and puts the outcome in the row* members, from which UpDateTabView fills the
 * row. During a run, rows and controls are touched inside onMain, and each onMain step is complete
 * in itself. A cancel is only a request, which the loop reads between rows. HandOffQueue lets one
 * thread have its changes run by another and wait for them.
 */
#include "convert/ListConversion.h"

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "base/WqStringFunctions.h"
#include "convert/ConversionReports.h"
#include "convert/ExportSteps.h"
#include "convert/PageRange.h"
#include "log/MyLog.h"
#include "platform/Locale.h"
#include "platform/UserDefaults.h"

//----- PDFRecords

std::string PDFRecords::strFileName() const {
  // The text is copied out while the lock is held, so a reader on another thread gets a whole
  // value even when a setter runs at the same moment.
  std::lock_guard<std::mutex> guard(lock);
  return fileName;
}

void PDFRecords::setStrFileName(const std::string &value) {
  std::lock_guard<std::mutex> guard(lock);
  fileName = value;
}

std::string PDFRecords::strPercent() const {
  std::lock_guard<std::mutex> guard(lock);
  return percent;
}

void PDFRecords::setStrPercent(const std::string &value) {
  std::lock_guard<std::mutex> guard(lock);
  percent = value;
}

//----- HandOffQueue

void HandOffQueue::perform(const std::function<void()> &change) {
  std::unique_lock<std::mutex> guard(lock);
  // Only the address is queued. The caller's function stays alive because perform does not return
  // before it has run.
  pending.push_back(&change);
  // The ticket is the change's position among all ever queued. With 4 added before, this one gets
  // 5 and waits until finished reaches 5, which works because changes run in the order they were
  // queued.
  const unsigned long long ticket = ++added;
  queued.notify_all();
  done.wait(guard, [&] { return finished >= ticket; });
}

// Runs the queued changes on the calling thread and returns how many ran. With nothing queued it
// waits up to waitMilliseconds, so 0 means the time ran out or wake was called.
int HandOffQueue::serve(int waitMilliseconds) {
  std::unique_lock<std::mutex> guard(lock);
  if (pending.empty()) {
    queued.wait_for(guard, std::chrono::milliseconds(waitMilliseconds),
                    [&] { return !pending.empty() || woken; });
  }
  // The flag remembers a wake that came while nobody was waiting, which makes the next idle serve
  // return at once. It is cleared here so that it counts for one call only.
  woken = false;
  int count = 0;
  while (!pending.empty()) {
    const std::function<void()> *change = pending.front();
    pending.erase(pending.begin());
    // The lock is released while the change runs, so other threads can queue more meanwhile. The
    // loop tests pending again afterwards and runs those in the same call.
    guard.unlock();
    (*change)();
    guard.lock();
    // Counted only after the change has returned, since a waiting perform takes this number as
    // proof that its change is done.
    ++finished;
    ++count;
    done.notify_all();
  }
  return count;
}

void HandOffQueue::wake() {
  std::lock_guard<std::mutex> guard(lock);
  woken = true;
  queued.notify_all();
}

//----- helpers

namespace {

std::string percentText(int value) {
  // Room for any int: "-2147483648%" takes 12 characters and a NUL.
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", value);
  return text;
}

bool endsWithPdf(const std::string &name) {
  if (name.size() < 4) {
    return false;
  }
  std::string ext = name.substr(name.size() - 4);
  for (char &c : ext) {
    // The cast to unsigned char matters for names with non-ASCII bytes: tolower is undefined for
    // negative values other than EOF.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return ext == ".pdf";
}

// A zeroed request for a source file with passwords; false when the path does not fit.
bool sourceRequest(EXP_WORD_PARAM *request, const std::string &path, const std::string &ownerPw,
                   const std::string &userPw) {
  // Zeroing also leaves pageRange null, which stands for all pages, and both reserved and unset
  // fields at 0.
  std::memset(static_cast<void *>(request), 0, sizeof *request);
  setConversionLocale();
  setRequestPassword(request->ownerPassword, ownerPw.c_str());
  setRequestPassword(request->userPassword, userPw.c_str());
  return setRequestPath(request->srcPath, path.c_str());
}

bool isFolder(const std::string &path) {
  struct stat info;
  // stat follows symbolic links, so a link to a folder counts as one. A path that cannot be
  // examined counts as no folder.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string withTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') {
    folder += "/";
  }
  return folder;
}

// A locked row ("1") or one that no password opens ("3").
bool isLockedRow(PdfRow &row) { return row["encrypt"] == "1" || row["encrypt"] == "3"; }

// Forgets what a click on the row's result opens: a result of an earlier run or setting.
void forgetResultLink(PdfRow &row) {
  // Looked up with find, because operator[] would add the key to rows that were made without it.
  auto link = row.find("pptxpath");
  if (link != row.end()) {
    link->second.clear();
  }
}

// The application log's record of a row that failed.
void logFailure(const std::string &path, const std::string &cause) {
  saveMyLog("cannot convert " + path + ": " + cause);
}

// Most reports of one file the application log records; a file may make thousands.
constexpr std::size_t kLoggedReports = 200;

// The application log's records of a file's problems: a converted file's count, then each
// report as --verbose lists it, after the file's path.
void logProblems(const std::string &path, bool converted, const CollectedReports &reports) {
  if (reports.total == 0) {
    return;
  }
  if (converted) {
    saveMyLog(path + ": " + problemCountText(reports.total));
  }
  const std::vector<std::string> lines = reportLines(reports);
  for (std::size_t i = 0; i < lines.size() && i < kLoggedReports; ++i) {
    saveMyLog(path + ": " + lines[i]);
  }
  // With 250 lines, the first 200 are logged and this adds "... and 50 more problems".
  if (lines.size() > kLoggedReports) {
    saveMyLog(path + ": ... and " + std::to_string(lines.size() - kLoggedReports) +
              " more problems");
  }
}

// Reads a field of a const row without adding a missing key. The result refers into the row, or to
// a shared empty string, so it must not outlive the row.
const std::string &rowText(const PdfRow &row, const char *key) {
  static const std::string none;
  auto found = row.find(key);
  return found == row.end() ? none : found->second;
}

} // namespace

std::string outputExtension(int targetFormat, const std::optional<std::string> &imagetype,
                            int *requestImageType) {
  // Indexed by the target value itself, so the order here must follow TargetFormat from
  // kTargetText to kTargetHtml.
  static const char *const kExtensions[] = {".txt", ".doc", ".xlsx", ".pptx", ".html"};
  *requestImageType = 0;
  if (targetFormat >= kTargetText && targetFormat <= kTargetHtml) {
    return kExtensions[targetFormat];
  }
  if (targetFormat != kTargetImage) {
    return "";
  }
  *requestImageType = kImageJpeg;
  // Without a known image type the name gets no extension, while the request still says JPEG.
  if (!imagetype) {
    return "";
  }
  if (*imagetype == "JPEG") {
    return ".jpeg";
  }
  if (*imagetype == "PNG") {
    *requestImageType = kImagePng;
    return ".png";
  }
  if (*imagetype == "TIFF") {
    *requestImageType = kImageTiff;
    return ".tiff";
  }
  return "";
}

std::string convertedNote(const std::string &note) {
  return note.empty() ? std::string() : "converted, " + note;
}

// Joins the problem count, the note and the report lines: the count, then ", " and the note, then
// the reports on new lines. A row without problems gives the note alone, or nothing when that is
// empty too.
std::string convertedProblems(const PdfRow &row) {
  const std::string &note = rowText(row, "note");
  const int problems = textFieldIntValue(rowText(row, "problems"));
  if (problems <= 0) {
    return convertedNote(note);
  }
  std::string text = problemCountText(problems);
  if (!note.empty()) {
    text += ", " + note;
  }
  const std::string &reports = rowText(row, "reports");
  if (!reports.empty()) {
    text += "\n" + reports;
  }
  return text;
}

// Reads a leading integer and ignores what follows it: " 12a" gives 12, "-5" gives -5, and "" or
// "abc" gives 0.
int textFieldIntValue(const std::string &text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so value is at most INT_MAX before the next multiplication and
    // cannot overflow a long long. "-2147483648" also ends here and gets INT_MIN, its exact value.
    if (value > INT_MAX) {
      return negative ? INT_MIN : INT_MAX;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

//----- ListConversion

ListConversion::ListConversion(ListFrontEnd &frontEnd, ListDriver &driver,
                               std::string resourceFolder)
    : frontEnd(frontEnd), driver(driver), resourceFolder(std::move(resourceFolder)) {
  setCancelRequested(false);
}

ListConversion::~ListConversion() {
  // Destroying a std::thread that is still joinable ends the program, so a run is asked to stop
  // and then waited for. The wait lasts until the run notices the request.
  if (myThread.joinable()) {
    setCancelRequested(true);
    bConverting = false;
    myThread.join();
  }
}

// True means the file is still locked with these passwords. setpw_ok therefore takes false as the
// sign that they were accepted.
bool ListConversion::IsPassWord(const std::string &path, const std::string &ownerPw,
                                const std::string &userPw) {
  EXP_WORD_PARAM request;
  sourceRequest(&request, path, ownerPw, userPw);
  return driver.isEncrypt(request);
}

// The driver is asked whether it refuses the encryption only for a file that stays locked without
// a password. A refusal text makes the row one that no password can open.
void ListConversion::addRow(const std::string &path, bool withPptxPath) {
  const bool locked = IsPassWord(path, "", "");
  std::string refused;
  if (locked) {
    EXP_WORD_PARAM request;
    sourceRequest(&request, path, "", "");
    refused = driver.refusedEncryption(request);
  }
  appendRow(path, locked, refused, withPptxPath);
}

// Adds the row without asking the driver anything, so it starts as not locked even if the file
// needs a password.
void ListConversion::addRowUnopened(const std::string &path) {
  appendRow(path, false, "", false);
}

void ListConversion::appendRow(const std::string &path, bool locked, const std::string &refused,
                               bool withPptxPath) {
  PdfRow row;
  row["p"] = resourceFolder + (!refused.empty() ? "/refused.ico"
                               : locked          ? "/lock.ico"
                                                 : "/normal.ico");
  row["Name"] = path;
  row["set"] = resourceFolder + "/set.ico";
  // The states of a row: "0" not locked, "1" waiting for a password, "2" unlocked by setpw_ok with
  // the stored passwords, "3" refused whatever the password. isLockedRow covers "1" and "3".
  row["encrypt"] = !refused.empty() ? "3" : locked ? "1" : "0";
  row["Progress"] = refused.empty() ? "" : "error";
  row["cause"] = refused;
  row["ower"] = "";
  row["user"] = "";
  row["range"] = "";
  if (withPptxPath) {
    row["pptxpath"] = "";
  }
  m_data.push_back(std::move(row));
  if (!refused.empty()) {
    logFailure(path, refused);
  }
}

// Tries the passwords on the file before storing them. A bad index or passwords that do not open
// it return false and leave the row as it was.
bool ListConversion::setpw_ok(int row, const std::string &ownerPw, const std::string &userPw) {
  if (row < 0 || row >= static_cast<int>(m_data.size())) {
    return false;
  }
  PdfRow &entry = m_data[row];
  if (IsPassWord(entry["Name"], ownerPw, userPw)) {
    return false;
  }
  entry["p"] = resourceFolder + "/unlock.ico";
  entry["encrypt"] = "2";
  entry["ower"] = ownerPw;
  entry["user"] = userPw;
  // The last run's "error" (it needed a password) no longer holds.
  entry["Progress"] = "";
  entry["cause"] = "";
  forgetResultLink(entry);
  frontEnd.reloadRow(row, 0);
  frontEnd.reloadRow(row, 3);
  return true;
}

// The page count a range can be checked against, or -1 for a bad index, a locked row, a name
// without the .pdf ending, or a file whose pages cannot be counted.
int ListConversion::rangePageCount(int row) {
  if (row < 0 || row >= static_cast<int>(m_data.size())) {
    return -1;
  }
  PdfRow &entry = m_data[row];
  if (isLockedRow(entry) || !endsWithPdf(entry["Name"])) {
    return -1;
  }
  EXP_WORD_PARAM request;
  // Passwords are sent only for a row in state "2", the one state in which setpw_ok has tried and
  // stored them.
  const bool unlocked = entry["encrypt"] == "2";
  sourceRequest(&request, entry["Name"], unlocked ? entry["ower"] : "",
                unlocked ? entry["user"] : "");
  const int total = driver.getNumPages(request);
  return total > 0 ? total : -1;
}

// Sets the row's pages after checking them against the file's current page count, which must be
// available even when the whole file is chosen.
bool ListConversion::setsr_ok(int row, bool whole, const std::string &text) {
  const int total = rangePageCount(row);
  if (total <= 0) {
    return false;
  }
  PdfRow &entry = m_data[row];
  if (whole) {
    entry["range"] = "";
    return true;
  }
  // Parsed into a local first, so that refused text leaves the row's earlier range in place.
  std::string range;
  if (!CheckInputSelectPages(text, total, &range)) {
    return false;
  }
  entry["range"] = range;
  return true;
}

bool ListConversion::CheckInputSelectPages(const std::string &text, int total,
                                           std::string *range) {
  // The leading :: picks the free function; without it this method would call itself without end.
  return ::CheckInputSelectPages(text, total, range);
}

void ListConversion::Conver() {
  if (m_data.empty()) {
    return;
  }
  selectdir();
}

void ListConversion::select_dir() {
  // convertRow reads strSavePath anew for every row, so a folder changed during a run would send
  // the remaining rows elsewhere.
  if (!threadRunning) {
    takeOutputFolder();
  }
}

bool ListConversion::takeOutputFolder() {
  std::string folder;
  if (!frontEnd.chooseFolder(&folder)) {
    return false;
  }
  strSavePath = withTrailingSlash(folder);
  return true;
}

// Runs the whole list before returning. threadRunning stays false here, and bConverting alone
// marks the run.
void ListConversion::convertOnThisThread() {
  if (m_data.empty() || threadRunning || !takeOutputFolder()) {
    return;
  }
  CreateConvertThread();
}

void ListConversion::selectdir() {
  if (threadRunning || !takeOutputFolder()) {
    return;
  }
  // Assigning to a std::thread that is still joinable ends the program, so the thread of the
  // previous run has to be joined first.
  joinFinishedRun();
  // Set before the thread exists: a second call is then refused at once, and the thread's own
  // reset to false cannot be overwritten by a late true.
  threadRunning = true;
  try {
    myThread = std::thread([this] {
      CreateConvertThread();
      // Cleared before runEnded is sent, because joinFinishedRun skips the join while it is set.
      threadRunning = false;
      frontEnd.runEnded();
    });
  } catch (const std::exception &e) {
    // No thread (no memory for its stack): the rows say so, and the window stays usable.
    threadRunning = false;
    saveMyLog("convert pdf error");
    const std::string cause = std::string("the conversion could not start (") + e.what() + ")";
    for (PdfRow &row : m_data) {
      // A row that no password opens keeps the reason it was given when it was added.
      if (row["encrypt"] != "3") {
        row["Progress"] = "error";
        row["cause"] = cause;
      }
    }
    frontEnd.reloadTable();
  }
}

void ListConversion::joinFinishedRun() {
  if (myThread.joinable() && !threadRunning) {
    myThread.join();
  }
}

void ListConversion::CancelThread() {
  // Both flags are needed: threadRunning covers a thread that has not reached its first row, and
  // bConverting a run on the caller's thread.
  if (!m_data.empty() && (bConverting || threadRunning)) {
    setCancelRequested(true);
    bConverting = false;
  }
}

void ListConversion::UpDateView(int value) {
  const std::string text = percentText(value);
  record.setStrPercent(text);
  if (nCurRecord >= 0 && nCurRecord < static_cast<int>(m_data.size())) {
    m_data[nCurRecord]["Progress"] = text;
    frontEnd.reloadRow(nCurRecord, 1);
  }
}

void ListConversion::UpView() { frontEnd.reloadTable(); }

// Empties the results of an earlier run, and failRow relies on it: a leftover file name in
// Progress would pass for a result of this run. Links are dropped for refused rows as well.
void ListConversion::clear_percent() {
  for (PdfRow &row : m_data) {
    // A file that no password opens keeps its failure.
    if (row["encrypt"] != "3") {
      row["Progress"] = "";
      row["cause"] = "";
      row["note"] = "";
      row["problems"] = "";
      row["reports"] = "";
    }
    forgetResultLink(row);
  }
  frontEnd.reloadTable();
}

// Turns the row* members and a percentage into what the row shows. Below 100 it is progress, such
// as "40%"; 100 means the file is done, and the members, which must be set by then, decide between
// error and result.
void ListConversion::UpDateTabView(int percent) {
  if (nCurRecord < 0 || nCurRecord >= static_cast<int>(m_data.size())) {
    return;
  }
  PdfRow &row = m_data[nCurRecord];
  row["note"] = "";
  row["problems"] = "";
  row["reports"] = "";
  // An output that got its final name is the row's result, also when a cancel came after it.
  const bool converted = percent == 100 && !rowFailed && !isLockedRow(row);
  // Tested before the failure branch because a cancelled export publishes nothing and so arrives
  // with rowFailed set; it must read "cancel", not "error".
  if (cancelRequested() && !converted) {
    row["Progress"] = "cancel";
  } else if (percent == 100 && (rowFailed || isLockedRow(row))) {
    row["Progress"] = "error";
    // The cause can be empty when the driver reported success but no output exists, hence the
    // general text.
    row["cause"] = rowCause.empty() ? "no output was written" : rowCause;
    logFailure(row["Name"], row["cause"]);
  } else if (isLockedRow(row)) {
    row["Progress"] = "error";
  } else if (percent != 100) {
    row["Progress"] = percentText(percent);
  } else {
    row["cause"] = "";
    row["note"] = rowNote;
    if (rowProblems > 0) {
      row["problems"] = std::to_string(rowProblems);
      row["reports"] = rowReports;
    }
    const std::string name = GetFileNameFromFullPath(strpptxPath);
    if (rowFormat == kTargetHtml || rowFormat == kTargetImage) {
      row["Progress"] = GetTitleFromFullPath(name);
    } else {
      row["Progress"] = name;
    }
    if (rowFormat == kTargetHtml) {
      row["pptxpath"] = rowHtmlFolder;
    } else if (rowFormat == kTargetImage) {
      // The image folder published by the export (it takes a "(n)" form when the name is used).
      row["pptxpath"] = !rowHtmlFolder.empty() ? rowHtmlFolder
                                               : GetDirFromFullPath(strpptxPath) +
                                                     GetTitleFromFullPath(name) + "_image";
    } else {
      row["pptxpath"] = strpptxPath;
    }
  }
  frontEnd.reloadRow(nCurRecord, 3);
}

// Opens the row's result. Nothing happens for a bad index or while the link is missing or empty,
// as it is before a successful conversion.
void ListConversion::openProgress(int row) {
  if (row < 0 || row >= static_cast<int>(m_data.size())) {
    return;
  }
  auto found = m_data[row].find("pptxpath");
  if (found != m_data[row].end() && !found->second.empty()) {
    frontEnd.openPath(found->second);
  }
}

// Clears the cancel request so that the next run is not stopped before its first row, then gives
// the front end a default set of controls.
void ListConversion::restoreAfterRun() {
  setCancelRequested(false);
  bConverting = false;
  onMain([this] {
    ListControls controls;
    frontEnd.setControls(controls);
  });
}

// The body of a run, called on either thread. A row that runs out of memory fails alone; another
// exception ends the list, marks the current row as failed and still restores the controls.
void ListConversion::CreateConvertThread() {
  saveMyLog("begin convert pdf file");
  // The PDF core's reports go to the row of their file, not to the terminal.
  setReportSink(collectReport);
  // As a destructor this runs on every way out, so an exception that leaves convertRow halfway
  // cannot leave the collection running or the sink installed.
  struct SinkRemoved {
    ~SinkRemoved() {
      stopCollectingReports();
      setReportSink(nullptr);
    }
  } sinkRemoved;
  try {
    onMain([this] {
      ListControls controls;
      controls.cancel = true;
      controls.convert = controls.add = controls.clear = controls.remove = controls.browse =
          controls.open = false;
      frontEnd.setControls(controls);
      clear_percent();
    });
    // A cancel that came before this line has its bConverting = false overwritten here. The cancel
    // request itself stays set, which is why the loop tests both.
    bConverting = true;
    for (int i = 0;; ++i) {
      int count = 0;
      // The row count is read again each round, on the main thread, so the loop follows the list
      // as it is now.
      onMain([&] { count = static_cast<int>(m_data.size()); });
      // A cancel, whenever it came, stops the list before its next row.
      if (i >= count || !bConverting || cancelRequested()) {
        break;
      }
      try {
        convertRow(i);
      } catch (const std::bad_alloc &) {
        // Out of memory outside the driver: the row fails and the list goes on.
        failRow(i, kOutOfMemoryCause);
      }
    }
    restoreAfterRun();
  } catch (const std::exception &e) {
    saveMyLog("convert pdf error");
    // The row being converted must not pass for converted.
    try {
      failRow(-1, dynamic_cast<const std::bad_alloc *>(&e) ? kOutOfMemoryCause : e.what());
      restoreAfterRun();
    } catch (const std::exception &) {
      // Out of memory again: the flags at least are restored.
      setCancelRequested(false);
      bConverting = false;
    }
  }
  saveMyLog("convert pdf finished");
}

// Marks a row as failed through the same path as a finished conversion. An index of -1 means the
// row that was current when the exception came.
void ListConversion::failRow(int index, const std::string &cause) {
  onMain([&] {
    if (index >= 0) {
      nCurRecord = index;
    }
    if (nCurRecord < 0 || nCurRecord >= static_cast<int>(m_data.size())) {
      return;
    }
    // Empty text or a percentage such as "40%" means the row has no result yet and may be failed.
    // "error", "cancel" or an output name stays.
    const std::string &progress = m_data[nCurRecord]["Progress"];
    // A row that already shows its result keeps it.
    if (!progress.empty() && progress.back() != '%') {
      return;
    }
    rowFailed = true;
    rowCause = cause;
    rowNote.clear();
    rowProblems = 0;
    rowReports.clear();
    UpDateTabView(100);
  });
}

// Converts one row from start to finish on the calling thread, and uses its own copies of the row
// and the settings between the onMain steps.
void ListConversion::convertRow(int index) {
  // What the row and the settings hold, read on the main thread.
  PdfRow row;
  std::string savePath;
  int format = 0, excelFormat = 0, dpi = 0;
  std::optional<std::string> chosenImageType;
  // All is read in one step, so later edits of the settings cannot mix old and new values within
  // this file.
  onMain([&] {
    nCurRecord = index;
    rowFailed = false;
    rowCause.clear();
    rowFormat = nFormat;
    rowHtmlFolder.clear();
    rowNote.clear();
    rowProblems = 0;
    rowReports.clear();
    UpDateTabView(0);
    row = m_data[index];
    savePath = strSavePath;
    format = nFormat;
    excelFormat = nExcelFormat;
    dpi = textFieldIntValue(tfdpi);
    chosenImageType = imagetype;
  });

  EXP_WORD_PARAM request;
  bool usable = sourceRequest(&request, row["Name"], row["ower"], row["user"]);

  if (!isFolder(savePath)) {
    // The overload that throws: one that fails to allocate inside the noexcept one ends the
    // program; other failures show when the output is made.
    try {
      std::filesystem::create_directories(savePath);
    } catch (const std::filesystem::filesystem_error &) {
    }
  }

  int imageType = 0;
  const std::string wanted =
      savePath + GetTitleFromFullPath(row["Name"]) + outputExtension(format, chosenImageType,
                                                                    &imageType);
  std::optional<std::string> unique;
  // A name over the limit is not looked up; unique then stays empty, which makes the request
  // unusable and gives the row kPathTooLongCause.
  if (wanted.size() <= kMaxOutputPathBytes) {
    unique = RenameFileNameIfExist(wanted);
  }
  usable = usable && unique && setRequestPath(request.dstPath, unique->c_str());
  const std::string outputPath = unique ? *unique : wanted;

  // The request only borrows this text through pageRange, so the string has to live until the
  // export has returned.
  const std::string pageRange = row["range"];
  request.targetFormat = format;
  request.excelMode = excelFormat;
  request.pageRange = pageRange.c_str();
  request.exportDpi = dpi;
  request.imageType = imageType;

  ListDriver::Result result;
  // The reports of the checks and the conversion are the file's problems.
  startCollectingReports();
  if (usable) {
    try {
      // The range was checked against the file when it was set; the file may have changed
      // since: a page it no longer has fails the row, and nothing is written.
      const int highest = highestRangePage(pageRange);
      // With pages up to 9 selected and 5 left in the file, the row fails without an export. A
      // count below 0 goes on to exportFile, so that the driver's own reason reaches the row.
      const int pages = highest > 0 ? driver.pageCountForExport(request) : -1;
      if (pages >= 0 && highest > pages) {
        driver.exportNotRun();
        result.status = kExportNotOpened;
        result.reason = pageBeyondCause(highest, pages);
      } else {
        result = driver.exportFile(request, [this](int percent) {
          onMain([this, percent] { UpDateTabView(percent); });
        });
      }
    } catch (const std::bad_alloc &) {
      // A driver that lets a failed allocation through: the row fails with it.
      result = ListDriver::Result();
      result.status = kExportOutOfMemory;
      result.reason = kOutOfMemoryCause;
    }
  }
  stopCollectingReports();
  const CollectedReports reports = collectedReports();
  exportStepReached(ExportStep::kResultPending);
  // An HTML row keeps the name of the page path it asked for; its link is the site folder.
  const std::string published =
      result.published.empty() || format == kTargetHtml ? outputPath : result.published;
  // kExportOk alone does not prove a result, since a cancelled run returns it too. The row counts
  // as converted only if a path was published and something exists there.
  const bool failed = !usable || result.status != kExportOk || result.published.empty() ||
                      !wq_detail::entryExists(result.published);
  const std::string cause = !failed ? std::string() : !usable ? kPathTooLongCause : result.reason;
  onMain([&] {
    // The image target names its rows after the output path; the folder is what it opens.
    strpptxPath = format == kTargetImage ? outputPath : published;
    rowFailed = failed;
    rowCause = cause;
    rowHtmlFolder = result.htmlFolder;
    rowNote = failed ? std::string() : result.note;
    // A failed row shows its cause alone; its reports still go to the log through logProblems,
    // without the count line.
    rowProblems = failed ? 0 : reports.total;
    rowReports = failed ? std::string()
                        : shortenedReportLines(reportLines(reports), kShownReportLines,
                                               kShownReportBytes);
    UpDateTabView(100);
  });
  logProblems(row["Name"], !failed, reports);
  exportStepReached(ExportStep::kResultShown);
}
