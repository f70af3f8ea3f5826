#include "app/CommandLine.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "base/ErrorReport.h"
#include "base/Utf8Codec.h"
#include "base/WqStringFunctions.h"
#include "convert/ConversionReports.h"
#include "convert/ExportDriver.h"
#include "convert/ExportWord.h"
#include "convert/ListConversion.h"
#include "convert/PageRange.h"
#include "platform/FileOps.h"
#include "platform/Folders.h"
#include "platform/Locale.h"
#include "platform/OutputFiles.h"
#include "platform/Process.h"
#include "platform/UserDefaults.h"

namespace {

// Attempts at the password prompt for one locked file.
constexpr int kPasswordAttempts = 3;
// Width of the progress bar on a terminal, in characters.
constexpr int kBarWidth = 24;

struct Target {
  const char *name;
  int format;
  const char *extension;
};
// The targets the command line converts to.
const Target kTargets[] = {
    {"text", kTargetText, ".txt"},
    {"word", kTargetWord, ".doc"},
    {"excel", kTargetExcel, ".xlsx"},
    {"ppt", kTargetPowerPoint, ".pptx"},
    // The site is the folder "<title>_html"; the name with ".html" is only the driver's input.
    {"html", kTargetHtml, ".html"},
    // Page images go into the folder "<title>_image"; the extension follows --image-type.
    {"image", kTargetImage, ".png"},
};

struct ImageKind {
  const char *name;
  int type;             // ImageType
  const char *listName; // the list conversion's pop-up title
  const char *extension;
};
const ImageKind kImageKinds[] = {
    {"jpeg", kImageJpeg, "JPEG", ".jpeg"},
    {"png", kImagePng, "PNG", ".png"},
    {"tiff", kImageTiff, "TIFF", ".tiff"},
};

const ImageKind *imageKindOf(int type) {
  for (const ImageKind &k : kImageKinds) {
    if (k.type == type) {
      return &k;
    }
  }
  return &kImageKinds[1];
}

const Target *findTarget(const std::string &name) {
  for (const Target &t : kTargets) {
    if (name == t.name) {
      return &t;
    }
  }
  return nullptr;
}

const Target *targetOf(int format) {
  for (const Target &t : kTargets) {
    if (t.format == format) {
      return &t;
    }
  }
  return nullptr;
}

//----- the library's reports of the file being converted

// The reports collected for the file.
void takeReports(FileOutcome &outcome) {
  const CollectedReports collected = collectedReports();
  outcome.problems = collected.total;
  outcome.reports = collected.errors;
  outcome.diagnostics = collected.diagnostics;
}

//----- passwords

// The terminal's settings while a prompt has turned its echo off, for a signal that ends the
// program then to give them back.
termios echoingTerminal;
std::atomic<bool> echoTurnedOff{false};

void restoreTerminalEcho() {
  if (echoTurnedOff.load()) {
    tcsetattr(STDIN_FILENO, TCSANOW, &echoingTerminal);
  }
}

// Reads one line from the terminal without echo; false on end of input, error or a cancel.
bool promptPassword(const std::string &prompt, std::string *password) {
  // The echo is off before the prompt shows, so nothing typed at it is echoed.
  termios saved;
  const bool haveTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (haveTerminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    echoingTerminal = saved;
    echoTurnedOff.store(true);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::fprintf(stderr, "%s", prompt.c_str());
  std::fflush(stderr);
  std::string line;
  bool ok = false;
  while (!cancelRequested() && line.size() <= kMaxPasswordFileBytes) {
    // Signals are taken by their own thread: the wait returns now and then to see a cancel.
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&in, 1, 200);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
      continue;
    }
    char c;
    const ssize_t n = ready > 0 ? ::read(STDIN_FILENO, &c, 1) : -1;
    if (n == 1 && c != '\n') {
      line.push_back(c);
      continue;
    }
    ok = n == 1;
    break;
  }
  ok = ok && !cancelRequested();
  if (haveTerminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    echoTurnedOff.store(false);
  }
  std::fprintf(stderr, "\n");
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  *password = line;
  std::fill(line.begin(), line.end(), '\0');
  return ok;
}

// Clears the passwords of a request when it is done with.
struct RequestHolder {
  RequestHolder() : request(new EXP_WORD_PARAM()) { std::memset(request.get(), 0, sizeof *request); }
  ~RequestHolder() {
    volatile char *p = reinterpret_cast<volatile char *>(request.get());
    for (std::size_t i = 0; i < sizeof *request; ++i) {
      p[i] = 0;
    }
  }
  std::unique_ptr<EXP_WORD_PARAM> request;
};

// The driver with its progress calls passed on.
class ProgressDelegate : public Quendra_AppDelegate {
public:
  explicit ProgressDelegate(FileProgress &progressA) : progress(progressA) {}
  void pageStarted(int position, int count) override {
    page = position;
    pages = count;
    progress.pageStarted(position, count);
  }
  // The end of a selected page (the image target ends them all during the first one). The
  // driver's own percentage counts against all pages of the document; the share shown counts
  // against the selected pages.
  void UpDateTabView(int) override {
    ++pagesDone;
    if (pages > 0) {
      progress.percentDone(std::min(100, std::max(page, pagesDone) * 100 / pages));
    }
  }

private:
  FileProgress &progress;
  int page = 0, pages = 0, pagesDone = 0;
};

// The reason of a row whose conversion ended without a result.
constexpr const char *kUnfinishedCause = "the conversion ended without a result";

// The reason of a locked file for which no password was given or typed.
constexpr const char *kNeedsPassword = "needs a password (give --user-password-file FILE)";

// Unlocks a file that stays locked with the job's passwords: without a password, else with one
// typed on the terminal. False with outcome's reason set when it stays locked. The reports of
// the last opening count for the file.
bool unlock(ProgressDelegate &delegate, EXP_WORD_PARAM &request, const FileJob &job,
            const std::string &name, FileOutcome &outcome) {
  const bool given = !job.ownerPassword.empty() || !job.userPassword.empty();
  if (given) {
    // The passwords of a batch need not fit every file: try the file without one.
    setRequestPassword(request.ownerPassword, "");
    setRequestPassword(request.userPassword, "");
    startCollectingReports();
    if (!delegate.IsEncrypt(&request)) {
      return true;
    }
  }
  bool typed = false;
  if (job.mayPrompt) {
    for (int attempt = 0; attempt < kPasswordAttempts && !cancelRequested(); ++attempt) {
      std::string password;
      if (!promptPassword("Password for " + name + ": ", &password)) {
        break;
      }
      typed = true;
      // One typed password counts as either password, as a reader asks for it.
      setRequestPassword(request.ownerPassword, password.c_str());
      setRequestPassword(request.userPassword, password.c_str());
      std::fill(password.begin(), password.end(), '\0');
      startCollectingReports();
      if (!delegate.IsEncrypt(&request)) {
        return true;
      }
    }
  }
  outcome.reason = given || typed ? openProblemText(OpenProblem::kWrongPassword) : kNeedsPassword;
  return false;
}

//----- the terminal

// The progress line of one file: redrawn in place on a terminal, else a line per 10% at most.
class ProgressLine : public FileProgress {
public:
  ProgressLine(std::string nameA, bool terminalA, bool shownA)
      : name(std::move(nameA)), terminal(terminalA), shown(shownA),
        start(std::chrono::steady_clock::now()) {}

  void pageStarted(int position, int count) override {
    page = position;
    pages = count;
    show(percent);
  }
  void percentDone(int value) override { show(value); }

  // Removes a line drawn in place.
  void clear() {
    if (terminal && drawn) {
      std::fputs("\r\033[K", stdout);
      std::fflush(stdout);
      drawn = false;
    }
  }

private:
  void show(int value) {
    percent = std::max(percent, value);
    if (!shown) {
      return;
    }
    const std::string pageText =
        pages > 0 ? "page " + std::to_string(page) + " of " + std::to_string(pages) : "";
    if (terminal) {
      const long seconds = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count());
      const int filled = percent * kBarWidth / 100;
      std::printf("\r\033[K%s [%s%s] %3d%% %s %ld:%02ld", name.c_str(),
                  std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(kBarWidth - filled), ' ').c_str(), percent,
                  pageText.c_str(), seconds / 60, seconds % 60);
      drawn = true;
    } else {
      if (percent / 10 <= lastTenth) {
        return;
      }
      lastTenth = percent / 10;
      std::printf("%s: %d%%%s\n", name.c_str(), percent,
                  pageText.empty() ? "" : (" (" + pageText + ")").c_str());
    }
    std::fflush(stdout);
  }

  std::string name;
  bool terminal, shown;
  std::chrono::steady_clock::time_point start;
  int page = 0, pages = 0, percent = 0;
  int lastTenth = -1;
  bool drawn = false;
};

//----- the list conversion behind the command line

// Set by the signal thread at the first Ctrl-C; the main thread turns it into a cancel of the run.
std::atomic<bool> interrupted{false};
// Set with it and kept: the run ends with kExitCancelled, whatever the Ctrl-C came in time to stop.
std::atomic<bool> interruptTaken{false};

//----- outputs that a stop must name

// Held while a result line or progress line is written; the thread that ends the program on a
// signal takes it and keeps it, so that it alone writes the last lines.
std::timed_mutex &resultLines() {
  static std::timed_mutex m;
  return m;
}

// Outputs that got their final name and that no result line has named yet, under their own lock
// (the publish listener runs in the rename's step).
std::mutex &unnamedMutex() {
  static std::mutex m;
  return m;
}

std::vector<std::string> &unnamedOutputs() {
  static std::vector<std::string> paths;
  return paths;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

void outputPublished(const std::string &path) {
  std::lock_guard<std::mutex> lock(unnamedMutex());
  unnamedOutputs().push_back(withoutTrailingSlashes(path));
}

void outputNamed(const std::string &path) {
  const std::string named = withoutTrailingSlashes(path);
  std::lock_guard<std::mutex> lock(unnamedMutex());
  auto &paths = unnamedOutputs();
  paths.erase(std::remove(paths.begin(), paths.end(), named), paths.end());
}

std::vector<std::string> outputsNotNamed() {
  std::lock_guard<std::mutex> lock(unnamedMutex());
  return unnamedOutputs();
}


// Converts a row's request with convertOneFile and keeps its outcome for the result line.
class CommandLineDriver : public ListDriver {
public:
  CommandLineDriver(std::string typedPagesA, bool mayPromptA)
      : typedPages(std::move(typedPagesA)), mayPrompt(mayPromptA) {}

  Result exportFile(const EXP_WORD_PARAM &request,
                    const std::function<void(int)> &progress) override {
    FileJob job;
    job.source = wideToUtf8(request.srcPath);
    job.output = wideToUtf8(request.dstPath);
    job.targetFormat = request.targetFormat;
    job.excelMode = request.excelMode;
    job.imageType = request.imageType;
    job.dpi = request.exportDpi;
    job.range = request.pageRange ? request.pageRange : "";
    // A row without a range whose list did not fit it: the check fails again with its reason.
    job.pages = typedPages;
    job.ownerPassword = request.ownerPassword;
    job.userPassword = request.userPassword;
    job.mayPrompt = mayPrompt;
    Forwarder forward(*this, progress);
    // The progress line of this file starts without the last file's page counter.
    page = 0;
    pages = 0;
    exporting = true;
    outcome = convertOneFile(job, forward);
    exporting = false;
    ++exports;
    std::fill(job.ownerPassword.begin(), job.ownerPassword.end(), '\0');
    std::fill(job.userPassword.begin(), job.userPassword.end(), '\0');
    Result result;
    result.status = outcome.kind == FileOutcome::kFailed ? kExportWriterFailed : kExportOk;
    result.reason = outcome.reason;
    if (outcome.kind == FileOutcome::kConverted) {
      result.published = outcome.output;
      result.note = outcome.note;
      if (request.targetFormat == kTargetHtml) {
        result.htmlFolder = outcome.output + "/";
      } else if (request.targetFormat == kTargetImage) {
        result.htmlFolder = outcome.output;
      }
    }
    return result;
  }
  bool isEncrypt(const EXP_WORD_PARAM &request) override { return delegate.IsEncrypt(&request); }
  int getNumPages(const EXP_WORD_PARAM &request) override {
    return delegate.getNumPages(&request);
  }

  // The outcome of the last export and the number of exports so far (read on the main thread
  // after the conversion thread's hand-off).
  FileOutcome outcome;
  int exports = 0;
  // The page of the running export, for the progress line, and whether one runs (the list's
  // own "0%" at the start of a row is not the converter's progress).
  std::atomic<int> page{0}, pages{0};
  std::atomic<bool> exporting{false};

private:
  class Forwarder : public FileProgress {
  public:
    Forwarder(CommandLineDriver &ownerA, const std::function<void(int)> &progressA)
        : owner(ownerA), progress(progressA) {}
    // Redraws the progress with the new page.
    void pageStarted(int position, int count) override {
      owner.page = position;
      owner.pages = count;
      progress(shown);
    }
    // 100 is the row's end, which the list conversion shows itself; the progress line shows it
    // with the result.
    void percentDone(int percent) override {
      if (percent < 100) {
        shown = percent;
        progress(percent);
      }
    }

  private:
    CommandLineDriver &owner;
    const std::function<void(int)> &progress;
    int shown = 0;
  };

  std::string typedPages;
  bool mayPrompt;
  Quendra_AppDelegate delegate;
};

// The terminal as a front end of the list conversion, which runs on the main thread: each new
// "Progress" text of a row is shown as its progress line, then its result line.
class CommandLineFrontEnd : public ListFrontEnd {
public:
  CommandLineFrontEnd(CommandLineDriver &driverA, std::string folderA, bool terminalA,
                      Verbosity verbosityA, int targetFormatA)
      : driver(driverA), folder(std::move(folderA)), terminal(terminalA), verbosity(verbosityA),
        targetFormat(targetFormatA) {}

  // Every change runs at once; a Ctrl-C taken by the signal thread becomes a cancel of the run.
  void performOnMainThread(const std::function<void()> &change) override {
    if (list && interrupted.exchange(false)) {
      list->CancelThread();
    }
    change();
  }
  bool chooseFolder(std::string *chosen) override {
    *chosen = folder;
    return true;
  }
  void openPath(const std::string &) override {}
  void setControls(const ListControls &) override {}
  void reloadRow(int row, int column) override {
    if (column != 3 || !list || row < 0 || row >= static_cast<int>(list->m_data.size())) {
      return;
    }
    std::lock_guard<std::timed_mutex> lock(resultLines());
    if (row != lineRow) {
      finish(lineRow);
      lineRow = row;
      lineName = GetFileNameFromFullPath(list->m_data[row]["Name"]);
      exportsAtStart = driver.exports;
    }
    const std::string &text = list->m_data[row]["Progress"];
    if (text.empty() || text.back() != '%' || !driver.exporting) {
      return; // a result is shown once the row is done
    }
    if (!line) {
      line.reset(new ProgressLine(lineName, terminal, verbosity != Verbosity::kQuiet));
    }
    if (driver.pages > 0) {
      line->pageStarted(driver.page, driver.pages);
    }
    line->percentDone(std::atoi(text.c_str()));
  }

  // The result line of the last row, once the run has ended.
  void runFinished() {
    std::lock_guard<std::timed_mutex> lock(resultLines());
    finish(lineRow);
    notReached(lineRow + 1);
    lineRow = -1;
  }

  // A line for each row that the run did not reach: a cancel came before the first.
  void noneReached() {
    std::lock_guard<std::timed_mutex> lock(resultLines());
    notReached(0);
  }

  // For the thread that ends the program, holding resultLines: the result line of each output
  // of the current file that got its final name before the signal, as its end would have shown
  // it. The file's note is not known yet and is left out.
  void savedBeforeTheStop(const std::vector<std::string> &paths) {
    if (line) {
      line->clear();
    }
    if (verbosity == Verbosity::kQuiet || lineName.empty()) {
      return;
    }
    FileOutcome outcome;
    takeReports(outcome);
    listReports(lineName, outcome);
    for (const std::string &path : paths) {
      printConverted(lineName, targetFormat == kTargetHtml ? path + "/" : path, "", &outcome, "");
    }
  }

  ListConversion *list = nullptr;
  bool anyFailed = false, anyCancelled = false;

private:
  // A line for each row from `from` on that the run did not reach: a cancel ended it.
  void notReached(int from) {
    for (int row = std::max(from, 0); row < static_cast<int>(list->m_data.size()); ++row) {
      if (list->m_data[row]["Progress"].empty()) {
        std::printf("%s: not converted (cancelled)\n",
                    GetFileNameFromFullPath(list->m_data[row]["Name"]).c_str());
        anyCancelled = true;
      }
    }
    std::fflush(stdout);
  }

  // With --verbose, the reports of a file on standard error, once each with its count.
  void listReports(const std::string &name, const FileOutcome &outcome) const {
    if (verbosity != Verbosity::kVerbose) {
      return;
    }
    for (const auto *reports : {&outcome.reports, &outcome.diagnostics}) {
      for (const auto &[report, count] : *reports) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), reportLine(report, count).c_str());
      }
    }
    std::fflush(stderr);
  }

  // The result line of a converted file whose output is at `output`; `shown` names it when
  // the path is not known.
  void printConverted(const std::string &name, const std::string &output, const std::string &shown,
                      const FileOutcome *outcome, const std::string &note) const {
    // The name of what was written: a file, or the folder of a site or of page images.
    const std::string written = GetFileNameFromFullPath(withoutTrailingSlashes(output));
    std::string problems;
    if (outcome && outcome->problems > 0) {
      problems = ", " + problemCountText(outcome->problems) +
                 (verbosity == Verbosity::kVerbose ? "" : " (--verbose lists them)");
    }
    if (!note.empty()) {
      problems += problems.empty() ? ", " + convertedNote(note) : ", " + note;
    }
    std::printf("%s: %s (%s)%s\n", name.c_str(), written.empty() ? shown.c_str() : written.c_str(),
                output.c_str(), problems.c_str());
    std::fflush(stdout);
  }

  // The result line of a row that is done.
  void finish(int row) {
    if (row < 0 || row >= static_cast<int>(list->m_data.size())) {
      return;
    }
    std::string text = list->m_data[row]["Progress"];
    const std::string name = GetFileNameFromFullPath(list->m_data[row]["Name"]);
    if (text.empty()) {
      return;
    }
    // A row left at a percentage never ended: it did not convert.
    const bool unfinished = text.back() == '%';
    if (unfinished) {
      text = "error";
    }
    const bool converted = text != "cancel" && text != "error";
    if (line && converted) {
      line->pageStarted(driver.page, driver.pages);
      line->percentDone(100);
    }
    if (line) {
      line->clear();
      line.reset();
    }
    const bool exported = driver.exports > exportsAtStart;
    const FileOutcome &outcome = driver.outcome;
    if (exported) {
      listReports(name, outcome);
    }
    if (text == "cancel") {
      std::printf("%s: cancel\n", name.c_str());
      anyCancelled = true;
    } else if (text == "error") {
      std::string reason = unfinished ? kUnfinishedCause
                           : exported ? outcome.reason
                                      : std::string();
      if (reason.empty()) {
        // The list refused the row before its conversion: a path beyond the limits.
        wchar_t source[kRequestPathChars];
        reason = setRequestPath(source, list->m_data[row]["Name"].c_str())
                     ? kOutputPathTooLong
                     : openProblemText(OpenProblem::kUnreadablePath);
      }
      std::printf("%s: error (%s)\n", name.c_str(), reason.c_str());
      anyFailed = true;
    } else {
      if (verbosity != Verbosity::kQuiet) {
        printConverted(name, list->m_data[row]["pptxpath"], text, exported ? &outcome : nullptr,
                       list->m_data[row]["note"]);
      }
      // Named now, or left out by --quiet: a stop no longer needs to name it.
      if (exported) {
        outputNamed(outcome.output);
      }
    }
    std::fflush(stdout);
  }

  CommandLineDriver &driver;
  std::string folder;
  bool terminal;
  Verbosity verbosity;
  int targetFormat;
  std::unique_ptr<ProgressLine> line;
  int lineRow = -1;
  std::string lineName; // the file of lineRow
  int exportsAtStart = 0;
};

// The front end of the run, for the thread that ends the program on a signal.
std::atomic<CommandLineFrontEnd *> activeFrontEnd{nullptr};

//----- signals

// Set by the signal thread: the signal that ends the program, once the files are cleaned up.
std::atomic<int> endingSignal{0};
// Set by the main thread when the run is over and the program is about to end by itself.
std::atomic<bool> runOver{false};

// How long the ending waits for the page or part being written, and then keeps removing what
// a writer that is still busy makes again; the program ends within about their sum.
constexpr std::chrono::milliseconds kWaitForWriters{1000};
constexpr std::chrono::milliseconds kKeepRemoving{500};
constexpr std::chrono::milliseconds kWaitForPrograms{200};
// How long the ending waits for a result line being written (a full pipe may hold it).
constexpr std::chrono::milliseconds kWaitForResultLines{500};

int exitStatusFor(int signal) {
  return signal == SIGHUP ? kExitHangUp : signal == SIGTERM ? kExitTerminated : kExitCancelled;
}

void writeToStderr(const std::string &text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

// The last lines of a program a signal ended: the outputs it saved that no result line named
// before, and what its removal of the temporary files left.
std::string stopNote(const ScratchExit &removal, const std::vector<std::string> &saved) {
  std::string note = "\n";
  std::string savedText;
  for (const std::string &path : saved) {
    savedText += (savedText.empty() ? "" : ", ") + path;
  }
  const bool cleared = removal.listed && removal.left.empty();
  if (!saved.empty()) {
    note += "quendra: stopped after saving " + savedText +
            (cleared ? "; nothing else was left behind\n" : "\n");
  }
  if (!removal.listed) {
    return note + "quendra: stopped; its temporary files could not be removed (they were in use)\n";
  }
  if (saved.empty() && removal.left.empty()) {
    return note + "quendra: stopped; nothing was left behind\n";
  }
  for (const std::string &path : removal.left) {
    note += "quendra: stopped; could not remove " + path + "\n";
  }
  return note;
}

// For the thread that ends the program, once nothing can get a final name any more: takes the
// result lines for good (waiting briefly for one being written), writes the result line of each
// output that got its name and was not named yet, and returns those outputs.
std::vector<std::string> nameSavedOutputs() {
  std::unique_lock<std::timed_mutex> lock(resultLines(), std::defer_lock);
  const bool held = lock.try_lock_for(kWaitForResultLines);
  const std::vector<std::string> saved = outputsNotNamed();
  CommandLineFrontEnd *frontEnd = activeFrontEnd.load();
  if (held && frontEnd && !saved.empty()) {
    frontEnd->savedBeforeTheStop(saved);
  }
  // Kept until the program ends: the main thread writes no other line.
  lock.release();
  return saved;
}

// Takes SIGINT, SIGTERM and SIGHUP for the whole process: the first Ctrl-C asks for a cancel
// after the current page; a second one, SIGTERM or SIGHUP end the program at once. The writers
// are stopped (outside programs killed, the page or part being written waited for, briefly),
// then the temporary outputs and work folders are removed and the last line says whether that
// worked. Runs outside any signal handler.
void signalLoop(sigset_t set) {
  int interrupts = 0;
  for (;;) {
    int signal = 0;
    if (::sigwait(&set, &signal) != 0) {
      continue;
    }
    if (signal == SIGINT && ++interrupts == 1) {
      // Before the cancel request: whoever sees the request sees these too.
      interruptTaken.store(true);
      interrupted.store(true);
      setCancelRequested(true);
      continue;
    }
    endingSignal.store(signal);
    restoreTerminalEcho();
    if (runOver.load()) {
      // The main thread is ending the program and has released every temporary already.
      ::_exit(exitStatusFor(signal));
    }
    setCancelRequested(true);
    stopProcessesForExit(kWaitForPrograms);
    const ScratchExit removal = removeScratchPathsForExit(kWaitForWriters, kKeepRemoving);
    const std::vector<std::string> saved = nameSavedOutputs();
    writeToStderr(stopNote(removal, saved));
    ::_exit(exitStatusFor(signal));
  }
}

// Ends the run on the main thread: when a signal is ending the program, waits for the signal
// thread to end it (with the signal's status) instead of ending it here.
int finishRun(int status) {
  runOver.store(true);
  if (endingSignal.load() != 0) {
    for (;;) {
      ::pause();
    }
  }
  return status;
}

void startSignalThread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  // Blocked before any other thread starts, so every thread inherits the mask.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(signalLoop, set).detach();
}

// Makes the output folder when it is missing; false with *problem set (the system's reason)
// when it names something else or cannot be made or written to, or when it is longer than the
// converter's folder paths may be.
bool prepareOutputFolder(const std::string &folder, std::string *problem) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  // The folder part of an output path ends with a "/".
  if (path.size() + 1 > kMaxDriverFolderBytes) {
    *problem = kOutputPathTooLong;
    return false;
  }
  std::error_code ec;
  if (!createFolder(path, &ec)) {
    *problem = ec == std::errc::filename_too_long ? kOutputPathTooLong : ec.message();
    return false;
  }
  if (::access(path.c_str(), W_OK | X_OK) != 0) {
    *problem = std::strerror(errno);
    return false;
  }
  return true;
}

// Takes the value of an option given as "--name value", "--name=value" or "-x value".
bool optionValue(const std::vector<std::string> &args, std::size_t *i, const std::string &arg,
                 const char *longName, const char *shortName, std::string *value, bool *matched,
                 std::string *error) {
  const std::string longOption = std::string("--") + longName;
  if (arg == longOption || (shortName && arg == shortName)) {
    *matched = true;
    if (*i + 1 >= args.size()) {
      *error = "option " + arg + " needs a value";
      return false;
    }
    *value = args[++*i];
    return true;
  }
  if (arg.compare(0, longOption.size() + 1, longOption + "=") == 0) {
    *matched = true;
    *value = arg.substr(longOption.size() + 1);
    return true;
  }
  return true;
}


} // namespace

namespace {

FileOutcome convertOneFileOrThrow(const FileJob &job, FileProgress &progress) {
  FileOutcome outcome;
  const std::string name = GetFileNameFromFullPath(job.source);
  setConversionLocale();
  setReportSink(collectReport);
  stopCollectingReports();
  ProgressDelegate delegate(progress);
  // The document is opened once: the probes below and the conversion share it.
  delegate.keepProbedDocuments(true);
  RequestHolder holder;
  EXP_WORD_PARAM &request = *holder.request;
  const Target *target = targetOf(job.targetFormat);
  if (!target) {
    outcome.reason = "no such target";
    return outcome;
  }
  if (!setRequestPath(request.srcPath, job.source.c_str())) {
    outcome.reason = openProblemText(OpenProblem::kUnreadablePath);
    return outcome;
  }
  setRequestPassword(request.ownerPassword, job.ownerPassword.c_str());
  setRequestPassword(request.userPassword, job.userPassword.c_str());
  // The reports of opening the document count for the file.
  startCollectingReports();
  const OpenProblem problem = delegate.openProblem(&request);
  if (problem == OpenProblem::kWrongPassword) {
    if (!unlock(delegate, request, job, name, outcome)) {
      if (cancelRequested()) {
        outcome.kind = FileOutcome::kCancelled;
      }
      return outcome;
    }
  } else if (problem != OpenProblem::kNone) {
    outcome.reason = openProblemText(problem);
    return outcome;
  }

  std::string range = job.range;
  if (range.empty() && !job.pages.empty()) {
    const int pageCount = delegate.getNumPages(&request);
    if (pageCount < 0) {
      outcome.reason = openProblemText(delegate.openProblem(&request));
      return outcome;
    }
    if (!CheckInputSelectPages(job.pages, pageCount, &range)) {
      outcome.reason = pageBeyondCause(highestListedPage(job.pages), pageCount);
      return outcome;
    }
  }
  request.pageRange = range.c_str();

  std::string folder = job.output.empty() ? job.outputDir : GetDirFromFullPath(job.output);
  if (folder.empty() || folder.back() != '/') {
    folder += "/";
  }
  std::error_code ec;
  if (!fileExists(folder) && !createFolder(folder, &ec)) {
    outcome.reason = "output folder not writable (" + ec.message() + ")";
    return outcome;
  }
  const char *extension = target->format == kTargetImage ? imageKindOf(job.imageType)->extension
                                                         : target->extension;
  const std::string wanted = job.output.empty()
                                 ? folder + GetTitleFromFullPath(job.source) + extension
                                 : job.output;
  if (wanted.size() > kMaxUniquePathBytes || !setRequestPath(request.dstPath, wanted.c_str())) {
    outcome.reason = kOutputPathTooLong;
    return outcome;
  }
  request.targetFormat = target->format;
  request.excelMode = job.excelMode;
  request.imageType = job.imageType;
  request.exportDpi = job.dpi;

  progress.percentDone(0);
  const int status = delegate.DllExportWord(&request);
  stopCollectingReports();
  takeReports(outcome);
  // An output that got its final name is converted, also when a cancel came after it.
  if (delegate.publishedPath().empty() && cancelRequested()) {
    outcome.kind = FileOutcome::kCancelled;
    return outcome;
  }
  outcome.reason = exportFailureCause(delegate, request, status);
  if (!outcome.reason.empty()) {
    return outcome;
  }
  progress.percentDone(100);
  outcome.output = delegate.publishedPath();
  outcome.note = delegate.resultNote();
  outcome.kind = FileOutcome::kConverted;
  return outcome;
}

} // namespace

FileOutcome convertOneFile(const FileJob &job, FileProgress &progress) {
  try {
    return convertOneFileOrThrow(job, progress);
  } catch (const std::bad_alloc &) {
    // Out of memory outside the conversion itself (the probes release what they held).
    stopCollectingReports();
    FileOutcome outcome;
    outcome.reason = kOutOfMemoryCause;
    return outcome;
  }
}

bool parseCommandLine(const std::vector<std::string> &args, CommandLineOptions *options,
                      std::string *error) {
  bool targetGiven = false, dirGiven = false, excelModeGiven = false, imageOptionGiven = false;
  bool onlyFiles = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
      options->files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyFiles = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options->help = true;
      continue;
    }
    if (arg == "--version") {
      options->version = true;
      continue;
    }
    if (arg == "--verbose" || arg == "-v" || arg == "--quiet" || arg == "-q") {
      const Verbosity wanted =
          arg == "--verbose" || arg == "-v" ? Verbosity::kVerbose : Verbosity::kQuiet;
      if (options->verbosity != Verbosity::kNormal && options->verbosity != wanted) {
        *error = "--verbose and --quiet exclude each other";
        return false;
      }
      options->verbosity = wanted;
      continue;
    }
    bool matched = false;
    std::string value;
    if (!optionValue(args, &i, arg, "to", "-t", &value, &matched, error)) {
      return false;
    }
    if (matched) {
      const Target *target = findTarget(value);
      if (!target) {
        *error = "unknown target \"" + value +
                 "\" (the targets: text, word, excel, ppt, html, image)";
        return false;
      }
      options->targetFormat = target->format;
      targetGiven = true;
      continue;
    }
    if (!optionValue(args, &i, arg, "excel-mode", nullptr, &value, &matched, error)) {
      return false;
    }
    if (matched) {
      if (value != "table" && value != "page") {
        *error = "unknown Excel mode \"" + value + "\" (table or page)";
        return false;
      }
      options->excelMode = value == "table" ? kExcelSheetPerTable : kExcelSheetPerPage;
      excelModeGiven = true;
      continue;
    }
    if (!optionValue(args, &i, arg, "image-type", nullptr, &value, &matched, error)) {
      return false;
    }
    if (matched) {
      const ImageKind *kind = nullptr;
      for (const ImageKind &k : kImageKinds) {
        kind = value == k.name ? &k : kind;
      }
      if (!kind) {
        *error = "unknown image type \"" + value + "\" (jpeg, png or tiff)";
        return false;
      }
      options->imageType = kind->type;
      imageOptionGiven = true;
      continue;
    }
    if (!optionValue(args, &i, arg, "dpi", nullptr, &value, &matched, error)) {
      return false;
    }
    if (matched) {
      const bool digits = !value.empty() && value.size() <= 4 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      const int dpi = digits ? std::stoi(value) : 0;
      if (dpi < kMinExportDpi || dpi > kMaxExportDpi) {
        *error = "the resolution \"" + value + "\" is not a whole number from " +
                 std::to_string(kMinExportDpi) + " to " + std::to_string(kMaxExportDpi);
        return false;
      }
      options->dpi = dpi;
      imageOptionGiven = true;
      continue;
    }
    struct {
      const char *longName;
      const char *shortName;
      std::string *field;
    } const valued[] = {
        {"output-dir", "-o", &options->outputDir},
        {"pages", "-p", &options->pages},
        {"user-password-file", nullptr, &options->userPasswordFile},
        {"owner-password-file", nullptr, &options->ownerPasswordFile},
    };
    for (const auto &option : valued) {
      if (!optionValue(args, &i, arg, option.longName, option.shortName, option.field, &matched,
                       error)) {
        return false;
      }
      if (matched) {
        dirGiven = dirGiven || option.field == &options->outputDir;
        if (option.field == &options->pages) {
          std::string why;
          if (!checkPageListSyntax(options->pages, &why)) {
            *error = "the page list \"" + options->pages + "\" is not valid: " + why;
            return false;
          }
        }
        break;
      }
    }
    if (!matched) {
      *error = "unknown option " + arg;
      return false;
    }
  }
  if (options->help || options->version) {
    return true;
  }
  if (!targetGiven) {
    *error = "no target given (--to text, word, excel, ppt, html or image)";
    return false;
  }
  if (excelModeGiven && options->targetFormat != kTargetExcel) {
    *error = "--excel-mode is for --to excel only";
    return false;
  }
  if (imageOptionGiven && options->targetFormat != kTargetImage) {
    *error = "--image-type and --dpi are for --to image only";
    return false;
  }
  if (!dirGiven || options->outputDir.empty()) {
    *error = "no output folder given (--output-dir DIR)";
    return false;
  }
  if (options->files.empty()) {
    *error = "no PDF file given";
    return false;
  }
  return true;
}

bool readPasswordFile(const std::string &path, std::string *password, std::string *error) {
  // Non-blocking, so that a pipe without a writer does not hold the program; only regular
  // files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
    return false;
  }
  // The password, its line end, and one byte more to see a longer line.
  std::string bytes(kMaxPasswordFileBytes + 2, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      *error = std::strerror(errno);
      ::close(fd);
      std::fill(bytes.begin(), bytes.end(), '\0');
      return false;
    }
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
    if (std::memchr(bytes.data(), '\n', got)) {
      break;
    }
  }
  ::close(fd);
  std::size_t end = std::min(got, bytes.find('\n'));
  if (end > 0 && end <= got && bytes[end - 1] == '\r') {
    --end;
  }
  if (end > kMaxPasswordFileBytes) {
    std::fill(bytes.begin(), bytes.end(), '\0');
    *error = "its first line is longer than " + std::to_string(kMaxPasswordFileBytes) + " bytes";
    return false;
  }
  password->assign(bytes, 0, end);
  std::fill(bytes.begin(), bytes.end(), '\0');
  return true;
}

std::string usageText(const std::string &program) {
  return "Usage: " + program +
         " --to text|word|excel|ppt|html|image --output-dir DIR\n"
         "       [--excel-mode table|page] [--image-type jpeg|png|tiff] [--dpi N]\n"
         "       [--pages LIST] [--user-password-file F] [--owner-password-file F]\n"
         "       [--verbose|--quiet] [--] FILE...\n"
         "       " + program + " --help | --version\n"
         "\n"
         "Converts each PDF FILE, one after the other, into DIR.\n"
         "\n"
         "  -t, --to TARGET             output format:\n"
         "                                text   plain text, .txt\n"
         "                                word   a Word document in rich text, .doc, with\n"
         "                                       its pictures, line shapes, links and ruled\n"
         "                                       tables\n"
         "                                excel  an Excel workbook, .xlsx (see --excel-mode)\n"
         "                                ppt    a PowerPoint presentation, .pptx, one slide\n"
         "                                       per page\n"
         "                                html   a web site, the folder \"<title>_html\" with\n"
         "                                       index.html, one page file per page and its\n"
         "                                       pictures\n"
         "                                image  page images, the folder \"<title>_image\"\n"
         "                                       with \"<title>.png\", \"<title>(1).png\",\n"
         "                                       ... for the pages in order, each the\n"
         "                                       page's crop box as a viewer shows it\n"
         "                                       (see --image-type and --dpi)\n"
         "      --excel-mode MODE       with --to excel: page (the default) gives one sheet\n"
         "                              per page, table one sheet per ruled table found\n"
         "                              (one empty sheet, and a note on the result line,\n"
         "                              when none is found)\n"
         "      --image-type TYPE       with --to image: png (the default), jpeg (quality\n"
         "                              80) or tiff\n"
         "      --dpi N                 with --to image: the resolution in dots per inch,\n"
         "                              " + std::to_string(kMinExportDpi) + " to " +
         std::to_string(kMaxExportDpi) + " (72 when not given)\n"
         "  -o, --output-dir DIR        folder of the outputs, created when missing (one\n"
         "                              that names a file or cannot be made or written to\n"
         "                              is a command-line error); each output is named\n"
         "                              after its PDF (\"report.txt\", \"report.doc\",\n"
         "                              \"report.xlsx\", \"report.pptx\" or the folder\n"
         "                              \"report_html\" or \"report_image\"), then\n"
         "                              \"report(1).doc\" or \"report_html(1)\", ... when\n"
         "                              the name is taken\n"
         "  -p, --pages LIST            pages to convert, e.g. 1,3-5: page numbers and ranges\n"
         "                              separated by \",\", no blanks, no page twice; all\n"
         "                              pages when not given\n"
         "      --user-password-file F  the first line of F is the user password\n"
         "      --owner-password-file F the first line of F is the owner password\n"
         "                              (at most 1024 bytes; F must be a regular file)\n"
         "  -v, --verbose               also list each file's problem reports, once each\n"
         "                              with its count, on standard error\n"
         "  -q, --quiet                 print only the files that fail\n"
         "      --version               the program's version\n"
         "  -h, --help                  this text\n"
         "      --                      the arguments after it are files\n"
         "\n"
         "Passwords are never taken from the command line. A file that does not open with\n"
         "the given passwords is also tried without one. When a file stays locked and\n"
         "standard input is a terminal, its password is asked for (not echoed) when the\n"
         "file's turn comes; otherwise the file fails with \"needs a password\".\n"
         "\n"
         "Each file shows its progress and then a result line: the output name and path\n"
         "(with the count of problems the file had, if any), \"error (...)\" with the\n"
         "reason, or \"cancel\"; the files a cancel kept the run from read \"not converted\n"
         "(cancelled)\". An output appears whole or not at all. Ctrl-C cancels after the\n"
         "current page; pressing it again, SIGTERM or SIGHUP end the program at once.\n"
         "\n"
         "Exit status:\n"
         "  0    every file converted\n"
         "  1    a file did not convert\n"
         "  2    unusable command line, output folder, password file or\n"
         "       QUENDRA_RESOURCE_DIR\n"
         "  129  ended by SIGHUP\n"
         "  130  cancelled by Ctrl-C (SIGINT)\n"
         "  143  ended by SIGTERM\n";
}

int runCommandLine(int argc, char **argv) {
  const std::string program = argc > 0 && argv[0] ? GetFileNameFromFullPath(argv[0]) : "quendra";
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  CommandLineOptions options;
  std::string error;
  if (!parseCommandLine(args, &options, &error)) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), error.c_str(),
                 program.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(usageText(program).c_str(), stdout);
    return kExitConverted;
  }
  if (options.version) {
    std::printf("%s %s\n", program.c_str(), QUENDRA_VERSION);
    return kExitConverted;
  }
  // The list converts on this thread, whose heap gives freed memory back to the system as
  // soon as its top holds a few page buffers: every page would fault its pixmaps and image
  // buffers in again. Page-sized blocks come from the heap and stay there between pages.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // Before any other thread starts: they inherit the blocked signals.
  startSignalThread();
  if (const char *resources = std::getenv(kResourceDirVariable)) {
    struct stat st;
    if (::stat(resources, &st) != 0 || !S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "%s: %s names no folder: %s\n", program.c_str(), kResourceDirVariable,
                   resources);
      return finishRun(kExitUsage);
    }
  }
  std::string folderProblem;
  if (!prepareOutputFolder(options.outputDir, &folderProblem)) {
    std::fprintf(stderr, "%s: cannot use the output folder %s: %s\n", program.c_str(),
                 options.outputDir.c_str(), folderProblem.c_str());
    return finishRun(kExitUsage);
  }
  FileJob job;
  job.targetFormat = options.targetFormat;
  job.excelMode = options.excelMode;
  job.imageType = options.imageType;
  job.dpi = options.dpi;
  job.outputDir = options.outputDir;
  job.pages = options.pages;
  job.mayPrompt = isatty(STDIN_FILENO) != 0;
  for (const auto &[file, password] :
       {std::make_pair(options.ownerPasswordFile, &job.ownerPassword),
        std::make_pair(options.userPasswordFile, &job.userPassword)}) {
    std::string why;
    if (!file.empty() && !readPasswordFile(file, password, &why)) {
      std::fprintf(stderr, "%s: cannot use the password file %s: %s\n", program.c_str(),
                   file.c_str(), why.c_str());
      return finishRun(kExitUsage);
    }
  }

  setCancelRequested(false);
  setConversionLocale();
  setReportSink(collectReport);
  CommandLineDriver driver(job.pages, job.mayPrompt);
  CommandLineFrontEnd frontEnd(driver, job.outputDir, isatty(STDOUT_FILENO) != 0,
                               options.verbosity, job.targetFormat);
  ListConversion list(frontEnd, driver, resourceFolder());
  frontEnd.list = &list;
  // Every output that gets its final name is named by a result line, or by the stop.
  setPublishListener(outputPublished);
  activeFrontEnd.store(&frontEnd);
  struct FrontEndGone {
    ~FrontEndGone() {
      activeFrontEnd.store(nullptr);
      setPublishListener(nullptr);
    }
  } frontEndGone;
  list.nFormat = job.targetFormat;
  list.nExcelFormat = job.excelMode;
  list.imagetype = imageKindOf(job.imageType)->listName;
  list.tfdpi = std::to_string(job.dpi);
  // Each file is opened once, by its conversion, which also unlocks it (with the passwords of
  // the files, else without one, else with a typed one) and checks the page list against it.
  for (const std::string &file : options.files) {
    list.addRowUnopened(file);
    list.m_data.back()["ower"] = job.ownerPassword;
    list.m_data.back()["user"] = job.userPassword;
  }
  if (interrupted.exchange(false) || cancelRequested()) {
    frontEnd.noneReached();
    setReportSink(nullptr);
    setCancelRequested(false);
    return finishRun(kExitCancelled);
  }
  list.convertOnThisThread();
  frontEnd.runFinished();
  for (PdfRow &entry : list.m_data) {
    std::fill(entry["ower"].begin(), entry["ower"].end(), '\0');
    std::fill(entry["user"].begin(), entry["user"].end(), '\0');
  }
  const int result = frontEnd.anyCancelled || interruptTaken.load() ? kExitCancelled
                     : frontEnd.anyFailed  ? kExitFailed
                                           : kExitConverted;
  std::fill(job.ownerPassword.begin(), job.ownerPassword.end(), '\0');
  std::fill(job.userPassword.begin(), job.userPassword.end(), '\0');
  setReportSink(nullptr);
  setCancelRequested(false);
  return finishRun(result);
}
