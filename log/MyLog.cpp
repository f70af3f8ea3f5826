#include "log/MyLog.h"

#include "log/logger.h"
#include "platform/FileOps.h"
#include "platform/Folders.h"

#include <mutex>
#include <new>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Where the records of saveMyLog say they come from.
constexpr const char *kSourceFile = "log/MyLog";
constexpr const char *kFunction = "saveMyLog";
constexpr int kSourceLine = 57;

std::mutex gSaveMutex;

} // namespace

int saveMyLog(const std::string &message) {
  std::lock_guard<std::mutex> serialised(gSaveMutex);
  if (log_init() != 0) {
    // Another user holds the logger: the record goes to standard error on its own.
    log_write_standard_error("INFO", kSourceFile, kFunction, kSourceLine, message);
    return 1;
  }
  try {
    log_set_level("INFO");
    log_set_buffered(true);
    // A milestone record is not worth a wait for the disk: it is written, not forced there.
    log_set_forced(false);
    log_set_rotate_cycle("D");
    std::string name = executableName();
    // supportDir refuses a path that is too long; the logger then reports its length.
    std::string base = supportDir().value_or(supportBase() + "/" + name);
    // A failed set-up leaves standard error as the output.
    log_set_file(base.c_str(), name.c_str());
    log_write(LOG_LEVEL_INFO, "INFO", false, kSourceFile, kFunction, kSourceLine, "%s",
              message.c_str());
  } catch (const std::bad_alloc &) {
    // The record is lost, and said to be; the logger is closed for the next record.
    static const char kLost[] = "log/MyLog: out of memory: a log record is lost\n";
    ssize_t ignored = ::write(STDERR_FILENO, kLost, sizeof kLost - 1);
    (void)ignored;
  }
  log_close();
  return 1;
}
