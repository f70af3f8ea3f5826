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

// Runs work(0) ... work(count - 1), each as runInChild runs one piece with `seconds` for it and
// its standard error going to stderrPath(i), but `batch` pieces in one child: starting a child
// and its leak check at exit cost more under the sanitizers than most pieces of a corpus crawl.
// When a child does not end with status 0 after giving the output of each of its pieces, each
// piece of its batch runs again alone, so that a crash, a sanitizer report or a hang is told of
// the piece that caused it. The results, in order.
std::vector<ChildResult> runEachInChild(size_t count, size_t batch, int seconds,
                                        const std::function<std::string(size_t)> &work,
                                        const std::function<std::string(size_t)> &stderrPath);

// Pieces of a corpus crawl run in one child: 8, or QUENDRA_CRAWL_BATCH (1 runs each piece in a
// child of its own, as a crawl ran before batches).
size_t crawlBatch();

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
