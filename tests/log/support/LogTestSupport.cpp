/*
 * Supports the logger's tests by giving them somewhere to write, catching what reaches standard
 * error and reading logs back. Log text goes to expectThreadRecords, which cuts it with splitLines
 * and takes each line apart with parseRecord. StderrCapture redirects descriptor 2 for the whole
 * process, so captures that overlap must end in reverse order. The parsers report failure by their
 * return value, the record check through GoogleTest.
 */
#include "log/support/LogTestSupport.h"

#include "ScratchFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Memory-backed when there is one: the logger forces every file to disk after writing, and the
// tests close it thousands of times.
std::string scratchParent() {
  struct stat st;
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path().string();
}

} // namespace

LogScratch::LogScratch() : dir(makeScratchFolder(scratchParent(), "log")) {}

LogScratch::~LogScratch() {
  removeScratchFolder(dir);
}

// mkstemp fills in the X's in place, so the pattern is copied into a writable buffer with its own
// terminating zero. The file is unlinked at once and lives on only through the descriptors. If it
// can't be made, file_ stays negative and finish() returns an empty text.
StderrCapture::StderrCapture() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/quendra-stderr-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  file_ = ::mkstemp(name.data());
  if (file_ < 0) {
    ADD_FAILURE() << "cannot make a capture file";
    return;
  }
  ::unlink(name.data());
  // Text still buffered belongs to the old destination and has to leave before descriptor 2 is
  // switched.
  std::fflush(stderr);
  saved_ = ::dup(STDERR_FILENO);
  ::dup2(file_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
  finish();
}

// Works once: the first call restores descriptor 2 and sets file_ to -1, so a later call, the
// destructor's included, returns an empty string and leaves the descriptors alone.
std::string StderrCapture::finish() {
  if (file_ < 0) {
    return std::string();
  }
  // Flushed while descriptor 2 still points at the file, or buffered words would miss the capture.
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
  std::string text;
  char chunk[65536];
  ssize_t n;
  ::lseek(file_, 0, SEEK_SET);
  while ((n = ::read(file_, chunk, sizeof chunk)) > 0) {
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(file_);
  file_ = -1;
  return text;
}

std::string readText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool writeText(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Flushing here makes a failed write show in the result; in the destructor it would go unseen.
  return static_cast<bool>(out.flush());
}

// An empty text gives no lines and true; "a\n\nb" gives "a" and "" and then false, with the
// unfinished "b" left out.
bool splitLines(const std::string &text, std::vector<std::string> *lines) {
  lines->clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      return false;
    }
    lines->push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

std::vector<std::string> folderEntries(const std::string &dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct timeval localClock(int year, int month, int day, int hour, int minute, int second,
                          int millisecond) {
  struct tm local {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  struct timeval time {};
  time.tv_sec = std::mktime(&local);
  time.tv_usec = millisecond * 1000;
  return time;
}

bool eventually(const std::function<bool()> &done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

namespace {

// A count of zero passes, so callers must reject an empty number themselves.
bool digitsAt(const std::string &text, size_t at, size_t count) {
  if (at + count > text.size()) {
    return false;
  }
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
  }
  return true;
}

} // namespace

bool parseRecord(const std::string &text, RecordLine *record) {
  // "[2027-03-02 23:59:59:900] " is 26 bytes.
  static const char kStampShape[] = "[####-##-## ##:##:##:###] [tid=";
  size_t prefix = sizeof kStampShape - 1;
  if (text.size() < prefix) {
    return false;
  }
  for (size_t i = 0; i < prefix; ++i) {
    bool ok = kStampShape[i] == '#' ? digitsAt(text, i, 1) : text[i] == kStampShape[i];
    if (!ok) {
      return false;
    }
  }
  size_t pidEnd = text.find("] [", prefix);
  if (pidEnd == std::string::npos || pidEnd == prefix || !digitsAt(text, prefix, pidEnd - prefix)) {
    return false;
  }
  record->pid = std::atoi(text.substr(prefix, pidEnd - prefix).c_str());
  size_t place = pidEnd + 3;
  size_t separator = text.find("::", place);
  size_t placeEnd = text.find("] ", place);
  if (separator == std::string::npos || placeEnd == std::string::npos || separator > placeEnd) {
    return false;
  }
  // The last colon before the closing bracket starts the line number, so a function name may hold
  // "::" itself. If that colon belongs to the separator, there is no line number.
  size_t colon = text.rfind(':', placeEnd);
  if (colon <= separator + 1 || !digitsAt(text, colon + 1, placeEnd - colon - 1) ||
      placeEnd == colon + 1) {
    return false;
  }
  record->file = text.substr(place, separator - place);
  record->function = text.substr(separator + 2, colon - separator - 2);
  record->line = std::atoi(text.substr(colon + 1, placeEnd - colon - 1).c_str());
  size_t levelStart = placeEnd + 2;
  size_t dash = text.find(" - ", levelStart);
  if (dash == std::string::npos) {
    return false;
  }
  record->level = text.substr(levelStart, dash - levelStart);
  record->message = text.substr(dash + 3);
  return true;
}

void expectThreadRecords(const std::string &text, int threads, int perThread) {
  std::vector<std::string> lines;
  ASSERT_TRUE(splitLines(text, &lines)) << "the log does not end in a line break";
  ASSERT_EQ(lines.size(), static_cast<size_t>(threads) * perThread);
  // next[k] is the number thread k must write next, so a repeated, skipped or swapped record fails
  // where it stands.
  std::vector<int> next(static_cast<size_t>(threads), 0);
  int pid = static_cast<int>(::getpid());
  for (const std::string &line : lines) {
    RecordLine record;
    ASSERT_TRUE(parseRecord(line, &record)) << line;
    ASSERT_EQ(record.pid, pid) << line;
    int thread = -1;
    int number = -1;
    char end = 0;
    // The extra %c catches trailing characters: "t1 n5" converts two values, "t1 n5x" three.
    ASSERT_EQ(std::sscanf(record.message.c_str(), "t%d n%d%c", &thread, &number, &end), 2) << line;
    ASSERT_TRUE(thread >= 0 && thread < threads) << line;
    ASSERT_EQ(number, next[static_cast<size_t>(thread)]) << line;
    ++next[static_cast<size_t>(thread)];
  }
}
