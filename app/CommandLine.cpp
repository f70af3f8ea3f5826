#include "app/CommandLine.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>

#include "app/PageRange.h"
#include "base/WqStringFunctions.h"
#include "convert/ExportWord.h"
#include "platform/FileOps.h"
#include "platform/Locale.h"
#include "platform/UserDefaults.h"

namespace {

// Attempts at the password prompt for one locked file.
constexpr int kPasswordAttempts = 3;

struct Target {
  const char *name;
  int format;
  const char *extension;
};
// The targets the command line converts to so far.
const Target kTargets[] = {
    {"text", kTargetText, ".txt"},
    {"word", kTargetWord, ".doc"},
};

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

std::string statusText(int status) {
  switch (status) {
  case kExportNotOpened:
    return "the document did not open (missing, damaged, locked, or a path too long)";
  case kExportDeviceNotReady:
    return "the output file cannot be created";
  case kExportWriterFailed:
    return "the output could not be written";
  default:
    return "status " + std::to_string(status);
  }
}

// Shows the row texts of the file being converted.
class CommandLineDelegate : public Quendra_AppDelegate {
public:
  explicit CommandLineDelegate(std::string nameA) : name(std::move(nameA)) {}
  void UpDateTabView(int percent) override {
    std::printf("%s: %d%%\n", name.c_str(), percent);
    std::fflush(stdout);
  }

private:
  std::string name;
};

void onInterrupt(int) {
  setCancelRequested(true);
}

// Ctrl-C asks for a cancel; a second one ends the program at once.
void installInterruptHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a password prompt returns when Ctrl-C is pressed.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
}

// Reads one line from the terminal without echo; false on end of input, error or Ctrl-C.
bool promptPassword(const std::string &prompt, std::string *password) {
  std::fprintf(stderr, "%s", prompt.c_str());
  std::fflush(stderr);
  termios saved;
  const bool haveTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (haveTerminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  bool ok = false;
  for (;;) {
    char c;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1 && c != '\n') {
      line.push_back(c);
      continue;
    }
    ok = n == 1 && !cancelRequested();
    break;
  }
  if (haveTerminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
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

enum class FileResult { kConverted, kFailed, kCancelled };

FileResult convertFile(const std::string &source, const CommandLineOptions &options,
                       const std::string &owner, const std::string &user) {
  const std::string name = GetFileNameFromFullPath(source);
  auto fail = [&](const std::string &why) {
    std::printf("%s: error (%s)\n", name.c_str(), why.c_str());
    std::fflush(stdout);
    return FileResult::kFailed;
  };
  setConversionLocale();
  CommandLineDelegate delegate(name);
  RequestHolder holder;
  EXP_WORD_PARAM &request = *holder.request;
  if (!setRequestPath(request.srcPath, source.c_str())) {
    return fail("the file name is not UTF-8 or too long");
  }
  setRequestPassword(request.ownerPassword, owner.c_str());
  setRequestPassword(request.userPassword, user.c_str());

  if (delegate.IsEncrypt(&request)) {
    bool unlocked = false;
    if (isatty(STDIN_FILENO)) {
      for (int attempt = 0; attempt < kPasswordAttempts && !unlocked; ++attempt) {
        std::string typed;
        if (!promptPassword("Password for " + name + ": ", &typed)) {
          break;
        }
        // One typed password counts as either password, as a reader asks for it.
        setRequestPassword(request.ownerPassword, typed.c_str());
        setRequestPassword(request.userPassword, typed.c_str());
        std::fill(typed.begin(), typed.end(), '\0');
        unlocked = !delegate.IsEncrypt(&request);
      }
    }
    if (cancelRequested()) {
      std::printf("%s: cancel\n", name.c_str());
      return FileResult::kCancelled;
    }
    if (!unlocked) {
      return fail("the file is locked and no password given was accepted");
    }
  }

  std::string range;
  if (!options.pages.empty()) {
    const int pageCount = delegate.getNumPages(&request);
    if (pageCount < 0) {
      return fail(statusText(kExportNotOpened));
    }
    if (!CheckInputSelectPages(options.pages, pageCount, &range)) {
      return fail("the page list \"" + options.pages + "\" does not fit its " +
                  std::to_string(pageCount) + " pages");
    }
  }
  request.pageRange = range.c_str();

  const Target *target = targetOf(options.targetFormat);
  std::string folder = options.outputDir;
  if (folder.empty() || folder.back() != '/') {
    folder += "/";
  }
  if (!fileExists(folder)) {
    createFolder(folder);
  }
  const std::optional<std::string> output =
      RenameFileNameIfExist(folder + GetTitleFromFullPath(source) + target->extension);
  if (!output || !setRequestPath(request.dstPath, output->c_str())) {
    return fail("the output path is too long");
  }
  request.targetFormat = target->format;
  request.excelMode = kExcelSheetPerPage;

  delegate.UpDateTabView(0);
  const int status = delegate.DllExportWord(&request);
  if (cancelRequested()) {
    std::printf("%s: cancel\n", name.c_str());
    return FileResult::kCancelled;
  }
  if (status != kExportOk) {
    return fail(statusText(status));
  }
  if (!fileExists(*output)) {
    return fail("no output was written");
  }
  std::printf("%s: %s (%s)\n", name.c_str(), GetFileNameFromFullPath(*output).c_str(),
              output->c_str());
  std::fflush(stdout);
  return FileResult::kConverted;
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

bool parseCommandLine(const std::vector<std::string> &args, CommandLineOptions *options,
                      std::string *error) {
  bool targetGiven = false, dirGiven = false;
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
    bool matched = false;
    std::string value;
    if (!optionValue(args, &i, arg, "to", "-t", &value, &matched, error)) {
      return false;
    }
    if (matched) {
      const Target *target = findTarget(value);
      if (!target) {
        *error = "unknown target \"" + value + "\" (the targets: text, word)";
        return false;
      }
      options->targetFormat = target->format;
      targetGiven = true;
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
        break;
      }
    }
    if (!matched) {
      *error = "unknown option " + arg;
      return false;
    }
  }
  if (options->help) {
    return true;
  }
  if (!targetGiven) {
    *error = "no target given (--to text or --to word)";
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

bool readPasswordFile(const std::string &path, std::string *password) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  std::string line;
  std::getline(in, line);
  if (in.bad()) {
    return false;
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  *password = line;
  std::fill(line.begin(), line.end(), '\0');
  return true;
}

std::string usageText(const std::string &program) {
  return "Usage: " + program +
         " --to text|word --output-dir DIR [--pages LIST] [--user-password-file F]\n"
         "       [--owner-password-file F] FILE...\n"
         "\n"
         "Converts each PDF FILE, one after the other, into DIR.\n"
         "\n"
         "  -t, --to TARGET             output format: text (plain text, .txt) or word\n"
         "                              (a Word document in rich text, .doc, with its\n"
         "                              pictures, line shapes, links and ruled tables)\n"
         "  -o, --output-dir DIR        folder of the outputs, created when missing; each\n"
         "                              output is named after its PDF (\"report.txt\" or\n"
         "                              \"report.doc\", then \"report(1).doc\", ... when the\n"
         "                              name is taken)\n"
         "  -p, --pages LIST            pages to convert, e.g. 1,3-5: page numbers and ranges\n"
         "                              separated by \",\", no blanks, no page twice; all\n"
         "                              pages when not given\n"
         "      --user-password-file F  the first line of F is the user password\n"
         "      --owner-password-file F the first line of F is the owner password\n"
         "  -h, --help                  this text\n"
         "\n"
         "Passwords are never taken from the command line. When a file stays locked and\n"
         "standard input is a terminal, its password is asked for (not echoed).\n"
         "Each file prints its progress (\"NAME: 45%\") and a result line: the output name\n"
         "and path, \"error (...)\" or \"cancel\". Ctrl-C cancels after the current page;\n"
         "pressing it again ends the program at once.\n"
         "\n"
         "Exit status: 0 when every file converted, 1 when a file did not, 2 for an\n"
         "unusable command line or password file, 130 after a cancel.\n";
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
  std::string owner, user;
  for (const auto &[file, password] :
       {std::make_pair(options.ownerPasswordFile, &owner),
        std::make_pair(options.userPasswordFile, &user)}) {
    if (!file.empty() && !readPasswordFile(file, password)) {
      std::fprintf(stderr, "%s: cannot read the password file %s: %s\n", program.c_str(),
                   file.c_str(), std::strerror(errno));
      return kExitUsage;
    }
  }

  setCancelRequested(false);
  installInterruptHandler();
  bool allConverted = true;
  int result = kExitConverted;
  for (const std::string &file : options.files) {
    const FileResult r = convertFile(file, options, owner, user);
    if (r == FileResult::kCancelled) {
      result = kExitCancelled;
      break;
    }
    allConverted = allConverted && r == FileResult::kConverted;
  }
  std::fill(owner.begin(), owner.end(), '\0');
  std::fill(user.begin(), user.end(), '\0');
  setCancelRequested(false);
  if (result == kExitCancelled) {
    return result;
  }
  return allConverted ? kExitConverted : kExitFailed;
}
