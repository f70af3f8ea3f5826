#include "log/logger.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Line numbers the logger's diagnostics carry; they stay fixed whatever the layout of this
// file.
constexpr int kLineSettingsLock = 457;
constexpr int kLineSettingsUnlock = 482;
constexpr int kLineSize = 538;
constexpr int kLineWriteLock = 544;
constexpr int kLineWriteUnlock = 648;
constexpr int kLineWrite = 700;
constexpr int kLineFsync = 706;
constexpr int kLineCloseLock = 728;
constexpr int kLineCloseUnlock = 740;

// Room the size check keeps for a record's header.
constexpr int kHeaderReserve = 128;

// "<base>/log/<prefix>.log" must stay below this length.
constexpr size_t kMaxLogPath = 256;
constexpr size_t kLogPathExtra = 9; // "/log/" and ".log"

enum Rotation { kRotateNone = 0, kRotateMinute = 1, kRotateHour = 2, kRotateDay = 3 };

struct LevelName {
  int level;
  const char *shortName;
  const char *longName;
};

// In the order names are tried.
constexpr LevelName kLevelNames[] = {
    {LOG_LEVEL_DEBUG, "DEBUG", "LOG_DEBUG"},    {LOG_LEVEL_INFO, "INFO", "LOG_INFO"},
    {LOG_LEVEL_NOTICE, "NOTICE", "LOG_NOTICE"}, {LOG_LEVEL_WARN, "WARN", "LOG_WARNING"},
    {LOG_LEVEL_ERR, "ERR", "LOG_ERR"},          {LOG_LEVEL_CRIT, "CRIT", "LOG_CRIT"},
    {LOG_LEVEL_ALERT, "ALERT", "LOG_ALERT"},    {LOG_LEVEL_EMERG, "EMERG", "LOG_EMERG"},
};

// An output descriptor. Texts waiting for the writer keep theirs alive, so a rotation never
// makes the writer use a closed or reused descriptor; the last holder closes it.
struct LogOutput {
  int fd;
  bool standardError;
  LogOutput(int descriptor, bool isStandardError)
      : fd(descriptor), standardError(isStandardError) {}
  ~LogOutput() {
    if (!standardError) {
      ::close(fd);
    }
  }
  LogOutput(const LogOutput &) = delete;
  LogOutput &operator=(const LogOutput &) = delete;
};

std::shared_ptr<LogOutput> standardErrorOutput() {
  return std::make_shared<LogOutput>(STDERR_FILENO, true);
}

std::shared_ptr<LogOutput> fileOutput(int fd) {
  return std::make_shared<LogOutput>(fd, false);
}

struct PendingText {
  std::string text;
  std::shared_ptr<LogOutput> output;
};

struct LoggerState {
  std::shared_ptr<LogOutput> output;
  int rotation = kRotateDay;
  std::string basePath;
  std::string filePrefix;
  char *buffer = nullptr;
  size_t writeLength = 0;
  pthread_mutex_t logMutex;
  bool buffered = false;
  pthread_t writer;
  bool writerStarted = false; // the writer starts with the first text handed to it
  std::atomic<bool> forced{true}; // texts written to a file are forced to disk
  std::deque<PendingText> queue;
  pthread_mutex_t queueMutex;
  pthread_cond_t queueCondition;
  bool stop = false;
};

// Process-wide logger variables. The state and the initialised flag change only under both
// the set-up mutex and the lifecycle lock held exclusively; every other function holds the
// lifecycle lock shared while it uses the state, so the state is never freed under it.
std::mutex gSetupMutex;
// Writers first: a stream of records never keeps log_init or log_close waiting.
pthread_rwlock_t gLifecycle = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;

class SharedLifecycle {
public:
  SharedLifecycle() { pthread_rwlock_rdlock(&gLifecycle); }
  ~SharedLifecycle() { pthread_rwlock_unlock(&gLifecycle); }
  SharedLifecycle(const SharedLifecycle &) = delete;
  SharedLifecycle &operator=(const SharedLifecycle &) = delete;
};

class ExclusiveLifecycle {
public:
  ExclusiveLifecycle() { pthread_rwlock_wrlock(&gLifecycle); }
  ~ExclusiveLifecycle() { pthread_rwlock_unlock(&gLifecycle); }
  ExclusiveLifecycle(const ExclusiveLifecycle &) = delete;
  ExclusiveLifecycle &operator=(const ExclusiveLifecycle &) = delete;
};
LoggerState *gState = nullptr;
bool gInitialised = false;
std::atomic<int> gThreshold{LOG_LEVEL_INFO};

// Period of the last record (-1 without rotation) and its time, under the log mutex.
int gPeriod = -1;
struct tm gPeriodTime {};


// Test clock.
std::atomic<bool> gTestClockSet{false};
std::mutex gTestClockMutex;
struct timeval gTestClock {};

// The C library's text for an error number; "Unkown error" when it has none. Allocates
// nothing: the logger reports its failures while memory may be short.
const char *errorText(int error) {
  if (!strerrordesc_np(error)) {
    return "Unkown error";
  }
  thread_local char text[256];
  return strerror_r(error, text, sizeof text);
}

int errorOr(int error, int fallback) {
  return error != 0 ? error : fallback;
}

// Writes all of `length` bytes; false with errno set when the descriptor takes no more.
bool writeAll(int fd, const char *data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n == 0) {
        errno = ENOSPC;
      }
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Writes one problem to standard error as a line of its own, so that a record written there
// next starts a line.
void report(const char *format, ...) __attribute__((format(printf, 1, 2)));
void report(const char *format, ...) {
  // In a buffer of its own: a report allocates nothing (a longer one is cut).
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text - 1, format, args);
  va_end(args);
  if (n <= 0) {
    return;
  }
  size_t length = std::min(static_cast<size_t>(n), sizeof text - 2);
  if (text[length - 1] != '\n') {
    text[length++] = '\n';
  }
  writeAll(STDERR_FILENO, text, length);
}

int notInitialised() {
  report("log module may be not init!\n");
  return 1;
}

void lockOrReport(pthread_mutex_t *mutex, int line) {
  int error = pthread_mutex_lock(mutex);
  if (error != 0) {
    report("file: log/logger, line: %d, call pthread_mutex_lock fail, errno: %d, error info: %s",
           line, error, errorText(error));
  }
}

void unlockOrReport(pthread_mutex_t *mutex, int line) {
  int error = pthread_mutex_unlock(mutex);
  if (error != 0) {
    report("file: log/logger, line: %d, call pthread_mutex_unlock fail, errno: %d, error info: %s",
           line, error, errorText(error));
  }
}

struct timeval now() {
  struct timeval time {};
  if (gTestClockSet.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(gTestClockMutex);
    time = gTestClock;
  } else {
    ::gettimeofday(&time, nullptr);
  }
  return time;
}

struct tm localTime(time_t seconds) {
  struct tm local {};
  ::localtime_r(&seconds, &local);
  return local;
}

int periodOf(int rotation, const struct tm &time) {
  switch (rotation) {
  case kRotateMinute:
    return time.tm_min;
  case kRotateHour:
    return time.tm_hour;
  case kRotateDay:
    return time.tm_mday;
  default:
    return -1;
  }
}

void takeCurrentPeriod(int rotation) {
  gPeriodTime = localTime(now().tv_sec);
  gPeriod = periodOf(rotation, gPeriodTime);
}

// The stamp of the period that ended at `time`.
std::string periodStamp(int rotation, const struct tm &time) {
  char stamp[64];
  int year = time.tm_year + 1900;
  int month = time.tm_mon + 1;
  if (rotation == kRotateMinute) {
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d", year, month, time.tm_mday,
                  time.tm_hour, time.tm_min);
  } else if (rotation == kRotateHour) {
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d", year, month, time.tm_mday,
                  time.tm_hour);
  } else {
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d", year, month, time.tm_mday);
  }
  return stamp;
}

std::string logFilePath(const std::string &base, const std::string &prefix) {
  return base + "/log/" + prefix + ".log";
}

// Opens the log file for appending; null with the error reported.
std::shared_ptr<LogOutput> openLogFile(const std::string &path, int *error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    int code = errno;
    *error = errorOr(code, EACCES);
    report("open log file \"%s\" to write fail, errno: %d, error info: %s", path.c_str(), code,
           errorText(code));
    return nullptr;
  }
  return fileOutput(fd);
}

// Renames without ever replacing an existing file.
bool renameNoReplace(const std::string &from, const std::string &to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return false;
  }
  // A file system without the flag: a new link never replaces a name either.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return false;
  }
  ::unlink(from.c_str());
  return true;
}

// Writes a text to its output, then with `sync` forces a file to disk; reports what fails.
// Allocates nothing.
void writeText(const LogOutput &output, const char *text, size_t length, bool sync) {
  if (!writeAll(output.fd, text, length)) {
    int error = errno;
    report("file: log/logger, line: %d, call write fail, errno: %d, error info: %s\n", kLineWrite,
           error, errorText(error));
  }
  if (sync && !output.standardError && ::fsync(output.fd) != 0) {
    int error = errno;
    report("file: log/logger, line: %d, call fsync fail, errno: %d, error info: %s\n", kLineFsync,
           error, errorText(error));
  }
}

// Writes texts in order; with `force`, each output is forced to disk after its last text of
// the run.
void writeTexts(std::deque<PendingText> &texts, bool force) {
  for (size_t i = 0; i < texts.size(); ++i) {
    const PendingText &pending = texts[i];
    bool lastOfRun = i + 1 == texts.size() || texts[i + 1].output != pending.output;
    writeText(*pending.output, pending.text.data(), pending.text.size(), force && lastOfRun);
  }
  texts.clear();
}

void *writerMain(void *argument) {
  LoggerState *state = static_cast<LoggerState *>(argument);
  std::deque<PendingText> texts;
  for (;;) {
    pthread_mutex_lock(&state->queueMutex);
    while (state->queue.empty() && !state->stop) {
      pthread_cond_wait(&state->queueCondition, &state->queueMutex);
    }
    if (state->stop) {
      // What is still queued is written by log_close.
      pthread_mutex_unlock(&state->queueMutex);
      break;
    }
    texts.swap(state->queue);
    pthread_mutex_unlock(&state->queueMutex);
    writeTexts(texts, state->forced.load());
  }
  return nullptr;
}

// Hands a text for the current output to the writer, starting it first when it does not run
// yet; the log mutex is held. When it cannot start, or the logger is closing, log_close writes
// the queue.
void queueText(LoggerState *state, std::string text) {
  if (!state->writerStarted && !state->stop) {
    int error = pthread_create(&state->writer, nullptr, writerMain, state);
    if (error != 0) {
      report("call pthread_create fail, errno: %d, error info: %s", error, errorText(error));
    }
    state->writerStarted = error == 0;
  }
  PendingText pending{std::move(text), state->output};
  pthread_mutex_lock(&state->queueMutex);
  try {
    state->queue.push_back(std::move(pending));
  } catch (...) {
    pthread_mutex_unlock(&state->queueMutex);
    throw;
  }
  pthread_cond_signal(&state->queueCondition);
  pthread_mutex_unlock(&state->queueMutex);
}

// Hands the buffered text to the writer; the log mutex is held.
void flushBuffer(LoggerState *state) {
  queueText(state, std::string(state->buffer, state->writeLength));
  state->writeLength = 0;
}

// Hands the buffered text to the writer and makes `output` the new output; the log mutex is
// held.
void replaceOutput(LoggerState *state, std::shared_ptr<LogOutput> output) {
  if (state->writeLength > 0) {
    flushBuffer(state);
  }
  state->output = std::move(output);
}

// Moves the log file aside when the record's period differs from the last one; the log mutex
// is held. Records of the ended period go to the renamed file, this one to a new file.
void rotateIfDue(LoggerState *state, const struct tm &time) {
  int period = periodOf(state->rotation, time);
  if (period != gPeriod && state->rotation != kRotateNone && !state->output->standardError) {
    flushBuffer(state);
    std::string plain = logFilePath(state->basePath, state->filePrefix);
    std::string rotated = state->basePath + "/log/" + state->filePrefix + "." +
                          periodStamp(state->rotation, gPeriodTime) + ".log";
    if (!renameNoReplace(plain, rotated)) {
      int error = errno;
      report("rename log file \"%s\" fail, errno: %d, error info: %s", plain.c_str(), error,
             errorText(error));
    } else {
      int error = 0;
      if (std::shared_ptr<LogOutput> output = openLogFile(plain, &error)) {
        state->output = std::move(output);
      }
    }
  }
  gPeriod = period;
  gPeriodTime = time;
}

int headerInto(char *destination, size_t capacity, const struct tm &time, long milliseconds,
               const char *file, const char *function, int line, const char *levelName) {
  const char *slash = std::strrchr(file, '/');
  const char *fileName = slash ? slash + 1 : file;
  return std::snprintf(
      destination, capacity, "[%04d-%02d-%02d %02d:%02d:%02d:%03ld] [tid=%d] [%s::%s:%d] %s - ",
      time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec,
      milliseconds, static_cast<int>(::getpid()), fileName, function, line, levelName);
}

std::string recordText(const struct tm &time, long milliseconds, const char *file,
                       const char *function, int line, const char *levelName, const char *message,
                       size_t messageLength) {
  int header = headerInto(nullptr, 0, time, milliseconds, file, function, line, levelName);
  if (header < 0) {
    return std::string();
  }
  std::string record(static_cast<size_t>(header) + 1, '\0');
  headerInto(&record[0], record.size(), time, milliseconds, file, function, line, levelName);
  record.pop_back();
  record.append(message, messageLength);
  record.push_back('\n');
  return record;
}

// Appends one record to the buffer, flushing first when it does not fit; a record larger than
// the whole buffer goes to the writer on its own. The log mutex is held.
void appendRecord(LoggerState *state, const struct tm &time, long milliseconds, const char *file,
                  const char *function, int line, const char *levelName, const char *message,
                  size_t messageLength) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    size_t room = kLogBufferSize - state->writeLength;
    char *end = state->buffer + state->writeLength;
    int header = headerInto(end, room, time, milliseconds, file, function, line, levelName);
    if (header < 0) {
      return;
    }
    size_t length = static_cast<size_t>(header) + messageLength + 1;
    if (static_cast<size_t>(header) < room && length <= room) {
      std::memcpy(end + header, message, messageLength);
      end[header + messageLength] = '\n';
      state->writeLength += length;
      return;
    }
    if (state->writeLength == 0) {
      break;
    }
    flushBuffer(state);
  }
  queueText(state, recordText(time, milliseconds, file, function, line, levelName, message,
                              messageLength));
}

void freeState(LoggerState *state) {
  std::free(state->buffer);
  delete state;
}

} // namespace

int log_init() {
  std::lock_guard<std::mutex> setup(gSetupMutex);
  if (gInitialised) {
    report("logger module has already been init!!\n");
    return 1;
  }
  errno = 0;
  LoggerState *state = new (std::nothrow) LoggerState;
  if (!state) {
    int error = errno;
    report("malloc %lu bytes fail, errno: %d, error info: %s",
           static_cast<unsigned long>(sizeof(LoggerState)), error, errorText(error));
    return errorOr(error, ENOMEM);
  }
  try {
    state->output = standardErrorOutput();
  } catch (const std::bad_alloc &) {
    report("malloc of the standard error output fail: out of memory");
    freeState(state);
    return ENOMEM;
  }
  errno = 0;
  state->buffer = static_cast<char *>(std::malloc(kLogBufferSize));
  if (!state->buffer) {
    int error = errno;
    report("malloc %d bytes fail, errno: %d, error info: %s", kLogBufferSize, error,
           errorText(error));
    freeState(state);
    return errorOr(error, ENOMEM);
  }
  int error = pthread_mutex_init(&state->logMutex, nullptr);
  if (error != 0) {
    report("call pthread_mutex_init fail, errno: %d, error info: %s", error, errorText(error));
    freeState(state);
    return error;
  }
  error = pthread_mutex_init(&state->queueMutex, nullptr);
  if (error != 0) {
    report("call pthread_mutex_init fail, errno: %d, error info: %s", error, errorText(error));
    pthread_mutex_destroy(&state->logMutex);
    freeState(state);
    return error;
  }
  error = pthread_cond_init(&state->queueCondition, nullptr);
  if (error != 0) {
    report("call pthread_cond_init fail, errno: %d, error info: %s", error, errorText(error));
    pthread_mutex_destroy(&state->queueMutex);
    pthread_mutex_destroy(&state->logMutex);
    freeState(state);
    return error;
  }
  takeCurrentPeriod(state->rotation);
  gThreshold.store(LOG_LEVEL_INFO);
  ExclusiveLifecycle exclusive;
  gState = state;
  gInitialised = true;
  return 0;
}

int log_set_level(const char *name) {
  SharedLifecycle guard;
  if (!gInitialised) {
    return notInitialised();
  }
  if (!name || name[0] == '\0') {
    report("log level can not be empty\n");
    return 1;
  }
  for (const LevelName &level : kLevelNames) {
    if (strncasecmp(name, level.shortName, std::strlen(level.shortName)) == 0 ||
        std::strcmp(name, level.longName) == 0) {
      gThreshold.store(level.level);
      return 0;
    }
  }
  report("invalid log level \"%s\"\n", name);
  return 1;
}

int log_set_file(const char *base_path, const char *filename_prefix) {
  SharedLifecycle guard;
  if (!gInitialised) {
    return notInitialised();
  }
  if (!base_path || !filename_prefix || base_path[0] == '\0' || filename_prefix[0] == '\0') {
    report("base_path or filename_prefix can not be empty\n");
    return 1;
  }
  if (std::strlen(base_path) + std::strlen(filename_prefix) + kLogPathExtra >= kMaxLogPath) {
    report("full file name of log file can not be longer than %d\n", static_cast<int>(kMaxLogPath));
    return 1;
  }
  std::string base = base_path;
  std::string folder = base + "/log";
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    int error = errno;
    report("mkdir \"%s\" fail, errno: %d, error info: %s", folder.c_str(), error, errorText(error));
    return errorOr(error, 1);
  }
  int error = 0;
  std::shared_ptr<LogOutput> output = openLogFile(logFilePath(base, filename_prefix), &error);
  if (!output) {
    return error;
  }
  LoggerState *state = gState;
  lockOrReport(&state->logMutex, kLineSettingsLock);
  try {
    replaceOutput(state, std::move(output));
    state->basePath = base;
    state->filePrefix = filename_prefix;
  } catch (const std::bad_alloc &) {
    unlockOrReport(&state->logMutex, kLineSettingsUnlock);
    report("file: log/logger, line: %d, out of memory: the log file is not set", kLineSize);
    return ENOMEM;
  }
  unlockOrReport(&state->logMutex, kLineSettingsUnlock);
  return 0;
}

int log_set_rotate_cycle(const char *name) {
  SharedLifecycle guard;
  if (!gInitialised) {
    return notInitialised();
  }
  if (!name || name[0] == '\0') {
    report("log rotate cycle can not be empty\n");
    return 1;
  }
  int rotation;
  if (strcasecmp(name, "D") == 0) {
    rotation = kRotateDay;
  } else if (strcasecmp(name, "H") == 0) {
    rotation = kRotateHour;
  } else if (strcasecmp(name, "M") == 0) {
    rotation = kRotateMinute;
  } else if (strcasecmp(name, "NONE") == 0) {
    rotation = kRotateNone;
  } else {
    report("invalid log rotate cycle \"%s\"\n", name);
    return 1;
  }
  LoggerState *state = gState;
  lockOrReport(&state->logMutex, kLineSettingsLock);
  state->rotation = rotation;
  takeCurrentPeriod(rotation);
  unlockOrReport(&state->logMutex, kLineSettingsUnlock);
  return 0;
}

int log_set_buffered(bool buffered) {
  SharedLifecycle guard;
  if (!gInitialised) {
    return notInitialised();
  }
  LoggerState *state = gState;
  lockOrReport(&state->logMutex, kLineSettingsLock);
  state->buffered = buffered;
  unlockOrReport(&state->logMutex, kLineSettingsUnlock);
  return 0;
}

int log_set_forced(bool forced) {
  SharedLifecycle guard;
  if (!gInitialised) {
    return notInitialised();
  }
  gState->forced.store(forced);
  return 0;
}

int log_flush() {
  return log_flush_locked(true);
}

int log_flush_locked(bool lock) {
  SharedLifecycle guard;
  if (!gInitialised) {
    return notInitialised();
  }
  LoggerState *state = gState;
  if (lock) {
    lockOrReport(&state->logMutex, kLineSettingsLock);
  }
  flushBuffer(state);
  if (lock) {
    unlockOrReport(&state->logMutex, kLineSettingsUnlock);
  }
  return 0;
}

int log_write(int level, const char *levelName, bool force, const char *file, const char *function,
              int line, const char *format, ...) {
  SharedLifecycle guard;
  if (!gInitialised) {
    return notInitialised();
  }
  if (level > gThreshold.load()) {
    return 0;
  }
  char message[kLogMessageMax + 1];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(message, sizeof message, format ? format : "", args);
  va_end(args);
  if (length < 0) {
    length = 0;
    message[0] = '\0';
  }
  if (static_cast<long long>(length) + kHeaderReserve > kLogBufferSize) {
    report("file: log/logger, line: %d, log buff size: %d < log text length: %d ", kLineSize,
           kLogBufferSize, length + kHeaderReserve);
    return 1;
  }
  size_t messageLength = length < kLogMessageMax ? static_cast<size_t>(length) : kLogMessageMax;

  LoggerState *state = gState;
  lockOrReport(&state->logMutex, kLineWriteLock);
  try {
    struct timeval time = now();
    struct tm local = localTime(time.tv_sec);
    rotateIfDue(state, local);
    appendRecord(state, local, static_cast<long>(time.tv_usec / 1000), file ? file : "",
                 function ? function : "", line, levelName ? levelName : "", message,
                 messageLength);
    if (!state->buffered || force) {
      flushBuffer(state);
    }
  } catch (const std::bad_alloc &) {
    // The record is lost, and said to be; the logger stays usable.
    unlockOrReport(&state->logMutex, kLineWriteUnlock);
    report("file: log/logger, line: %d, out of memory: a record is lost", kLineWrite);
    return ENOMEM;
  }
  unlockOrReport(&state->logMutex, kLineWriteUnlock);
  return 0;
}

void log_close() {
  std::lock_guard<std::mutex> setup(gSetupMutex);
  LoggerState *state;
  {
    // From here on no other call reaches the state.
    ExclusiveLifecycle exclusive;
    if (!gInitialised) {
      return;
    }
    gInitialised = false;
    state = gState;
    gState = nullptr;
  }
  pthread_mutex_lock(&state->queueMutex);
  state->stop = true;
  pthread_cond_signal(&state->queueCondition);
  pthread_mutex_unlock(&state->queueMutex);
  if (state->writerStarted) {
    pthread_join(state->writer, nullptr);
  }

  lockOrReport(&state->logMutex, kLineCloseLock);
  // The queue, then the buffer after it, written here without allocating anything.
  writeTexts(state->queue, state->forced.load());
  if (state->writeLength > 0) {
    writeText(*state->output, state->buffer, state->writeLength, state->forced.load());
    state->writeLength = 0;
  }
  state->output.reset();
  unlockOrReport(&state->logMutex, kLineCloseUnlock);

  pthread_cond_destroy(&state->queueCondition);
  pthread_mutex_destroy(&state->queueMutex);
  pthread_mutex_destroy(&state->logMutex);
  freeState(state);
}

void log_write_standard_error(const char *levelName, const char *file, const char *function,
                              int line, const std::string &message) {
  struct timeval time = now();
  size_t length = message.size() < kLogMessageMax ? message.size() : kLogMessageMax;
  std::string record = recordText(localTime(time.tv_sec), static_cast<long>(time.tv_usec / 1000),
                                  file, function, line, levelName, message.data(), length);
  writeAll(STDERR_FILENO, record.data(), record.size());
}

void log_set_test_clock(const struct timeval *time) {
  std::lock_guard<std::mutex> guard(gTestClockMutex);
  if (time) {
    gTestClock = *time;
  }
  gTestClockSet.store(time != nullptr, std::memory_order_release);
}

int log_set_test_output(int fd) {
  SharedLifecycle guard;
  if (!gInitialised) {
    return notInitialised();
  }
  LoggerState *state = gState;
  lockOrReport(&state->logMutex, kLineSettingsLock);
  replaceOutput(state, fileOutput(fd));
  unlockOrReport(&state->logMutex, kLineSettingsUnlock);
  return 0;
}
