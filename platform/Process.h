// Running an outside program: started with an argument vector (never through a shell), in a
// working directory set for the child only, with its standard error captured and a time limit.
#ifndef QUENDRA_PLATFORM_PROCESS_H
#define QUENDRA_PLATFORM_PROCESS_H

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

enum class ProcessOutcome {
  kExited,     // ran to its end; exitStatus holds its status
  kNotFound,   // no such program (argv[0] not found on the search path)
  kNotStarted, // could not be started for another reason (spawnError)
  kSignalled,  // ended by a signal (signalNumber)
  kTimedOut    // stopped with SIGKILL at the time limit
};

struct ProcessResult {
  ProcessOutcome outcome = ProcessOutcome::kNotStarted;
  int exitStatus = -1;
  int signalNumber = 0;
  int spawnError = 0;       // errno of a failed start
  std::string errorOutput;  // standard error, its first kMaxCapturedBytes

  bool succeeded() const { return outcome == ProcessOutcome::kExited && exitStatus == 0; }
  // The first non-empty line of errorOutput, without its line break.
  std::string firstErrorLine() const;
};

// Bytes of standard error kept; the rest is read and dropped.
constexpr std::size_t kMaxCapturedBytes = 64 * 1024;

// Runs argv[0] (a path, or a name looked up on PATH) with the arguments argv[1...]. The child
// starts in `workingDirectory` (unchanged when empty) with standard input and output on
// /dev/null, no other descriptor of ours, and our environment without the variables named in
// `unsetVariables`. After `timeoutSeconds` it is killed. Safe to call from several threads at
// once.
ProcessResult runProcess(const std::vector<std::string> &argv,
                         const std::string &workingDirectory, int timeoutSeconds,
                         const std::vector<std::string> &unsetVariables = {});

// For the ending of the process: kills (SIGKILL) the programs runProcess is running and keeps it
// from starting more (kNotStarted with spawnError ECANCELED). Waits at most `bound` for a
// runProcess call that is starting or reaping its program.
void stopProcessesForExit(std::chrono::milliseconds bound);

#endif
