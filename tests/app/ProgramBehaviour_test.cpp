// The quendra program as a user meets it: outputs whole or not at all (parallel runs into one
// folder, SIGINT, SIGTERM and SIGHUP at the first progress line, writes that fail part-way in
// the output and in the work folder), the terminal (progress and result lines only on standard
// output, library reports counted, listed with --verbose, hidden with --quiet), the failure
// reasons, password files, page lists and the exit-status table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "convert/support/ConversionFixtures.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/PdfTestFiles.h"

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
  bool exited = false;
  int status = -1; // exit status when exited
  std::string out, err;
};

struct RunOptions {
  rlim_t fileSizeLimit = RLIM_INFINITY;
  // Sent once standard output holds its first line (0: none); `repeat` times.
  int signalAtFirstLine = 0;
  int repeat = 1;
  // Each repetition waits until the program has taken the signal before (a signal sent while
  // one of its kind is pending merges with it).
  bool repeatWhenTaken = false;
  // Or sent once standard output holds this text.
  std::string signalAtText;
  // Or sent once this folder (which must exist) has held `entryCount` entries whose names
  // hold `entryStem`.
  std::string signalAtEntryIn;
  std::string entryStem;
  int entryCount = 1;
  int seconds = 300;
  std::vector<std::pair<std::string, std::string>> env;
};

// The argument vector of a run of the program: its path, then `args`.
class ProgramArgv {
public:
  explicit ProgramArgv(const std::vector<std::string> &args) : text(args) {
    text.insert(text.begin(), QUENDRA_PROGRAM);
    for (std::string &a : text) {
      pointers.push_back(a.data());
    }
    pointers.push_back(nullptr);
  }
  ProgramArgv(const ProgramArgv &) = delete;
  ProgramArgv &operator=(const ProgramArgv &) = delete;
  char *const *get() const { return pointers.data(); }

private:
  std::vector<std::string> text;
  std::vector<char *> pointers;
};

// Waits until the process no longer has `signal` pending (it was taken, or the process ended),
// for at most 10 s.
void waitUntilTaken(pid_t pid, int signal) {
  const unsigned long long bit = 1ULL << (signal - 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool pending = false;
    while (std::getline(status, line)) {
      if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) {
        pending = pending || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
      }
      if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) {
        return;
      }
    }
    if (!status.is_open() || !pending) {
      return;
    }
    std::this_thread::yield();
  }
}

// Runs the program with standard output and standard error apart, standard input empty.
ProgramRun runQuendra(const std::vector<std::string> &args, const RunOptions &options = {}) {
  const ProgramArgv argv(args);
  int outPipe[2], errPipe[2];
  ProgramRun run;
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) {
    return run;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const auto &[name, value] : options.env) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    if (options.fileSizeLimit != RLIM_INFINITY) {
      // Writes beyond the limit fail with EFBIG instead of ending the program.
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(argv.get()[0], argv.get());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
  bool signalled = false, outOpen = true, errOpen = true;
  // The folder's new entries are watched; those made before the watch began are found by a
  // look (and may be counted twice: an early signal, at another moment all the same).
  int watch = -1;
  int entries = 0;
  if (!options.signalAtEntryIn.empty()) {
    watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0) {
      ::inotify_add_watch(watch, options.signalAtEntryIn.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(options.signalAtEntryIn, ec)) {
      entries += e.path().filename().string().find(options.entryStem) != std::string::npos;
    }
  }
  while (outOpen || errOpen) {
    pollfd fds[3] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                     {errOpen ? errPipe[0] : -1, POLLIN, 0},
                     {signalled ? -1 : watch, POLLIN, 0}};
    if (::poll(fds, 3, 1000) < 0 && errno != EINTR) {
      break;
    }
    if (fds[2].fd >= 0 && (fds[2].revents & POLLIN)) {
      alignas(inotify_event) char events[4096];
      const ssize_t n = ::read(watch, events, sizeof events);
      for (char *p = events; n > 0 && p < events + n;) {
        const auto *event = reinterpret_cast<const inotify_event *>(p);
        entries += event->len > 0 && std::string(event->name).find(options.entryStem) !=
                                         std::string::npos;
        p += sizeof(inotify_event) + event->len;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) {
        continue;
      }
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
        continue;
      }
      (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
    }
    const bool signalNow = !options.signalAtEntryIn.empty() ? entries >= options.entryCount
                           : options.signalAtText.empty()
                               ? run.out.find('\n') != std::string::npos
                               : run.out.find(options.signalAtText) != std::string::npos;
    if (options.signalAtFirstLine && !signalled && signalNow) {
      for (int i = 0; i < options.repeat; ++i) {
        if (i > 0 && options.repeatWhenTaken) {
          waitUntilTaken(pid, options.signalAtFirstLine);
        }
        ::kill(pid, options.signalAtFirstLine);
      }
      signalled = true;
    }
  }
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  if (watch >= 0) {
    ::close(watch);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) {
    lines.push_back(text.substr(start));
  }
  return lines;
}

std::size_t count(const std::string &text, const std::string &needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

// A document of `pages` pages of `lines` text lines; with `pictures`, each page also paints a
// curve (a picture of page analysis) and an image (a region cut from the rendered page).
std::string longPdf(int pages, bool pictures, const std::string &word = "Line", int lines = 40) {
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  std::string kids;
  for (int p = 0; p < pages; ++p) {
    const int page = 10 + 2 * p, content = page + 1;
    kids += std::to_string(page) + " 0 R ";
    std::string text = "BT /F1 11 Tf 72 740 Td 14 TL\n";
    for (int line = 0; line < lines; ++line) {
      text += "(" + word + " " + std::to_string(line) + " of page " + std::to_string(p + 1) +
              " with some words to fill it) '\n";
    }
    text += "ET\n";
    if (pictures) {
      text += "1 0 0 RG 2 w 300 300 m 350 400 400 250 450 300 c S\n"
              "q 200 0 0 150 100 100 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID\n"
              "\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00\nEI Q\n";
    }
    objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                    "<< /F1 3 0 R >> >> /Contents " +
                    std::to_string(content) + " 0 R >>";
    objects[content] = "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text +
                       "endstream";
  }
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return buildClassicPdf(objects);
}

// One page whose picture is a 32 x 32 image of noise drawn 200 x 150 points large: its PNG
// takes well over 4 KiB.
std::string noisyPicturePdf() {
  std::string hex;
  unsigned state = 12345;
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < 32 * 32 * 3; ++i) {
    state = state * 1103515245u + 12345u;
    const unsigned byte = (state >> 16) & 0xff;
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
    if (i % 32 == 31) {
      hex += '\n';
    }
  }
  const std::string content = "BT /F1 11 Tf 72 740 Td (A page with a picture) Tj ET\n"
                              "q 200 0 0 150 100 100 cm BI /W 32 /H 32 /CS /RGB /BPC 8 /F /AHx ID\n" +
                              hex + ">\nEI Q\n";
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                "<< /F1 3 0 R >> >> /Contents 11 0 R >>";
  objects[11] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                "endstream";
  return buildClassicPdf(objects);
}

// The process ids of children that have ended: their names mark the leftovers of killed runs.
pid_t endedProcess() {
  const pid_t ended = ::fork();
  if (ended == 0) {
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(ended, &status, 0);
  return ended;
}

std::string generated(const std::string &name) {
  return std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/" + name;
}

class Program : public testing::Test {
protected:
  void SetUp() override {
    data = dir.path + "/data";
    out = dir.path + "/out";
    env = {{"XDG_DATA_HOME", data}};
  }

  ProgramRun run(const std::vector<std::string> &args, RunOptions options = {}) {
    options.env.insert(options.env.end(), env.begin(), env.end());
    return runQuendra(args, options);
  }

  // Starts the program with `args` on a new terminal whose other side is *master; its pid, or
  // -1 when no terminal could be had.
  pid_t startOnATerminal(std::vector<std::string> args, int *master) const {
    args.insert(args.begin(), QUENDRA_PROGRAM);
    std::vector<char *> argv;
    for (std::string &a : args) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::forkpty(master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      ::setenv("XDG_DATA_HOME", data.c_str(), 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return pid;
  }

  // Everything in the output folder, hidden temporaries included.
  std::set<std::string> outputs() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(out, ec)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  // `pages` pages of text locked with the user password "userpw" (owner "ownerpw") as in/NAME;
  // empty, with *why, when qpdf cannot make it.
  std::string lockedPdf(const std::string &name, int pages, std::string *why) const {
    const std::string plain = dir.write("in/plain-" + name, longPdf(pages, false));
    const std::string locked = dir.path + "/in/" + name;
    return encryptPdf(plain, locked, "userpw", "ownerpw", why) ? locked : std::string();
  }

  // Work folders left in the per-user support folders.
  std::vector<std::string> workFolders() const {
    std::vector<std::string> left;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(data, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path().filename().string().find("tmpimg") != std::string::npos) {
        left.push_back(it->path().string());
      }
    }
    return left;
  }

  TempDir dir;
  std::string data, out;
  std::vector<std::pair<std::string, std::string>> env;
};

// Every line of standard output is a progress line or a result line of one of the files.
void expectOnlyProgressAndResults(const std::string &stdoutText,
                                  const std::vector<std::string> &names) {
  for (const std::string &line : linesOf(stdoutText)) {
    bool ours = false;
    for (const std::string &name : names) {
      ours = ours || line.rfind(name + ": ", 0) == 0;
    }
    EXPECT_TRUE(ours) << "a line that is neither progress nor a result: " << line;
  }
}

//----- outputs whole or not at all

// Ten runs, five for each of two different "report.pdf" files, into one folder at once: ten
// complete outputs, each byte-identical to a single run's output of its document.
TEST_F(Program, ParallelRunsIntoOneFolderKeepEveryOutputWhole) {
  const std::string a = dir.write("pa/report.pdf", longPdf(4, false, "Alpha"));
  const std::string b = dir.write("pb/report.pdf", longPdf(4, false, "Bravo"));
  std::map<std::string, std::string> single;
  for (const std::string &pdf : {a, b}) {
    const std::string folder = dir.path + "/single" + std::to_string(single.size());
    const ProgramRun r = run({"--to", "text", "-o", folder, pdf});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    single[pdf] = readFile(folder + "/report.txt");
    ASSERT_FALSE(single[pdf].empty());
  }
  ASSERT_NE(single[a], single[b]);

  std::vector<pid_t> children;
  for (int i = 0; i < 10; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      RunOptions options;
      options.env = env;
      const ProgramRun r = runQuendra({"--to", "text", "-o", out, i % 2 ? a : b}, options);
      ::_exit(r.exited ? r.status : 99);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::set<std::string> names = outputs();
  EXPECT_EQ(names.size(), 10u);
  std::map<std::string, int> copies;
  for (const std::string &name : names) {
    const std::string bytes = readFile(out + "/" + name);
    const bool ofA = bytes == single[a], ofB = bytes == single[b];
    EXPECT_TRUE(ofA || ofB) << name << " is not a whole output of either document";
    ++copies[ofA ? "a" : ofB ? "b" : "mixed"];
  }
  EXPECT_EQ(copies["a"], 5);
  EXPECT_EQ(copies["b"], 5);
}

// A signal at the first progress line of a long Word conversion: nothing under a final name,
// no temporary and no work folder left, and the status of the exit-status table.
TEST_F(Program, SignalsLeaveNothingBehind) {
  const std::string pdf = dir.write("in/long.pdf", longPdf(300, true));
  const struct {
    const char *name;
    int signal;
    int repeat;
    int status;
  } cases[] = {
      {"SIGINT", SIGINT, 1, 130},
      {"SIGINT twice", SIGINT, 2, 130},
      {"SIGTERM", SIGTERM, 1, 143},
      {"SIGHUP", SIGHUP, 1, 129},
  };
  for (const char *target : {"word", "image"}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(target) + " " + c.name);
      RunOptions options;
      options.signalAtFirstLine = c.signal;
      options.repeat = c.repeat;
      const ProgramRun r = run({"--to", target, "-o", out, pdf, pdf}, options);
      EXPECT_TRUE(r.exited) << r.out << r.err;
      EXPECT_EQ(r.status, c.status) << r.out << r.err;
      EXPECT_TRUE(outputs().empty()) << *outputs().begin();
      EXPECT_EQ(workFolders(), std::vector<std::string>()) << r.out << r.err;
      if (c.signal == SIGINT && c.repeat == 1) {
        EXPECT_NE(r.out.find("long.pdf: cancel\n"), std::string::npos) << r.out;
      }
    }
  }
}

// What a run left that only a run should see: hidden temporaries in `out`, work and picture
// folders in the per-user folder `data` and anything in the temporary directory `tmp`.
std::vector<std::string> scratchLeft(const std::string &out, const std::string &data,
                                     const std::string &tmp) {
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(out, ec)) {
    if (e.path().filename().string()[0] == '.') {
      left.push_back(e.path().string());
    }
  }
  for (auto it = fs::recursive_directory_iterator(data, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (const char *stem : {"tmpimg", "pptTemp", "excelTemp"}) {
      if (name.find(stem) != std::string::npos) {
        left.push_back(it->path().string());
      }
    }
  }
  for (const auto &e : fs::directory_iterator(tmp, ec)) {
    left.push_back(e.path().string());
  }
  return left;
}

// SIGTERM, SIGHUP and a double Ctrl-C at moments spread over a run of every target: when the
// output folder gets its first entry, at steps of the pages' progress, when the writer of an
// office target makes its output or work folder, and when the second file of a run starts.
// Nothing hidden is left, the stop message tells what was left, and the first file's output
// stays.
TEST_F(Program, EndingSignalsLeaveNoScratchOnAnyTarget) {
  const std::string first = dir.write("in/first.pdf", longPdf(1, true, "First", 5));
  // Page k of 10 and page 36k of 360 show k * 10%. The office targets take a few pages with
  // pictures; the text and the page images many small pages, so that many files are written.
  const std::string pictured = dir.write("in/pictured/long.pdf", longPdf(10, true, "Line", 5));
  const std::string many = dir.write("in/many/long.pdf", longPdf(360, false, "Line", 1));
  const std::string tmp = dir.path + "/tmp";
  const std::string support = data + "/quendra";
  const struct {
    const char *name;
    std::vector<std::string> options;
    const char *firstOutput;
    bool office;
    // The writer's first entry: in the output folder (the second temporary there: the first
    // is the text pass's) or the package's work folder in the per-user folder.
    bool workFolder;
    const char *writerStem;
  } targets[] = {
      {"text", {"--to", "text"}, "first.txt", false, false, ""},
      {"word", {"--to", "word"}, "first.doc", true, false, ".quendra-"},
      {"excel", {"--to", "excel"}, "first.xlsx", true, true, "excelTemp."},
      {"excel by table",
       {"--to", "excel", "--excel-mode", "table"},
       "first.xlsx",
       true,
       true,
       "excelTemp."},
      {"ppt", {"--to", "ppt"}, "first.pptx", true, true, "pptTemp."},
      {"html", {"--to", "html"}, "first_html", true, false, ".quendra-"},
      {"jpeg", {"--to", "image", "--image-type", "jpeg", "--dpi", "4"}, "first_image", false,
       false, ""},
      {"png", {"--to", "image", "--image-type", "png", "--dpi", "4"}, "first_image", false, false,
       ""},
      {"tiff", {"--to", "image", "--image-type", "tiff", "--dpi", "4"}, "first_image", false,
       false, ""},
  };
  struct Moment {
    const char *name;
    int signal, repeat, status;
    const char *text; // "" for an entry's appearance
    bool writer;      // the writer's entry, else the output folder's first entry
    bool afterFirst;  // the run converts first.pdf before
  };
  const std::vector<Moment> officeMoments = {
      {"SIGTERM at the first entry", SIGTERM, 1, 143, "", false, false},
      {"Ctrl-C twice at 10%", SIGINT, 2, 130, "long.pdf: 10%", false, false},
      {"SIGHUP in the writer", SIGHUP, 1, 129, "", true, false},
      {"SIGTERM at the second file", SIGTERM, 1, 143, "long.pdf: ", false, true},
  };
  const std::vector<Moment> pageMoments = {
      {"SIGTERM at the first entry", SIGTERM, 1, 143, "", false, false},
      {"SIGHUP at 10%", SIGHUP, 1, 129, "long.pdf: 10%", false, false},
      {"Ctrl-C twice at 30%", SIGINT, 2, 130, "long.pdf: 30%", false, false},
      {"SIGTERM at 60%", SIGTERM, 1, 143, "long.pdf: 60%", false, false},
      {"SIGHUP at the second file", SIGHUP, 1, 129, "long.pdf: ", false, true},
  };
  for (const auto &t : targets) {
    for (const Moment &m : t.office ? officeMoments : pageMoments) {
      SCOPED_TRACE(std::string(t.name) + ", " + m.name);
      fs::remove_all(out);
      fs::remove_all(tmp);
      fs::remove_all(data);
      fs::create_directories(out);
      fs::create_directories(tmp);
      fs::create_directories(support);
      RunOptions options;
      options.env = {{"TMPDIR", tmp}};
      options.signalAtFirstLine = m.signal;
      options.repeat = m.repeat;
      options.repeatWhenTaken = true;
      options.signalAtText = m.text;
      if (!*m.text) {
        options.signalAtEntryIn = m.writer && t.workFolder ? support : out;
        options.entryStem = m.writer ? t.writerStem : "";
        options.entryCount = m.writer && !t.workFolder ? 2 : 1;
      }
      options.seconds = 120;
      std::vector<std::string> args = t.options;
      args.insert(args.end(), {"-o", out});
      if (m.afterFirst) {
        args.push_back(first);
      }
      args.push_back(t.office ? pictured : many);
      const ProgramRun r = run(args, options);
      ASSERT_TRUE(r.exited) << r.out << r.err;
      const std::vector<std::string> left = scratchLeft(out, data, tmp);
      EXPECT_EQ(left, std::vector<std::string>()) << r.err;
      // The signal may come too late to stop the run, and a single Ctrl-C taken alone (the
      // second one came after the end) cancels it; the stop message tells what is on disk.
      const bool stopped = r.err.find("quendra: stopped") != std::string::npos;
      const bool completed = r.out.find("long.pdf: long") != std::string::npos;
      const bool cancelled = r.out.find("long.pdf: cancel\n") != std::string::npos;
      if (stopped) {
        EXPECT_EQ(r.status, m.status) << r.out << r.err;
        // An output saved before the stop is named by its result line and by the last line.
        const bool saved = r.err.find("quendra: stopped after saving ") != std::string::npos;
        EXPECT_EQ(r.err.find("quendra: stopped; nothing was left behind\n") != std::string::npos,
                  left.empty() && !saved)
            << r.err;
        if (saved) {
          EXPECT_TRUE(completed) << r.out << r.err;
        }
        for (const std::string &path : left) {
          EXPECT_NE(r.err.find("quendra: stopped; could not remove " + path), std::string::npos)
              << r.err;
        }
      } else {
        EXPECT_TRUE(completed || (cancelled && m.signal == SIGINT)) << r.out << r.err;
        EXPECT_EQ(r.status, completed ? 0 : 130) << r.out << r.err;
      }
      if (m.afterFirst) {
        // The first file was converted before the signal: its output stays, whole.
        EXPECT_NE(r.out.find("first.pdf: first"), std::string::npos) << r.out;
        const std::string output = out + "/" + t.firstOutput;
        std::error_code ec;
        const bool whole = fs::is_directory(output, ec) ? !fs::is_empty(output, ec)
                                                        : fs::file_size(output, ec) > 0 && !ec;
        EXPECT_TRUE(whole) << output;
      }
    }
  }
}

// Work folders of a process that no longer runs are removed by the next run; those of a
// running process and those of other names are left.
TEST_F(Program, StaleWorkFoldersOfKilledRunsAreRemoved) {
  const pid_t ended = endedProcess();
  const std::string support = data + "/Quendra/";
  const std::string stale = support + "tmpimg." + std::to_string(ended) + ".Xy12ab";
  const std::string live = support + "tmpimg." + std::to_string(::getpid()) + ".Xy12ab";
  fs::create_directories(stale);
  fs::create_directories(live);
  fs::permissions(support, fs::perms::owner_all, fs::perm_options::replace);
  dir.write("data/Quendra/tmpimg." + std::to_string(ended) + ".Xy12ab/p.png", "png");
  const std::string pdf = dir.write("in/one.pdf", longPdf(1, true));
  const ProgramRun r = run({"--to", "word", "-o", out, pdf});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
}

// Writes that fail part-way: in the output (plain text, a page image) and in the work folder (a
// picture of the Word target). Exit 1 with the reason, and nothing left.
TEST_F(Program, FailedWritesFailTheFileAndLeaveNothing) {
  const std::string text = dir.write("in/text.pdf", longPdf(60, false));
  const std::string pictures = dir.write("in/pictures.pdf", noisyPicturePdf());
  const struct {
    const char *name;
    std::string pdf;
    const char *target;
    rlim_t limit;
    const char *reason;
  } cases[] = {
      {"output", text, "text", 16 * 1024,
       "text.pdf: error (the output could not be written (File too large))\n"},
      {"work folder", pictures, "word", 4 * 1024,
       "pictures.pdf: error (a picture could not be written (File too large))\n"},
      {"page image", text, "image", 4 * 1024, "text.pdf: error (page 1 could not be written ("},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.fileSizeLimit = c.limit;
    const ProgramRun r = run({"--to", c.target, "-o", out, c.pdf}, options);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
    EXPECT_TRUE(outputs().empty()) << *outputs().begin();
    EXPECT_EQ(workFolders(), std::vector<std::string>());
  }
}

// Without its per-user support folder a PowerPoint or Excel file fails naming that folder and
// the system's reason; the log's own problems on standard error are lines of their own, each
// record after them starting its line.
TEST_F(Program, AnUnusableSupportFolderIsNamedInTheResult) {
  const std::string pdf = dir.write("in/deck.pdf", longPdf(1, false));
  fs::create_directories(data);
  const std::string folder = data + "/quendra";
  dir.write("data/quendra", "a file where the folder goes\n");
  struct Case {
    std::string dataHome, folder, reason;
  };
  std::vector<Case> cases = {{data, folder, "Not a directory"}};
  // Folders cannot be made in /sys, not even by root.
  if (fs::is_directory("/sys/kernel")) {
    cases.push_back({"/sys", "/sys/quendra", "Operation not permitted"});
  }
  for (const Case &c : cases) {
    for (const char *target : {"ppt", "excel"}) {
      SCOPED_TRACE(c.dataHome + " " + target);
      RunOptions options;
      options.env = {{"XDG_DATA_HOME", c.dataHome}};
      const ProgramRun r = runQuendra({"--to", target, "-o", out, pdf}, options);
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      const std::vector<std::string> lines = linesOf(r.out);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), "deck.pdf: error (the output could not be written (the per-user "
                              "support folder \"" +
                                  c.folder + "\" cannot be made: " + c.reason + "))");
      EXPECT_TRUE(outputs().empty());
      int problems = 0;
      for (const std::string &line : linesOf(r.err)) {
        const std::size_t record = line.find("] INFO - ");
        if (line.rfind("mkdir \"" + c.folder + "/log\" fail", 0) == 0) {
          ++problems;
          EXPECT_EQ(record, std::string::npos) << line;
        }
      }
      EXPECT_GT(problems, 0) << r.err;
      EXPECT_EQ(r.err.back(), '\n');
    }
  }
}

//----- the terminal

// A document that lost pages converts what it can, exits 0, and says so in its result line;
// its reports are counted, not printed.
TEST_F(Program, DamagedDocumentConvertsWithItsProblemCount) {
  std::string whole = longPdf(12, false);
  // The objects of pages 5 to 8 are cut out; the table and trailer at the end stay.
  const std::size_t from = offsetOf(whole, "\n18 0 obj"), to = offsetOf(whole, "\n26 0 obj");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string cut = whole.substr(0, from) + whole.substr(to);
  const std::string pdf = dir.write("in/cut.pdf", cut);
  ProgramRun r = run({"--to", "text", "-o", out, pdf});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("problems (--verbose lists them)\n"), std::string::npos) << r.out;
  EXPECT_EQ(outputs(), std::set<std::string>{"cut.txt"});
  expectOnlyProgressAndResults(r.out, {"cut.pdf"});

  r = run({"--to", "text", "-o", out, "--verbose", pdf});
  EXPECT_EQ(r.status, 0);
  ASSERT_FALSE(r.err.empty());
  std::set<std::string> distinct;
  for (const std::string &line : linesOf(r.err)) {
    EXPECT_EQ(line.rfind("cut.pdf: ", 0), 0u) << line;
    EXPECT_TRUE(distinct.insert(line).second) << "printed twice: " << line;
  }
}

// A page of Chinese text in two simple TrueType fonts without a program named in GBK bytes,
// "SongTi" and "HeiTi_GB2312,Bold", their strings in GBK.
std::string gbkNamedFontsPdf() {
  const std::string content = "BT /F1 20 Tf 72 700 Td <D6D0CEC4> Tj /F2 20 Tf 0 -40 Td <CEC4D7D6> "
                              "Tj ET";
  auto font = [](const std::string &name) {
    return "<< /Type /Font /Subtype /TrueType /BaseFont /" + name +
           " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 255 /Widths 6 0 R >>";
  };
  std::string widths = "[";
  for (int code = 32; code <= 255; ++code) {
    widths += " 500";
  }
  return buildClassicPdf(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 800] /Resources << /Font << /F1 4 0 "
           "R /F2 5 0 R >> >> /Contents 7 0 R >>"},
       {4, font("#CB#CE#CC#E5")},
       {5, font("#BA#DA#CC#E5_GB2312,Bold")},
       {6, widths + "]"},
       {7, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "\nendstream"}});
}

// The reports of the image target, counted on the result line and listed with --verbose: a
// page with an empty media box, each font drawn with a substitute, and each font read as GBK,
// once.
TEST_F(Program, ImageReportsOfEmptyMediaBoxesAndSubstitutedFonts) {
  const struct {
    const char *name;
    std::string pdf;
    std::vector<std::string> reports;
  } cases[] = {
      {"boxes",
       mediaBoxesPdf(),
       {"boxes.pdf: Error: Page 1 has an empty media box; it is drawn as US Letter",
        "boxes.pdf: Error: Page 4 has an empty media box; it is drawn as US Letter"}},
      {"fonts",
       fontsWithoutProgramPdf(),
       {"fonts.pdf: Error: Font 'Arial,Bold' is neither embedded nor configured; it is drawn "
        "with Helvetica-Bold",
        "fonts.pdf: Error: Font 'MyriadPro-Bold' is neither embedded nor configured; it is "
        "drawn with Helvetica-Bold"}},
      {"gbk",
       gbkNamedFontsPdf(),
       {"gbk.pdf: Error: Font '\u5B8B\u4F53' is named in GBK; its text is read as GBK "
        "(Adobe-GB1)",
        "gbk.pdf: Error: Font '\u9ED1\u4F53_GB2312,Bold' is named in GBK; its text is read as "
        "GBK (Adobe-GB1)"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = dir.write(std::string("in/") + c.name + ".pdf", c.pdf);
    ProgramRun r = run({"--to", "image", "-o", out, pdf});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string(c.name) + ".pdf: " + c.name + "_image (" + out + "/" +
                         c.name + "_image), converted with 2 problems (--verbose lists them)\n"),
              std::string::npos)
        << r.out;
    r = run({"--to", "image", "--verbose", "-o", out, pdf});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(linesOf(r.err), c.reports) << r.err;
  }
}

// A page that paints an axial shading twice, an image in a JPEG with arithmetic coding (left
// out by the targets that draw images) and a form it does not have, twice: --verbose lists each
// report once with its count, in words (no name of the program's own), and the result line
// counts exactly what it lists.
TEST_F(Program, VerboseListsExactlyWhatTheResultLineCounts) {
  // SOI, then the frame header of an extended sequential frame with arithmetic coding (SOF9).
  const std::string jpeg("\xFF\xD8\xFF\xC9\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 15);
  const std::string content =
      "BT /F1 11 Tf 72 740 Td (A shaded page) Tj ET\n"
      "q 72 400 200 100 re W n /Sh sh Q\nq 72 200 200 100 re W n /Sh sh Q\n"
      "q 100 0 0 100 300 300 cm /Im Do Q\n/Missing Do\n/Missing Do\n";
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [10 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  objects[4] = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [72 0 272 0] /Function << "
               "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
  objects[5] = "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
               "/BitsPerComponent 8 /Filter /DCTDecode /Length " +
               std::to_string(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream";
  objects[10] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                "<< /F1 3 0 R >> /Shading << /Sh 4 0 R >> /XObject << /Im 5 0 R >> >> "
                "/Contents 11 0 R >>";
  objects[11] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                "endstream";
  const std::string pdf = dir.write("in/shaded.pdf", buildClassicPdf(objects));
  for (const std::string target : {"text", "word", "image"}) {
    SCOPED_TRACE(target);
    const ProgramRun r = run({"--to", target, "-o", out, "--verbose", pdf});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    int listed = 0;
    bool arithmetic = false;
    for (const std::string &line : linesOf(r.err)) {
      ASSERT_EQ(line.rfind("shaded.pdf: ", 0), 0u) << line;
      std::string report = line.substr(std::strlen("shaded.pdf: "));
      int times = 1;
      const std::size_t count = report.rfind(" times)");
      if (count != std::string::npos && count + 7 == report.size()) {
        const std::size_t open = report.rfind(" (", count);
        ASSERT_NE(open, std::string::npos) << line;
        times = std::stoi(report.substr(open + 2, count - open - 2));
        report.erase(open);
      }
      listed += times;
      // A report is a sentence, not a name.
      EXPECT_NE(report.find(' '), std::string::npos) << line;
      EXPECT_EQ(report.find("ShFill"), std::string::npos) << line;
      arithmetic = arithmetic || (report.find("arithmetic coding") != std::string::npos &&
                                  report.find("left out") != std::string::npos);
    }
    EXPECT_EQ(arithmetic, target != "text") << r.err;
    EXPECT_GE(listed, 2) << r.err; // the missing form, twice
    EXPECT_NE(r.out.find(", converted with " + std::to_string(listed) + " problems\n"),
              std::string::npos)
        << r.out << r.err;
  }
}

// A stream object of `data`, its length given.
std::string stream(const std::string &data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Two pages in two Type 0 fonts over the embedded DejaVu subset of the test data, each with a
// ToUnicode map that leaves glyphs out, as producers leave conjuncts unmapped: "ABCDEF+DejaVuSans"
// shows glyphs 17 and 18 (no Unicode value in the program either) and 20 (é, left out of its
// map) four times over both pages, "GHIJKL+DejaVuSans" glyph 18 once on page 2.
std::string unmappedGlyphsPdf() {
  const std::string dejavu = readFile(std::string(QUENDRA_TEST_DATA) + "/fonts/dejavu-subset.ttf");
  auto type0 = [](const std::string &name, int toUnicode) {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
           " /Encoding /Identity-H /DescendantFonts [6 0 R] /ToUnicode " +
           std::to_string(toUnicode) + " 0 R >>";
  };
  auto cmap = [](const std::string &pairs, int count) {
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
           "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
           std::to_string(count) + " beginbfchar " + pairs +
           " endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
  };
  // Glyphs 1 space, 7 A, 9 Z, 10 a, 12 e, 13 n (fontTools); 17, 18 and 20 are left out.
  const std::string page1 = "BT /F1 24 Tf 40 200 Td <00070011000A0001000900120014000D> Tj ET";
  const std::string page2 = "BT /F1 24 Tf 40 200 Td <000A0011000C> Tj ET\n"
                            "BT /F2 24 Tf 40 100 Td <000D0012000D> Tj ET";
  const std::string resources = " /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >>";
  return buildClassicPdf(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R 11 0 R] /Count 2 >>"},
       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300]" + resources +
               " /Contents 10 0 R >>"},
       {4, type0("ABCDEF+DejaVuSans", 8)},
       {5, type0("GHIJKL+DejaVuSans", 9)},
       {6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << "
           "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity "
           "/FontDescriptor 7 0 R /DW 600 >>"},
       {7, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontBBox [0 -300 1600 "
           "1600] /Ascent 900 /Descent -200 /CapHeight 700 /ItalicAngle 0 /StemV 80 /FontFile2 "
           "12 0 R >>"},
       {8, stream(cmap("<0001> <0020> <0007> <0041> <0009> <005A> <000A> <0061> <000C> <0065> "
                       "<000D> <006E>",
                       6))},
       {9, stream(cmap("<000D> <006E>", 1))},
       {10, stream(page1)},
       {11, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300]" + resources +
                " /Contents 13 0 R >>"},
       {12, stream(dejavu)},
       {13, stream(page2)}});
}

// Characters left out for having no Unicode value in a font with a ToUnicode map are counted
// in the file's problems of every target that reads the text: one report per font for the
// whole file, with the number of characters; the mapped ones are written as before.
TEST_F(Program, CharactersWithoutUnicodeAreCountedOncePerFont) {
  const std::string pdf = dir.write("in/unmapped.pdf", unmappedGlyphsPdf());
  const std::vector<std::string> reports = {
      "unmapped.pdf: Error: No Unicode value for 4 characters of font 'ABCDEF+DejaVuSans': they "
      "are left out",
      "unmapped.pdf: Error: No Unicode value for 1 character of font 'GHIJKL+DejaVuSans': it is "
      "left out"};
  const struct {
    std::vector<std::string> options;
    const char *output;
  } targets[] = {{{"--to", "text"}, "unmapped.txt"},
                 {{"--to", "word"}, "unmapped.doc"},
                 {{"--to", "excel"}, "unmapped.xlsx"},
                 {{"--to", "excel", "--excel-mode", "table"}, "unmapped.xlsx"},
                 {{"--to", "ppt"}, "unmapped.pptx"},
                 {{"--to", "html"}, "unmapped_html"}};
  for (const auto &t : targets) {
    SCOPED_TRACE(t.options.back());
    fs::remove_all(out);
    std::vector<std::string> args = t.options;
    args.insert(args.end(), {"-o", out, pdf});
    ProgramRun r = run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("unmapped.pdf: " + std::string(t.output) + " (" + out + "/" + t.output),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(", converted with 2 problems (--verbose lists them)"), std::string::npos)
        << r.out;
    if (t.options.back() == "text") {
      // The mapped characters in order, the unmapped ones left out.
      std::string text = decodeUtf16Chunks(readFile(out + "/unmapped.txt"));
      text.erase(std::remove_if(text.begin(), text.end(),
                                [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                 text.end());
      EXPECT_EQ(text, "AaZnaenn");
    }
    fs::remove_all(out);
    args.push_back("--verbose");
    r = run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(linesOf(r.err), reports) << r.err;
  }
}

// A Type 0 font whose ToUnicode map parts the digits of its values with white space, as pdfkit
// and pdfmake write them, in bfchar entries, bfrange arrays and ranges, and gives three codes
// values that cannot be read (a letter that is no digit): the spaced values read whole, and the
// three glyphs are left out and counted in their font's report, without a replacement character.
TEST_F(Program, SpacedToUnicodeValuesReadWholeAndUnreadableOnesAreCounted) {
  const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                           "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                           "3 beginbfchar <0001> <0066 0069> <0002> <0066 0066\t006c>\n"
                           "<00 03> <0020> endbfchar\n"
                           "3 beginbfrange <0004> <0005> [<0061 0062> <0063 zz64>]\n"
                           "<0006> <0007> <0078 00y9>\n<0008> <0009> <0078\r\n0079> endbfrange\n"
                           "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  const std::string page = "BT /F1 24 Tf 20 100 Td <000100020003000400050006000700080009> Tj ET";
  const std::string pdf = dir.write(
      "in/spaced.pdf",
      buildClassicPdf(
          {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
           {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
           {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /Font << /F1 "
               "4 0 R >> >> /Contents 7 0 R >>"},
           {4, "<< /Type /Font /Subtype /Type0 /BaseFont /Spaced /Encoding /Identity-H "
               "/DescendantFonts [5 0 R] /ToUnicode 6 0 R >>"},
           {5, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Spaced /CIDSystemInfo << "
               "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 >>"},
           {6, stream(cmap)},
           {7, stream(page)}}));
  ProgramRun r = run({"--to", "text", "--verbose", "-o", out, pdf});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("spaced.pdf: Error: No Unicode value for 3 characters of font 'Spaced': "
                       "they are left out\n"),
            std::string::npos)
      << r.err;
  std::string text = decodeUtf16Chunks(readFile(out + "/spaced.txt"));
  EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << text;
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
             text.end());
  EXPECT_EQ(text, "fifflabxyxz");
}

// i1_long_text.pdf to Word: by default no report line at all and only progress and result
// lines on standard output; --verbose lists distinct reports with the file name and no font
// report of the graphics pass; --quiet prints nothing for a file that converts.
TEST_F(Program, DefaultVerboseAndQuietOutput) {
  const std::string pdf = generated("i1_long_text.pdf");
  if (!fs::exists(pdf)) {
    GTEST_SKIP() << "no " << pdf;
  }
  ProgramRun r = run({"--to", "word", "-o", out, "--pages", "1-3", pdf});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  expectOnlyProgressAndResults(r.out, {"i1_long_text.pdf"});
  EXPECT_NE(r.out.find("i1_long_text.pdf: 100% (page 3 of 3)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("i1_long_text.pdf: i1_long_text.doc ("), std::string::npos) << r.out;

  r = run({"--to", "word", "-o", out, "--pages", "1-3", "--verbose", pdf});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find("Couldn't find a font"), std::string::npos) << r.err;
  std::set<std::string> distinct;
  for (const std::string &line : linesOf(r.err)) {
    EXPECT_EQ(line.rfind("i1_long_text.pdf: ", 0), 0u) << line;
    EXPECT_TRUE(distinct.insert(line).second) << "printed twice: " << line;
  }

  const std::string missing = dir.path + "/missing.pdf";
  r = run({"--to", "word", "-o", out, "--pages", "1", "--quiet", pdf, missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "missing.pdf: error (no such file)\n");
  EXPECT_EQ(r.err, "");
}

// Progress to a pipe: at most one line per 10%, ending at 100% before the result line.
TEST_F(Program, ProgressToAPipeIsOneLinePerTenPercent) {
  const std::string pdf = dir.write("in/pages.pdf", longPdf(25, false));
  const ProgramRun r = run({"--to", "text", "-o", out, pdf});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = linesOf(r.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_LE(lines.size(), 12u) << r.out;
  int last = -10;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const int percent = std::atoi(lines[i].c_str() + std::strlen("pages.pdf: "));
    EXPECT_GT(percent / 10, last / 10) << lines[i];
    last = percent;
  }
  EXPECT_EQ(lines[lines.size() - 2], "pages.pdf: 100% (page 25 of 25)");
  EXPECT_EQ(lines.back().rfind("pages.pdf: pages.txt (", 0), 0u) << lines.back();
}

// Progress on a terminal: one line per file redrawn in place (bar, percent, page n of N,
// elapsed time), replaced by the result line.
TEST_F(Program, ProgressOnATerminalIsRedrawnInPlace) {
  const std::string pdf = dir.write("in/pages.pdf", longPdf(3, false));
  int master = -1;
  const pid_t pid = startOnATerminal({"--to", "text", "-o", out, pdf, pdf}, &master);
  ASSERT_GE(pid, 0);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  // The terminal turns each line end into CR LF.
  const std::vector<std::string> lines = linesOf(text);
  ASSERT_EQ(lines.size(), 2u) << text;
  for (const std::string &line : lines) {
    EXPECT_NE(line.find("\r\033[Kpages.pdf ["), std::string::npos) << line;
    EXPECT_NE(line.find("] 100% page 3 of 3 0:"), std::string::npos) << line;
    EXPECT_NE(line.find("page 1 of 3"), std::string::npos) << line;
    EXPECT_NE(line.find("\r\033[Kpages.pdf: pages"), std::string::npos) << line;
  }
}

// The password prompt on a terminal: nothing typed at it is echoed, and the terminal echoes
// again afterwards, whether the password is typed or a signal ends the program at the prompt.
TEST_F(Program, PasswordPromptGivesTheTerminalItsEchoBack) {
  std::string why;
  const std::string locked = lockedPdf("locked.pdf", 1, &why);
  if (locked.empty()) {
    GTEST_SKIP() << why;
  }
  struct Case {
    const char *name;
    int signal; // 0: the password is typed
    int status;
  };
  const Case cases[] = {
      {"typed", 0, 0},
      {"SIGTERM", SIGTERM, 143},
      {"SIGHUP", SIGHUP, 129},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    int master = -1;
    const pid_t pid = startOnATerminal({"--to", "text", "-o", out, locked}, &master);
    ASSERT_GE(pid, 0);
    // Read up to the prompt; the echo is off by the time it shows.
    std::string text;
    char buffer[4096];
    while (text.find("Password for locked.pdf: ") == std::string::npos) {
      pollfd in = {master, POLLIN, 0};
      ASSERT_EQ(::poll(&in, 1, 120000), 1) << text;
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      ASSERT_GT(n, 0) << text;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    termios settings;
    ASSERT_EQ(::tcgetattr(master, &settings), 0);
    EXPECT_EQ(settings.c_lflag & ECHO, 0u);
    if (c.signal == 0) {
      ASSERT_EQ(::write(master, "userpw\n", 7), 7);
    } else {
      ASSERT_EQ(::kill(pid, c.signal), 0);
    }
    // Drain until the program's side of the terminal closes.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status << text;
    EXPECT_EQ(text.find("userpw"), std::string::npos) << text;
    ASSERT_EQ(::tcgetattr(master, &settings), 0);
    EXPECT_NE(settings.c_lflag & ECHO, 0u) << text;
    ::close(master);
  }
}

//----- failure reasons, passwords, page lists, exit statuses

// Each reason is named once, on standard output, with exit 1 and nothing written.
TEST_F(Program, FailureReasonsNameTheCause) {
  const std::string good = longPdf(1, false);
  struct Case {
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases = {
      {dir.path + "/in/missing.pdf", "no such file"},
      {dir.path + "/in/folder.pdf", "a folder, not a file"},
      {dir.write("in/empty.pdf", ""), "an empty file"},
      {dir.write("in/notes.pdf", std::string(2000, 'n') + "\nplain text, not a PDF\n"),
       "not a PDF (no header and no objects)"},
      {dir.write("in/broken.pdf", "%PDF-1.4\n" + std::string(3000, '#') + "\n%%EOF\n"),
       "damaged: no objects found in it"},
      {dir.write("in/nocatalog.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\n"
                                     "endobj\n%%EOF\n"),
       "damaged: no document catalog found"},
      {dir.write("in/nopages.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"
                                   "trailer\n<< /Root 1 0 R >>\n%%EOF\n"),
       "damaged: its page tree is unusable"},
  };
  fs::create_directories(dir.path + "/in/folder.pdf");
  if (::geteuid() != 0) {
    const std::string closed = dir.write("in/closed.pdf", good);
    ::chmod(closed.c_str(), 0);
    cases.push_back({closed, "permission denied"});
  }
  std::string why;
  const std::string plain = dir.write("in/plain.pdf", good);
  const std::string aes = dir.path + "/in/aes.pdf";
  if (::access("/usr/bin/qpdf", X_OK) == 0) {
    std::string ignored;
    if (runProgram({"/usr/bin/qpdf", "--encrypt", "u", "o", "128", "--use-aes=y", "--", plain,
                    aes},
                   &ignored, 60) == 0) {
      cases.push_back({aes, "encrypted with AES, which this converter does not read"});
    }
  }
  if (encryptPdf(plain, dir.path + "/in/locked.pdf", "userpw", "ownerpw", &why)) {
    cases.push_back(
        {dir.path + "/in/locked.pdf", "needs a password (give --user-password-file FILE)"});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    const std::string name = fs::path(c.path).filename().string();
    const ProgramRun r = run({"--to", "word", "-o", out, c.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, name + ": error (" + c.reason + ")\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(outputs().empty());
  }
  // An output folder that cannot be made is a command-line error
  // (UnusableOutputFolderIsACommandLineError).
  const ProgramRun r = run({"--to", "text", "-o", plain + "/sub", plain});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Not a directory"), std::string::npos) << r.err;
}

TEST_F(Program, PasswordFiles) {
  const std::string pdf = dir.write("in/plain.pdf", longPdf(1, false));
  const std::string big = dir.write("big.txt", std::string(2000, 'p') + "\n");
  fs::create_directories(dir.path + "/pwfolder");
  for (const std::string &file : {std::string("/dev/zero"), dir.path + "/pwfolder", big}) {
    SCOPED_TRACE(file);
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun r = run({"--to", "text", "-o", out, "--user-password-file", file, pdf});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(count(r.err, "password file"), 1u) << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  }
  EXPECT_TRUE(outputs().empty());

  // One user password file for a batch: a file locked with it and an owner-only file that needs
  // no password both convert.
  std::string why;
  const std::string locked = dir.path + "/in/locked.pdf";
  const std::string ownerOnly = dir.path + "/in/owner_only.pdf";
  if (!encryptPdf(pdf, locked, "userpw", "ownerpw", &why) ||
      !encryptPdf(pdf, ownerOnly, "", "ownerpw", &why)) {
    GTEST_SKIP() << why;
  }
  const std::string user = dir.write("user.txt", "userpw\n");
  const ProgramRun r =
      run({"--to", "text", "-o", out, "--user-password-file", user, locked, ownerOnly});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(outputs(), (std::set<std::string>{"locked.txt", "owner_only.txt"}));
}

TEST_F(Program, PageLists) {
  const std::string pdf = dir.write("in/three.pdf", longPdf(3, false));
  for (const char *list : {"a", "1,,2", "3-1", "2,2", "0", "2-", "-1"}) {
    SCOPED_TRACE(list);
    const ProgramRun r = run({"--to", "text", "-o", out, "--pages", list, pdf, pdf});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(count(r.err, "page list"), 1u) << r.err;
  }
  for (const char *list : {"2,7", "1-7", "1-2-7"}) {
    SCOPED_TRACE(list);
    const ProgramRun r = run({"--to", "text", "-o", out, "--pages", list, pdf});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "three.pdf: error (page 7 is beyond its 3 pages)\n");
    EXPECT_TRUE(outputs().empty());
  }
}

// The rows of the exit-status table that --help prints; the signal rows are checked by
// SignalsLeaveNothingBehind.
TEST_F(Program, ExitStatusTableAndStartUpChecks) {
  ProgramRun r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char *row : {"  0    every file converted", "  1    a file did not convert",
                          "  2    unusable command line", "  129  ended by SIGHUP",
                          "  130  cancelled by Ctrl-C", "  143  ended by SIGTERM", "--version",
                          "--quiet", "--verbose", "  --  "}) {
    EXPECT_NE(r.out.find(row), std::string::npos) << row;
  }
  r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("quendra ", 0), 0u) << r.out;

  const std::string pdf = dir.write("in/-dash.pdf", longPdf(1, false));
  r = run({"--to", "text", "-o", out, "--", pdf});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  r = run({"--to", "text", "-o", out, pdf, dir.path + "/none.pdf"});
  EXPECT_EQ(r.status, 1);
  r = run({"--to", "text", "-o", out, "--verbose", "--quiet", pdf});
  EXPECT_EQ(r.status, 2);

  RunOptions options;
  options.env = {{"QUENDRA_RESOURCE_DIR", dir.path + "/no-such-folder"}};
  r = run({"--to", "text", "-o", out, pdf}, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("QUENDRA_RESOURCE_DIR"), std::string::npos) << r.err;
}

} // namespace

// The files of one run are rows of one list: a locked row fails and the run goes on; a page list
// that does not fit one file fails only that file; names beyond ASCII keep their title.
TEST_F(Program, FilesAreRowsOfOneList) {
  const std::string base = generated("h00_base.pdf"), locked = generated("h05_rc4_40.pdf");
  const std::string thirty = generated("i2_mixed_30_pages.pdf");
  for (const std::string &pdf : {base, locked, thirty}) {
    if (!fs::exists(pdf)) {
      GTEST_SKIP() << "no " << pdf;
    }
  }
  ProgramRun r = run({"--to", "text", "-o", out, base, locked});
  EXPECT_NE(r.status, 0);
  const std::size_t converted = r.out.find("h00_base.pdf: h00_base.txt");
  const std::size_t failed = r.out.find("h05_rc4_40.pdf: error");
  EXPECT_NE(converted, std::string::npos) << r.out;
  EXPECT_NE(failed, std::string::npos) << r.out;
  EXPECT_LT(converted, failed) << r.out;
  EXPECT_EQ(outputs(), (std::set<std::string>{"h00_base.txt"}));

  const std::string user = dir.write("user.txt", "userpw\n");
  r = run({"--to", "text", "-o", out, "--user-password-file", user, locked});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(outputs().count("h05_rc4_40.txt"), 1u);

  fs::remove_all(out);
  r = run({"--to", "text", "-o", out, "--pages", "5", base, thirty});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("h00_base.pdf: error (page 5 is beyond its"), std::string::npos) << r.out;
  EXPECT_EQ(outputs(), (std::set<std::string>{"i2_mixed_30_pages.txt"}));

  fs::remove_all(out);
  fs::create_directories(dir.path + "/in");
  fs::copy_file(base, dir.path + "/in/\xe6\x8a\xa5\xe5\x91\x8a.pdf");
  RunOptions c;
  c.env = {{"LANG", "C"}, {"LC_ALL", "C"}};
  r = run({"--to", "text", "-o", out, dir.path + "/in/\xe6\x8a\xa5\xe5\x91\x8a.pdf"}, c);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(outputs(), (std::set<std::string>{"\xe6\x8a\xa5\xe5\x91\x8a.txt"}));
}

// Ctrl-C during the second of three files cancels that file and ends the list: the third file
// is never started.
TEST_F(Program, InterruptEndsTheList) {
  const std::string first = dir.write("in/first.pdf", longPdf(1, false));
  const std::string pdf = dir.write("in/long.pdf", longPdf(300, true));
  const std::string third = dir.write("in/third.pdf", longPdf(1, false));
  RunOptions options;
  options.signalAtFirstLine = SIGINT;
  options.signalAtText = "long.pdf: ";
  options.seconds = 120;
  const ProgramRun r = run({"--to", "word", "-o", out, first, pdf, third}, options);
  EXPECT_TRUE(r.exited) << r.out << r.err;
  EXPECT_EQ(r.status, 130) << r.out << r.err;
  EXPECT_NE(r.out.find("first.pdf: first.doc"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("long.pdf: cancel\n"), std::string::npos) << r.out;
  // The file the run never reached says so, once.
  EXPECT_EQ(count(r.out, "third.pdf"), 1u) << r.out;
  EXPECT_NE(r.out.find("third.pdf: not converted (cancelled)\n"), std::string::npos) << r.out;
  EXPECT_EQ(outputs(), (std::set<std::string>{"first.doc"}));
}

// The lines of a run name what happened to each file: a later file's progress starts without
// the last file's page counter, a site or an image folder is named in its result line, an
// image folder's name too long for the file system reads as the other targets' does, and a pipe
// or device given as a file is refused as such, without waiting for a writer.
TEST_F(Program, ResultAndProgressLinesNameWhatHappened) {
  const std::string three = dir.write("in/three.pdf", longPdf(3, false));
  const std::string small = dir.write("in/small.pdf", longPdf(1, false));
  ProgramRun r = run({"--to", "text", "-o", out, three, small});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("three.pdf: 100% (page 3 of 3)\n"), std::string::npos) << r.out;
  for (const std::string &line : linesOf(r.out)) {
    if (line.rfind("small.pdf: ", 0) == 0) {
      EXPECT_EQ(line.find("of 3"), std::string::npos) << line;
    }
  }

  const struct {
    const char *target;
    const char *folder;
  } folders[] = {{"html", "small_html"}, {"image", "small_image"}};
  for (const auto &c : folders) {
    r = run({"--to", c.target, "-o", out, small});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string("small.pdf: ") + c.folder + " ("), std::string::npos)
        << r.out;
  }

  // "<title>_image" is 256 bytes, one more than a file name may hold.
  const std::string title(250, 't');
  const std::string longName = dir.write("in/" + title + ".pdf", longPdf(1, false));
  r = run({"--to", "image", "-o", out, longName});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find(title + ".pdf: error (output path too long)\n"), std::string::npos)
      << r.out;

  const std::string fifo = dir.path + "/in/fifo.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  RunOptions quick;
  quick.seconds = 60;
  // Standard input is /dev/null, a device.
  r = run({"--to", "text", "-o", out, fifo, "/dev/stdin"}, quick);
  EXPECT_TRUE(r.exited) << "waited for a writer: " << r.out;
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("fifo.pdf: error (not a regular file)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stdin: error (not a regular file)\n"), std::string::npos) << r.out;
}

//----- start-up: versions, locked files, the output folder, stale work folders, light runs

namespace {

// longPdf with another version in its header.
std::string pdfOfVersion(const std::string &version, int pages = 1) {
  std::string bytes = longPdf(pages, false);
  bytes.replace(0, std::strlen("%PDF-1.4"), "%PDF-" + version);
  return bytes;
}

} // namespace

// Versions up to 2.0 are read without a report; a later one is read with one, which counts as a
// problem of the file.
TEST_F(Program, VersionsUpToTwoAreReadWithoutAReport) {
  const struct {
    const char *version;
    bool report;
  } cases[] = {{"1.4", false}, {"1.5", false}, {"1.7", false}, {"2.0", false}, {"2.1", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.version);
    const std::string pdf = dir.write(std::string("in/v") + c.version + ".pdf",
                                      pdfOfVersion(c.version));
    const ProgramRun r = run({"--to", "text", "-o", out, "--verbose", pdf});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string report = std::string("PDF version ") + c.version +
                               " -- this reader supports version 2.0 (continuing anyway)";
    if (c.report) {
      EXPECT_NE(r.out.find(", converted with 1 problem\n"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find(report), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.out.find("problem"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "");
    }
  }
}

// A locked file: without a password file and a terminal to ask on, the reason says how to give
// one; a password that does not fit is a wrong password.
TEST_F(Program, LockedFileWithoutAPasswordSaysHowToGiveOne) {
  std::string why;
  const std::string locked = lockedPdf("locked.pdf", 1, &why);
  if (locked.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string wrong = dir.write("wrong.txt", "nope\n");
  const struct {
    std::vector<std::string> options;
    const char *reason;
  } cases[] = {
      {{}, "needs a password (give --user-password-file FILE)"},
      {{"--user-password-file", wrong}, "wrong password"},
      {{"--owner-password-file", wrong}, "wrong password"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::string> args = {"--to", "text", "-o", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(locked);
    const ProgramRun r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string("locked.pdf: error (") + c.reason + ")\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(outputs().empty());
  }
}

// An output folder that names a file, cannot be made or is longer than paths may be: a
// command-line error with the system's reason, before any file is looked at.
TEST_F(Program, UnusableOutputFolderIsACommandLineError) {
  const std::string pdf = dir.write("in/one.pdf", longPdf(1, false));
  const std::string file = dir.write("a-file", "not a folder\n");
  const std::string missing = dir.path + "/in/missing.pdf";
  struct Case {
    std::string folder;
    std::string reason;
  };
  std::vector<Case> cases = {
      {file, "Not a directory"},
      {file + "/sub", "Not a directory"},
      {dir.path + "/" + std::string(300, 'n'), "output path too long"},
      {dir.path + "/deep/" + std::string(120, 'a') + "/" + std::string(120, 'b') + "/" +
           std::string(120, 'c'),
       "output path too long"},
  };
  // Folders cannot be made in /sys, not even by root.
  if (fs::is_directory("/sys/kernel")) {
    cases.push_back({"/sys/quendra-test-output", "Operation not permitted"});
  }
  if (::geteuid() != 0) {
    const std::string closed = dir.path + "/closed";
    fs::create_directories(closed);
    ::chmod(closed.c_str(), 0500);
    cases.push_back({closed, "Permission denied"});
    cases.push_back({closed + "/sub", "Permission denied"});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason + ": " + c.folder.substr(0, 80));
    const ProgramRun r = run({"--to", "text", "-o", c.folder, missing, pdf});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(count(r.err, c.reason), 1u) << r.err;
    EXPECT_EQ(count(r.err, "\n"), 1u) << r.err;
  }
  EXPECT_EQ(readFile(file), "not a folder\n");
  EXPECT_FALSE(fs::exists(dir.path + "/deep"));
}

// An output name longer than a file name may be fails that file with the same reason.
TEST_F(Program, OutputNameTooLongFailsTheFile) {
  const std::string title(251, 't');
  const std::string pdf = dir.write("in/" + title + ".pdf", longPdf(1, false));
  ProgramRun r = run({"--to", "text", "-o", out, pdf});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The name is taken: "<title>(1).txt" is one byte too long.
  r = run({"--to", "text", "-o", out, pdf});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(title + ".pdf: error (output path too long)\n"), std::string::npos) << r.out;
  EXPECT_EQ(outputs(), std::set<std::string>{title + ".txt"});
}

// The temporaries and work folders of a process that no longer runs are removed by a run of
// every target; those of a running process are left.
TEST_F(Program, EveryTargetSweepsWhatKilledRunsLeft) {
  const std::string pdf = dir.write("in/one.pdf", longPdf(1, true));
  const std::string tmp = dir.path + "/tmp";
  RunOptions options;
  options.env = {{"TMPDIR", tmp}};
  for (const char *target : {"text", "word", "excel", "ppt", "html", "image"}) {
    SCOPED_TRACE(target);
    const std::string dead = std::to_string(endedProcess());
    const std::string live = std::to_string(::getpid());
    // Each entry with a file inside; the entries themselves are what a run removes.
    const struct {
      const char *entry;
      const char *inside;
    } kinds[] = {
        {"out/.quendra-%.aB3dE9", ""},
        {"out/.quendra-%.fG5hI7", "/index.html"},
        {"data/Quendra/tmpimg.%.Xy12ab", "/p.png"},
        {"data/quendra/pptTemp.%.Zz98yx", "/ppt/slide.xml"},
        {"data/quendra/excelTemp.%.Qq76wv", "/xl/sheet.xml"},
        {"tmp/Quendra-tmpimg.%.Rr54ut", "/p.png"},
    };
    std::vector<std::string> stale, alive;
    for (const std::string &pid : {dead, live}) {
      for (const auto &kind : kinds) {
        std::string entry = kind.entry;
        entry.replace(entry.find('%'), 1, pid);
        dir.write(entry + kind.inside, "part of a run");
        (pid == dead ? stale : alive).push_back(dir.path + "/" + entry);
      }
    }
    fs::permissions(data + "/Quendra", fs::perms::owner_all, fs::perm_options::replace);
    const ProgramRun r = run({"--to", target, "-o", out, pdf}, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string &path : stale) {
      EXPECT_FALSE(fs::exists(path)) << path;
    }
    for (const std::string &path : alive) {
      EXPECT_TRUE(fs::exists(path)) << path;
    }
    fs::remove_all(out);
    fs::remove_all(data);
    fs::remove_all(tmp);
  }
}

namespace {

// A run of the program whose process can be looked at while it converts.
class WatchedRun {
public:
  explicit WatchedRun(const std::vector<std::string> &args,
                      const std::vector<std::pair<std::string, std::string>> &env) {
    const ProgramArgv argv(args);
    int fds[2];
    if (::pipe(fds) != 0) {
      return;
    }
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 2);
      ::close(fds[0]);
      for (const auto &[name, value] : env) {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
      ::execv(argv.get()[0], argv.get());
      ::_exit(127);
    }
    ::close(fds[1]);
    stdoutFd = fds[0];
  }

  // Reads standard output until it holds `text`; false at its end.
  bool waitFor(const std::string &text) {
    char buffer[4096];
    while (out.find(text) == std::string::npos) {
      const ssize_t n = ::read(stdoutFd, buffer, sizeof buffer);
      if (n <= 0) {
        return false;
      }
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  // The threads of the process now.
  int threads() const {
    int n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
         it != fs::directory_iterator(); it.increment(ec)) {
      ++n;
    }
    return n;
  }

  // Reads the rest and waits for the end: the exit status.
  int finish() {
    waitFor(std::string(1, '\0'));
    ::close(stdoutFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t pid = -1;
  int stdoutFd = -1;
  std::string out;
};

// Counts the opens of a file while it is watched.
class OpenCounter {
public:
  explicit OpenCounter(const std::string &path) {
    fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Closes are watched too: the queue merges an event into an unread one just like it.
    watch = fd >= 0 ? ::inotify_add_watch(fd, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) : -1;
  }
  ~OpenCounter() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  bool ok() const { return watch >= 0; }
  // The opens since the last call.
  int take() {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      for (char *p = buffer; p < buffer + n;) {
        const auto *event = reinterpret_cast<const inotify_event *>(p);
        opens += (event->mask & IN_OPEN) ? 1 : 0;
        p += sizeof(inotify_event) + event->len;
      }
    }
    return opens;
  }

private:
  int fd = -1;
  int watch = -1;
};

} // namespace

// A conversion opens its document once: no probe opens it again before the conversion, with or
// without a page list or a password.
TEST_F(Program, ARunOpensItsDocumentOnce) {
  std::string why;
  const std::string pdf = dir.write("in/three.pdf", longPdf(3, false));
  const std::string locked = lockedPdf("locked.pdf", 3, &why);
  if (locked.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string user = dir.write("user.txt", "userpw\n");
  const struct {
    const char *name;
    std::string pdf;
    std::vector<std::string> options;
  } cases[] = {
      {"text", pdf, {"--to", "text"}},
      {"a page list", pdf, {"--to", "text", "--pages", "2-3"}},
      {"word", pdf, {"--to", "word"}},
      {"a password file", locked, {"--to", "text", "--user-password-file", user}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    OpenCounter opens(c.pdf);
    ASSERT_TRUE(opens.ok());
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", out, c.pdf});
    const ProgramRun r = run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(opens.take(), 1);
  }
}

// A plain-text run converts on the program's main thread: besides it only the thread that takes
// the signals runs.
TEST_F(Program, ATextRunStartsNoThreadItDoesNotNeed) {
  const std::string pdf = dir.write("in/long.pdf", longPdf(400, false));
  WatchedRun r({"--to", "text", "-o", out, pdf}, env);
  ASSERT_TRUE(r.waitFor("long.pdf: 10%")) << r.out;
  // Held still while its threads are counted.
  ::kill(r.pid, SIGSTOP);
  EXPECT_EQ(r.threads(), 2);
  ::kill(r.pid, SIGCONT);
  EXPECT_EQ(r.finish(), 0) << r.out;
}
