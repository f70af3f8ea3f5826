// Running one piece of work in a forked child process with a time limit, so that a corpus
// crawl reports a crash, a sanitizer finding or a hang per file and goes on.
#ifndef QUENDRA_TESTS_PDF_SUPPORT_CHILDPROCESS_H
#define QUENDRA_TESTS_PDF_SUPPORT_CHILDPROCESS_H

#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct ChildResult {
  bool timedOut = false;
  // Exited with status 0 after writing its whole output.
  bool succeeded = false;
  int status = 0; // as waitpid gives it
  std::string output;
};

// Runs `work` in a child whose standard error goes to `stderrPath` and that is stopped after
// `seconds`; the child ends through exit() so that the leak checker runs.
ChildResult runInChild(int seconds, const std::function<std::string()> &work,
                       const std::string &stderrPath = "/dev/null");

// Runs the program argv[0] (a path) with the arguments, standard output into *out and standard
// error discarded, stopped after `seconds`; its exit status, or -1 when it could not start, was
// stopped or ended by a signal.
int runProgram(const std::vector<std::string> &argv, std::string *out, int seconds);

// The bytes of a plain record, and the record back from them (false when the size differs).
template <class T> std::string recordBytes(const T &record) {
  return std::string(reinterpret_cast<const char *>(&record), sizeof(T));
}
template <class T> bool recordFromBytes(const std::string &bytes, T *record) {
  if (bytes.size() != sizeof(T)) {
    return false;
  }
  std::memcpy(static_cast<void *>(record), bytes.data(), sizeof(T));
  return true;
}

#endif
