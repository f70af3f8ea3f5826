// The headless front end: converts the files named on the command line one after the other, as
// the list conversion does, with a progress line, a result line per file and Ctrl-C as cancel.
#ifndef QUENDRA_APP_COMMANDLINE_H
#define QUENDRA_APP_COMMANDLINE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Exit statuses of the program.
enum CommandLineExit {
  kExitConverted = 0, // every file converted
  kExitFailed = 1,    // at least one file did not convert
  kExitUsage = 2,     // the command line, a password file or the resource folder is unusable
  kExitHangUp = 129,  // ended by SIGHUP
  kExitCancelled = 130, // Ctrl-C (SIGINT)
  kExitTerminated = 143 // ended by SIGTERM
};

// How much the terminal shows.
enum class Verbosity { kQuiet, kNormal, kVerbose };

struct CommandLineOptions {
  int targetFormat = -1; // TargetFormat
  int excelMode = 1;     // ExcelMode (--excel-mode; one sheet per page unless "table")
  int imageType = 2;     // ImageType (--image-type; PNG unless given)
  int dpi = 72;          // --dpi, for page images
  std::string outputDir;
  std::string pages; // as typed; "" for all pages
  std::string userPasswordFile, ownerPasswordFile;
  std::vector<std::string> files;
  Verbosity verbosity = Verbosity::kNormal;
  bool help = false;
  bool version = false;
};

// Reads the arguments after the program name. False with *error set when they are unusable
// (a page list of a wrong form included).
bool parseCommandLine(const std::vector<std::string> &args, CommandLineOptions *options,
                      std::string *error);

// Longest password a password file may hold, in bytes.
constexpr std::size_t kMaxPasswordFileBytes = 1024;

// The first line of a password file, without its line end. False with *error set when the
// file cannot be read, is not a regular file, or its first line is longer than
// kMaxPasswordFileBytes; at most that many bytes and a line end are read.
bool readPasswordFile(const std::string &path, std::string *password, std::string *error);

// The text of --help.
std::string usageText(const std::string &program);

//----- one file, as the command line and a list conversion convert it

// What to convert one file to.
struct FileJob {
  std::string source;
  int targetFormat = -1;
  int excelMode = 1; // ExcelMode, for the Excel target
  int imageType = 2; // ImageType, for page images
  int dpi = 72;      // resolution of page images
  std::string outputDir;
  std::string pages; // a list of valid form, or "" for all pages
  std::string range; // the checked pages ("1,3,"), used instead of `pages` when not empty
  std::string output; // the output path, instead of outputDir + title + extension
  std::string ownerPassword, userPassword;
  bool mayPrompt = false; // a locked file's password may be asked on the terminal
};

// What became of it.
struct FileOutcome {
  enum Kind { kConverted, kFailed, kCancelled } kind = kFailed;
  std::string output;        // the published output path
  std::string reason;        // why it failed
  std::string note;          // of the output, besides its path (kNoRuledTableNote); may be empty
  int problems = 0;          // reports of the library during the conversion
  // Distinct reports in the order first seen, with their repeat counts; diagnostics apart.
  std::vector<std::pair<std::string, int>> reports, diagnostics;
};

// Receives the progress of one file.
class FileProgress {
public:
  virtual ~FileProgress() = default;
  // Start of a selected page: its position (1 to count) and the count of selected pages.
  virtual void pageStarted(int position, int count) = 0;
  // The share done, 0 to 100.
  virtual void percentDone(int percent) = 0;
};

// Converts one file: passwords (the given ones, else none), the page list against its page
// count, the conversion, and the library's reports counted (installs the report sink for the
// time of the call). Call from one thread at a time.
FileOutcome convertOneFile(const FileJob &job, FileProgress &progress);

// The whole program: a CommandLineExit.
int runCommandLine(int argc, char **argv);

#endif
