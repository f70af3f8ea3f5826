// Helpers of the logger's tests: a scratch folder, standard error captured into a file, the
// test clock in local time, and a reader for the records of a log file.
#ifndef QUENDRA_TESTS_LOG_LOGTESTSUPPORT_H
#define QUENDRA_TESTS_LOG_LOGTESTSUPPORT_H

#include <functional>
#include <string>
#include <sys/time.h>
#include <vector>

// A fresh folder, removed with its contents at the end.
struct LogScratch {
  std::string dir;
  LogScratch();
  ~LogScratch();
  LogScratch(const LogScratch &) = delete;
  LogScratch &operator=(const LogScratch &) = delete;
};

// Everything written to descriptor 2, from construction until finish().
class StderrCapture {
public:
  StderrCapture();
  ~StderrCapture();
  std::string finish();
  StderrCapture(const StderrCapture &) = delete;
  StderrCapture &operator=(const StderrCapture &) = delete;

private:
  int saved_ = -1;
  int file_ = -1;
};

std::string readText(const std::string &path);
bool writeText(const std::string &path, const std::string &text);

// The lines of a text; false when the text does not end in a line break.
bool splitLines(const std::string &text, std::vector<std::string> *lines);

// Names in a folder, sorted.
std::vector<std::string> folderEntries(const std::string &dir);

// A local time with milliseconds.
struct timeval localClock(int year, int month, int day, int hour, int minute, int second,
                          int millisecond);

// Polls `done` until it holds or 20 seconds have passed.
bool eventually(const std::function<bool()> &done);

// The parts of a record line "[Y-M-D h:m:s:ms] [tid=P] [F::G:L] LEVEL - MESSAGE".
struct RecordLine {
  int pid = 0;
  std::string file;
  std::string function;
  int line = 0;
  std::string level;
  std::string message;
};
bool parseRecord(const std::string &text, RecordLine *record);

// Checks that every line is a record of this process whose message is "t<k> n<i>" and that
// each thread's numbers run 0, 1, ... perThread - 1 in order.
void expectThreadRecords(const std::string &text, int threads, int perThread);

#endif
