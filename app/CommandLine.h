// The headless front end: converts the files named on the command line one after the other, as
// the list conversion does, with progress texts, a result line per file and Ctrl-C as cancel.
#ifndef QUENDRA_APP_COMMANDLINE_H
#define QUENDRA_APP_COMMANDLINE_H

#include <string>
#include <vector>

// Exit statuses of the program.
enum CommandLineExit {
  kExitConverted = 0, // every file converted
  kExitFailed = 1,    // at least one file did not convert
  kExitUsage = 2,     // the command line or a password file is unusable
  kExitCancelled = 130
};

struct CommandLineOptions {
  int targetFormat = -1; // TargetFormat
  std::string outputDir;
  std::string pages; // as typed; "" for all pages
  std::string userPasswordFile, ownerPasswordFile;
  std::vector<std::string> files;
  bool help = false;
};

// Reads the arguments after the program name. False with *error set when they are unusable.
bool parseCommandLine(const std::vector<std::string> &args, CommandLineOptions *options,
                      std::string *error);

// The first line of a password file, without its line end; false when it cannot be read.
bool readPasswordFile(const std::string &path, std::string *password);

// The text of --help.
std::string usageText(const std::string &program);

// The whole program: a CommandLineExit.
int runCommandLine(int argc, char **argv);

#endif
