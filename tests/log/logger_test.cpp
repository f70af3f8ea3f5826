/*
 * Drives the logger through its C-style calls and checks return values, log files and standard
 * error. A usual test runs log_init, then log_set_file and the other settings, writes records, and
 * calls log_close before it reads the file, because a writer thread may still hold text until
 * then. The logger is one per process, so the fixture closes it after each test. Fixed clocks make
 * record headers and rotation exact, while the threaded tests count records and check their order.
 */
#include "log/logger.h"

#include "log/support/LogTestSupport.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Expected value of the header field named tid, which holds the process id.
std::string pidText() {
  return std::to_string(::getpid());
}

// Closes the logger even when a failed assertion leaves a test early; otherwise the next log_init
// would be refused. A second close after the test's own is silent, as CallsBeforeInitAreRefused
// checks.
class LoggerTest : public ::testing::Test {
protected:
  void SetUp() override { log_set_test_clock(nullptr); }
  void TearDown() override {
    log_close();
    log_set_test_clock(nullptr);
  }

  // Starts the logger on "<scratch>/log/app.log".
  void startOnFile(bool buffered = false) {
    // log_init has to come first, since the settings are refused without it. log_set_file itself
    // adds the log folder and the .log ending to the base path and prefix.
    ASSERT_EQ(log_init(), 0);
    ASSERT_EQ(log_set_file(scratch.dir.c_str(), "app"), 0);
    ASSERT_EQ(log_set_buffered(buffered), 0);
  }

  std::string logFile(const std::string &name = "app.log") const {
    return scratch.dir + "/log/" + name;
  }

  // Messages of the records in the log file.
  std::vector<std::string> messages(const std::string &name = "app.log") const {
    // Call this after log_close, or records still in the buffer or with the writer may be missing.
    // The checks are EXPECT because the ASSERT macros can't be used in a function that returns a
    // value.
    std::vector<std::string> lines;
    EXPECT_TRUE(splitLines(readText(logFile(name)), &lines));
    std::vector<std::string> result;
    for (const std::string &line : lines) {
      RecordLine record;
      EXPECT_TRUE(parseRecord(line, &record)) << line.substr(0, 200);
      result.push_back(record.message);
    }
    return result;
  }

  // Destroyed with the fixture, after TearDown has closed the logger.
  LogScratch scratch;
};

TEST_F(LoggerTest, RecordIsHeaderMessageAndLineBreak) {
  struct timeval clock = localClock(2027, 3, 2, 23, 59, 59, 900);
  log_set_test_clock(&clock);
  startOnFile();
  // The header keeps only what follows the last slash of the file, so src/a/b.cpp becomes b.cpp,
  // while a name without a slash stays as it is.
  EXPECT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "src/a/b.cpp", "fn", 12, "hello %d", 5), 0);
  EXPECT_EQ(log_write(LOG_LEVEL_ERR, "ERR", true, "plain", "other", 7, "%s", "x"), 0);
  // Even unbuffered records pass through the writer thread; closing makes sure they are in the
  // file before it is read.
  log_close();
  EXPECT_EQ(readText(logFile()),
            "[2027-03-02 23:59:59:900] [tid=" + pidText() + "] [b.cpp::fn:12] INFO - hello 5\n" +
                "[2027-03-02 23:59:59:900] [tid=" + pidText() + "] [plain::other:7] ERR - x\n");
}

// The threads of this process now.
int threadsNow() {
  int n = 0;
  std::error_code ec;
  // /proc/self/task has one entry for each thread. On an error the iterator becomes the end
  // iterator, so the loop stops instead of throwing.
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++n;
  }
  return n;
}

// The writer thread starts with the first text handed to it: a logger that only buffers until
// it closes (the application log's way) starts none, and its records are still written.
TEST_F(LoggerTest, WriterStartsWithTheFirstTextHandedToIt) {
  // ThreadSanitizer starts a thread of its own with the process's first other thread: start
  // and end one first, so that the count below sees only the logger's.
  std::thread([] {}).join();
  // Counted rather than assumed to be 1, so threads that already run in the test program don't
  // matter.
  const int before = threadsNow();
  startOnFile(true);
  EXPECT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "%s", "buffered"), 0);
  EXPECT_EQ(threadsNow(), before);
  // The third argument is true here: it forces the record out of the buffer, which starts the
  // writer.
  EXPECT_EQ(log_write(LOG_LEVEL_INFO, "INFO", true, "f", "g", 2, "%s", "handed over"), 0);
  EXPECT_EQ(threadsNow(), before + 1);
  // Stays in the buffer until log_close, which has to write it after the forced record and end the
  // writer.
  EXPECT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 3, "%s", "at the close"), 0);
  log_close();
  EXPECT_EQ(threadsNow(), before);
  EXPECT_EQ(messages(), (std::vector<std::string>{"buffered", "handed over", "at the close"}));

  // A logger closed without a single record leaves no thread behind either.
  startOnFile(true);
  log_close();
  EXPECT_EQ(threadsNow(), before);
}

TEST_F(LoggerTest, MessageIsCutTo2047Bytes) {
  startOnFile(true);
  // 2047 is the longest message kept whole and 2048 the first one cut; 0 checks that an empty
  // message still gives a record.
  const size_t lengths[] = {0, 1, 2047, 2048, 3000};
  for (size_t length : lengths) {
    EXPECT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "%s",
                        std::string(length, 'x').c_str()),
              0);
  }
  log_close();
  std::vector<std::string> got = messages();
  ASSERT_EQ(got.size(), std::size(lengths));
  for (size_t i = 0; i < got.size(); ++i) {
    // For 2048 and 3000 the minimum is 2047, so just the first 2047 characters are expected.
    EXPECT_EQ(got[i], std::string(std::min<size_t>(lengths[i], 2047), 'x')) << lengths[i];
  }
}

TEST_F(LoggerTest, TooLongMessageIsRefused) {
  startOnFile();
  // 1048448 + 128 is exactly the buffer size: still written, cut to 2047 bytes.
  std::string fits(1048448, 'y');
  // One byte more: 1048449 + 128 = 1048577, one above the buffer size of 1048576, which gives the
  // two numbers in the error text.
  std::string over(1048449, 'z');
  StderrCapture capture;
  // The size check looks at the full formatted length, before the cut, so this message passes and
  // is then shortened.
  EXPECT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "%s", fits.c_str()), 0);
  EXPECT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "%s", over.c_str()), 1);
  EXPECT_EQ(capture.finish(),
            "file: log/logger, line: 538, log buff size: 1048576 < log text length: 1048577 \n");
  log_close();
  EXPECT_EQ(messages(), std::vector<std::string>{std::string(2047, 'y')});
}

TEST_F(LoggerTest, DebugIsDroppedByDefault) {
  startOnFile();
  // The record is dropped although it is forced, and the call still answers 0: a result of 0 does
  // not prove that a record was written.
  EXPECT_EQ(log_write(LOG_LEVEL_DEBUG, "DEBUG", true, "f", "g", 1, "debug"), 0);
  EXPECT_EQ(log_write(LOG_LEVEL_INFO, "INFO", true, "f", "g", 1, "info"), 0);
  log_close();
  EXPECT_EQ(messages(), std::vector<std::string>{"info"});
}

TEST_F(LoggerTest, LevelNamesSetTheThreshold) {
  struct Case {
    const char *name;
    int threshold;
  };
  // Levels run from 0 for emergencies to 7 for debug, and a threshold keeps its own level and the
  // lower numbers. Names are accepted in several spellings, with or without the LOG_ prefix in
  // capitals.
  const Case cases[] = {
      {"info", 6},  {"Information", 6}, {"INFO", 6},      {"LOG_INFO", 6},
      {"error", 3}, {"ERR", 3},         {"warning", 4},   {"LOG_WARNING", 4},
      {"debug", 7}, {"LOG_DEBUG", 7},   {"notice", 5},    {"crit", 2},
      {"Alert", 1}, {"emergency", 0},   {"LOG_EMERG", 0}, {"LOG_ERR", 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The index of the case gives each one a file of its own, level0.log, level1.log and so on; in
    // a shared file the records of earlier cases would be read again.
    std::string prefix = std::string("level") + std::to_string(&c - cases);
    ASSERT_EQ(log_init(), 0);
    ASSERT_EQ(log_set_file(scratch.dir.c_str(), prefix.c_str()), 0);
    // Start from the other end so that the name really moves the threshold.
    ASSERT_EQ(log_set_level(c.threshold > 3 ? "EMERG" : "DEBUG"), 0);
    ASSERT_EQ(log_set_level(c.name), 0);
    for (int level = 0; level <= 7; ++level) {
      ASSERT_EQ(log_write(level, "L", false, "f", "g", 1, "%d", level), 0);
    }
    log_close();
    std::vector<std::string> expected;
    // For warning with threshold 4 the file must hold the messages 0 to 4, while 5, 6 and 7 were
    // accepted by log_write but dropped.
    for (int level = 0; level <= c.threshold; ++level) {
      expected.push_back(std::to_string(level));
    }
    EXPECT_EQ(messages(prefix + ".log"), expected);
  }
}

TEST_F(LoggerTest, BadLevelNamesAreRefused) {
  struct Case {
    const char *name;
    const char *error;
  };
  // Names must match as a whole: mixed case after LOG_, a shortened name and a trailing space are
  // refused. Null and the empty name share one error.
  const Case cases[] = {
      {"LOG_warning", "invalid log level \"LOG_warning\"\n"},
      {"WAR", "invalid log level \"WAR\"\n"},
      {"LOG_INFO ", "invalid log level \"LOG_INFO \"\n"},
      {"", "log level can not be empty\n"},
      {nullptr, "log level can not be empty\n"},
  };
  ASSERT_EQ(log_init(), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    // A new capture for each case, so the comparison sees that case's error alone.
    StderrCapture capture;
    EXPECT_EQ(log_set_level(c.name), 1);
    EXPECT_EQ(capture.finish(), c.error);
  }
}

TEST_F(LoggerTest, RotateCycleNames) {
  struct Case {
    const char *name;
    int result;
    const char *error;
  };
  // Single letters work in both cases, but a longer word that merely starts with a valid letter,
  // such as day or DD, is refused. An empty error means that nothing may be printed.
  const Case cases[] = {
      {"D", 0, ""},
      {"d", 0, ""},
      {"H", 0, ""},
      {"h", 0, ""},
      {"M", 0, ""},
      {"m", 0, ""},
      {"NONE", 0, ""},
      {"None", 0, ""},
      {"day", 1, "invalid log rotate cycle \"day\"\n"},
      {"DD", 1, "invalid log rotate cycle \"DD\"\n"},
      {"NON", 1, "invalid log rotate cycle \"NON\"\n"},
      {"", 1, "log rotate cycle can not be empty\n"},
      {nullptr, 1, "log rotate cycle can not be empty\n"},
  };
  ASSERT_EQ(log_init(), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    StderrCapture capture;
    EXPECT_EQ(log_set_rotate_cycle(c.name), c.result);
    EXPECT_EQ(capture.finish(), c.error);
  }
}

TEST_F(LoggerTest, FileNameLengthAndEmptyNames) {
  // Base paths of exactly 245 and 246 bytes: with a one-byte prefix and the 9 bytes of
  // "/log/" and ".log", 246 reaches the limit.
  std::string base245 = scratch.dir + "/" + std::string(244 - scratch.dir.size(), 'b');
  ASSERT_EQ(base245.size(), 245u);
  ASSERT_EQ(::mkdir(base245.c_str(), 0755), 0);
  std::string base246 = base245 + "c";
  ASSERT_EQ(::mkdir(base246.c_str(), 0755), 0);

  struct Case {
    const char *base;
    const char *prefix;
    int result;
    const char *error;
  };
  // 246 + 1 + 9 and 245 + 2 + 9 both make 256 and are refused; 245 + 1 + 9 = 255 is accepted. The
  // accepted pair comes last, so the record written after the loop goes to its file.
  const Case cases[] = {
      {base246.c_str(), "p", 1, "full file name of log file can not be longer than 256\n"},
      {base245.c_str(), "pp", 1, "full file name of log file can not be longer than 256\n"},
      {"", "p", 1, "base_path or filename_prefix can not be empty\n"},
      {base245.c_str(), "", 1, "base_path or filename_prefix can not be empty\n"},
      {nullptr, "p", 1, "base_path or filename_prefix can not be empty\n"},
      {base245.c_str(), nullptr, 1, "base_path or filename_prefix can not be empty\n"},
      {base245.c_str(), "p", 0, ""},
  };
  ASSERT_EQ(log_init(), 0);
  for (const Case &c : cases) {
    // The index serves as label because the base and the prefix can be null.
    SCOPED_TRACE(&c - cases);
    StderrCapture capture;
    EXPECT_EQ(log_set_file(c.base, c.prefix), c.result);
    EXPECT_EQ(capture.finish(), c.error);
  }
  EXPECT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "long"), 0);
  log_close();
  std::vector<std::string> lines;
  ASSERT_TRUE(splitLines(readText(base245 + "/log/p.log"), &lines));
  ASSERT_EQ(lines.size(), 1u);
  // A refused name must leave no trace: the log folder was not created under the longer base.
  EXPECT_NE(::access((base246 + "/log").c_str(), F_OK), 0);
}

TEST_F(LoggerTest, CallsBeforeInitAreRefused) {
  // A valid descriptor, so log_set_test_output has no other reason to refuse than the logger that
  // was not started.
  int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct Call {
    const char *name;
    // A plain function pointer is enough because the lambdas capture nothing; just the last entry
    // uses the descriptor.
    int (*call)(int fd);
  };
  const Call calls[] = {
      {"log_set_level", [](int) { return log_set_level("INFO"); }},
      {"log_set_file", [](int) { return log_set_file("/tmp", "p"); }},
      {"log_set_rotate_cycle", [](int) { return log_set_rotate_cycle("D"); }},
      {"log_set_buffered", [](int) { return log_set_buffered(true); }},
      {"log_flush", [](int) { return log_flush(); }},
      {"log_flush_locked", [](int) { return log_flush_locked(true); }},
      {"log_write",
       [](int) { return log_write(LOG_LEVEL_EMERG, "EMERG", true, "f", "g", 1, "x"); }},
      {"log_set_test_output", [](int descriptor) { return log_set_test_output(descriptor); }},
  };
  for (const Call &c : calls) {
    SCOPED_TRACE(c.name);
    StderrCapture capture;
    EXPECT_EQ(c.call(fd), 1);
    EXPECT_EQ(capture.finish(), "log module may be not init!\n");
  }
  ::close(fd);
  // log_close is the exception: without a running logger it prints nothing.
  StderrCapture capture;
  log_close();
  EXPECT_EQ(capture.finish(), "");
}

TEST_F(LoggerTest, SecondInitIsRefused) {
  ASSERT_EQ(log_init(), 0);
  StderrCapture capture;
  EXPECT_EQ(log_init(), 1);
  EXPECT_EQ(capture.finish(), "logger module has already been init!!\n");
  // The running logger is untouched.
  ASSERT_EQ(log_set_file(scratch.dir.c_str(), "app"), 0);
  EXPECT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "still"), 0);
  log_close();
  EXPECT_EQ(messages(), std::vector<std::string>{"still"});
}

// Each problem is a line of its own on standard error: the record that follows it starts a line.
TEST_F(LoggerTest, UnwritableLogFolderKeepsStandardError) {
  std::string file = scratch.dir + "/file";
  ASSERT_TRUE(writeText(file, "x"));
  ASSERT_EQ(::mkdir((scratch.dir + "/log").c_str(), 0755), 0);
  // A folder sits where the log file should be, so opening it for writing fails with errno 21,
  // EISDIR. The other case fails earlier, at mkdir, with errno 20.
  ASSERT_EQ(::mkdir(logFile("taken.log").c_str(), 0755), 0);
  struct Case {
    std::string base;
    const char *prefix;
    int result;
    std::string error;
  };
  const Case cases[] = {
      {file, "app", 20,
       "mkdir \"" + file + "/log\" fail, errno: 20, error info: Not a directory\n"},
      {scratch.dir, "taken", 21,
       "open log file \"" + logFile("taken.log") +
           "\" to write fail, errno: 21, error info: Is a directory\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.base);
    ASSERT_EQ(log_init(), 0);
    StderrCapture capture;
    // The answer is the errno of the step that failed, unlike the plain 1 given for bad arguments.
    EXPECT_EQ(log_set_file(c.base.c_str(), c.prefix), c.result);
    // Without a usable file the record goes to standard error, and the call still answers 0.
    EXPECT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "to stderr"), 0);
    // Closed before the capture ends, so the record has been written by the time the text is
    // taken.
    log_close();
    std::string text = capture.finish();
    ASSERT_EQ(text.compare(0, c.error.size(), c.error), 0) << text;
    RecordLine record;
    ASSERT_TRUE(parseRecord(text.substr(c.error.size()), &record)) << text;
    // The line break is part of the message here because the raw text was parsed, without
    // splitLines to divide it.
    EXPECT_EQ(record.message, "to stderr\n");
  }
}

// Writes one record at `first`, one at `second`, with the clock set before each.
struct RotationCase {
  const char *cycle;
  struct timeval first;
  struct timeval second;
  const char *rotated; // null: no rotation
};

TEST_F(LoggerTest, RotationMovesTheEndedPeriodAside) {
  // The dated name comes from the period that ended, not from the new one: a first record at
  // 10:59:30 and a second at 11:00:00 give 20270506-10 for H and 20270506-1059 for M. The cases
  // with null stay within one minute or one day, or have rotation off.
  const RotationCase cases[] = {
      {"D", localClock(2027, 3, 2, 23, 59, 59, 900), localClock(2027, 3, 3, 0, 0, 0, 100),
       "app.20270302.log"},
      {"D", localClock(2027, 2, 28, 12, 0, 0, 0), localClock(2027, 3, 1, 0, 0, 1, 0),
       "app.20270228.log"},
      {"d", localClock(2027, 12, 31, 23, 0, 0, 0), localClock(2028, 1, 1, 0, 0, 0, 0),
       "app.20271231.log"},
      {"H", localClock(2027, 5, 6, 10, 59, 30, 0), localClock(2027, 5, 6, 11, 0, 0, 0),
       "app.20270506-10.log"},
      {"M", localClock(2027, 5, 6, 10, 59, 30, 0), localClock(2027, 5, 6, 11, 0, 0, 0),
       "app.20270506-1059.log"},
      {"M", localClock(2027, 5, 6, 10, 7, 0, 0), localClock(2027, 5, 6, 10, 7, 59, 999), nullptr},
      {"D", localClock(2027, 5, 6, 0, 0, 0, 0), localClock(2027, 5, 6, 23, 59, 59, 999), nullptr},
      {"NONE", localClock(2027, 3, 2, 23, 59, 59, 0), localClock(2027, 3, 3, 0, 0, 0, 0), nullptr},
  };
  // With buffering on, the first record is still in memory when its period ends, so it has to
  // reach the old file before that file is renamed.
  for (bool buffered : {true, false}) {
    for (const RotationCase &c : cases) {
      SCOPED_TRACE(std::string(c.cycle) + " " + (c.rotated ? c.rotated : "-") +
                   (buffered ? " buffered" : " unbuffered"));
      // Each round gets a folder of its own, so the list of entries shows this round's files
      // alone.
      LogScratch folder;
      // Set before log_init, so the logger starts inside the first period.
      log_set_test_clock(&c.first);
      ASSERT_EQ(log_init(), 0);
      ASSERT_EQ(log_set_file(folder.dir.c_str(), "app"), 0);
      ASSERT_EQ(log_set_buffered(buffered), 0);
      ASSERT_EQ(log_set_rotate_cycle(c.cycle), 0);
      ASSERT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "first"), 0);
      log_set_test_clock(&c.second);
      ASSERT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "second"), 0);
      log_close();
      std::string dir = folder.dir + "/log/";
      std::vector<std::string> lines;
      if (c.rotated) {
        // The dated name stands first because the digit 2 sorts before the l of app.log.
        EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{c.rotated, "app.log"}));
        ASSERT_TRUE(splitLines(readText(dir + c.rotated), &lines));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("] INFO - first"), std::string::npos);
        ASSERT_TRUE(splitLines(readText(dir + "app.log"), &lines));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("] INFO - second"), std::string::npos);
      } else {
        EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"app.log"});
        ASSERT_TRUE(splitLines(readText(dir + "app.log"), &lines));
        EXPECT_EQ(lines.size(), 2u);
      }
    }
  }
}

TEST_F(LoggerTest, RotationNeverReplacesAFile) {
  ASSERT_EQ(::mkdir((scratch.dir + "/log").c_str(), 0755), 0);
  // Occupies the name that the rotation from 28 February to 1 March will want.
  ASSERT_TRUE(writeText(logFile("app.20270228.log"), "old\n"));
  struct timeval first = localClock(2027, 2, 28, 9, 0, 0, 0);
  struct timeval second = localClock(2027, 3, 1, 9, 0, 0, 0);
  log_set_test_clock(&first);
  startOnFile(true);
  ASSERT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "first"), 0);
  log_set_test_clock(&second);
  StderrCapture capture;
  ASSERT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "second"), 0);
  // Errno 17 is EEXIST. A plain rename would replace the old file, so the logger has to refuse the
  // move itself. The message is already out when log_write returns, since the capture ends before
  // the close.
  EXPECT_EQ(capture.finish(),
            "rename log file \"" + logFile() + "\" fail, errno: 17, error info: File exists\n");
  log_close();
  EXPECT_EQ(readText(logFile("app.20270228.log")), "old\n");
  // After the failed rename both records share app.log, and none is lost.
  EXPECT_EQ(messages(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(LoggerTest, FailedWriteIsReportedAndTheWriterGoesOn) {
  startOnFile();
  // Linux fails every write to /dev/full with errno 28, ENOSPC.
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  StderrCapture capture;
  ASSERT_EQ(log_set_test_output(full), 0);
  // Answers 0 because the write happens later on the writer thread, which can report a failure on
  // standard error but not to this caller.
  ASSERT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "lost"), 0);
  const std::string failure =
      "file: log/logger, line: 700, call write fail, errno: 28, error info: No space left on "
      "device\n";
  std::string text;
  // Waiting for the report makes sure that the failing write is over before the output changes
  // below; otherwise the lost record could still end up in the file.
  ASSERT_TRUE(eventually([&] {
    // Reads what the capture file holds so far without ending the capture.
    text = readText("/proc/self/fd/2");
    return text.find(failure) != std::string::npos;
  })) << text;
  // Setting the file again takes the place of the test output, so the next record goes to app.log.
  ASSERT_EQ(log_set_file(scratch.dir.c_str(), "app"), 0);
  ASSERT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "kept"), 0);
  log_close();
  text = capture.finish();
  // The first and the last occurrence are the same, so the failure was reported once; the wait
  // above has shown that it is there.
  EXPECT_EQ(text.find(failure), text.rfind(failure)) << text;
  EXPECT_EQ(messages(), std::vector<std::string>{"kept"});
}

TEST_F(LoggerTest, LongFunctionNamesAreWrittenWhole) {
  startOnFile(true);
  // The second name is larger than the whole buffer.
  const size_t lengths[] = {100000, 3 * 1024 * 1024};
  // Still in the buffer when the oversized records arrive, so it shows that they don't overtake
  // earlier text.
  ASSERT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "before"), 0);
  for (size_t length : lengths) {
    std::string function(length, 'F');
    ASSERT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", function.c_str(), 1, "m"), 0);
  }
  ASSERT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "after"), 0);
  log_close();
  std::vector<std::string> lines;
  ASSERT_TRUE(splitLines(readText(logFile()), &lines));
  ASSERT_EQ(lines.size(), 4u);
  std::vector<std::string> got;
  for (size_t i = 0; i < lines.size(); ++i) {
    RecordLine record;
    ASSERT_TRUE(parseRecord(lines[i], &record));
    got.push_back(record.message);
    // Records 1 and 2 carry the long names, hence the index shifted by one into lengths.
    if (i == 1 || i == 2) {
      EXPECT_EQ(record.function, std::string(lengths[i - 1], 'F'));
    }
  }
  EXPECT_EQ(got, (std::vector<std::string>{"before", "m", "m", "after"}));
}

TEST_F(LoggerTest, BufferedRecordsWaitForAFlush) {
  startOnFile(true);
  ASSERT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "held"), 0);
  // Nothing has been handed to the writer yet.
  EXPECT_EQ(readText(logFile()), "");
  // log_flush hands the text over and need not wait for the disk, so the file is polled instead of
  // read once.
  ASSERT_EQ(log_flush(), 0);
  EXPECT_TRUE(eventually([&] { return readText(logFile()).find("held") != std::string::npos; }));
  // A forced record and an unbuffered logger's records go out without a flush.
  ASSERT_EQ(log_write(LOG_LEVEL_INFO, "INFO", true, "f", "g", 1, "forced"), 0);
  EXPECT_TRUE(eventually([&] { return readText(logFile()).find("forced") != std::string::npos; }));
  ASSERT_EQ(log_set_buffered(false), 0);
  ASSERT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "direct"), 0);
  EXPECT_TRUE(eventually([&] { return readText(logFile()).find("direct") != std::string::npos; }));
  log_close();
  // Checks the order and also that the flush and the close did not write a record twice.
  EXPECT_EQ(messages(), (std::vector<std::string>{"held", "forced", "direct"}));
}

TEST_F(LoggerTest, FullBufferIsHandedOver) {
  startOnFile(true);
  // About 2.1 MB of records: the first ones leave when the buffer fills.
  std::string text(2047, 'q');
  const int count = 1000;
  for (int i = 0; i < count; ++i) {
    // 1000 + i stays at four digits up to 1999, so each message keeps its 2047 bytes and carries
    // its own number.
    text.replace(0, 4, std::to_string(1000 + i));
    ASSERT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "%s", text.c_str()), 0);
  }
  // The first record must reach the file with no flush, no force and no close; the letters after
  // 1000 keep the search from matching other digits.
  EXPECT_TRUE(eventually([&] { return readText(logFile()).find("1000qqq") != std::string::npos; }));
  log_close();
  std::vector<std::string> got = messages();
  ASSERT_EQ(got.size(), static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(got[static_cast<size_t>(i)].substr(0, 4), std::to_string(1000 + i));
  }
}

// Many threads, run under ThreadSanitizer by tools/test.sh.

class LoggerThreads : public LoggerTest, public ::testing::WithParamInterface<bool> {};

// Eight writers and one flusher compete for the buffer, so hand-overs happen at arbitrary points
// between records. Each thread numbers its messages, which lets the check at the end find lost,
// repeated or swapped ones among the 80000.
TEST_P(LoggerThreads, EveryRecordArrivesInItsThreadsOrder) {
  const int threads = 8;
  const int perThread = 10000;
  startOnFile(GetParam());
  std::atomic<bool> writing{true};
  std::thread flusher([&] {
    while (writing.load()) {
      EXPECT_EQ(log_flush(), 0);
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < perThread; ++i) {
        ASSERT_EQ(
            log_write(LOG_LEVEL_INFO, "INFO", false, __FILE__, "writer", __LINE__, "t%d n%d", t, i),
            0);
      }
    });
  }
  for (std::thread &writer : writers) {
    writer.join();
  }
  // The flusher must stop before log_close, since a log_flush on a closed logger answers 1 and
  // would fail its check.
  writing = false;
  flusher.join();
  log_close();
  expectThreadRecords(readText(logFile()), threads, perThread);
}

// Runs the test twice, unbuffered and buffered.
INSTANTIATE_TEST_SUITE_P(BufferedOrNot, LoggerThreads, ::testing::Bool());

TEST_F(LoggerTest, ThousandInitCloseCycles) {
  const int cycles = 1000;
  // Each cycle appends to the same file, so all 1000 records must be there at the end. In the
  // even, buffered cycles the close alone brings the record out.
  for (int i = 0; i < cycles; ++i) {
    ASSERT_EQ(log_init(), 0);
    ASSERT_EQ(log_set_file(scratch.dir.c_str(), "app"), 0);
    ASSERT_EQ(log_set_buffered(i % 2 == 0), 0);
    ASSERT_EQ(log_write(LOG_LEVEL_INFO, "INFO", false, "f", "g", 1, "t0 n%d", i), 0);
    log_close();
  }
  expectThreadRecords(readText(logFile()), 1, cycles);
}

// Writers keep writing while the logger is closed and started again: each call either writes
// its record (to the file, or to standard error before the file is set) or is refused.
TEST_F(LoggerTest, WritesRacingCloseAndInit) {
  const int threads = 4;
  const int perThread = 20000;
  std::atomic<int> done{0};
  std::atomic<long> written{0};
  std::atomic<long> refused{0};
  std::vector<std::thread> writers;
  // Started before the writers, because their calls are refused with a message until the first
  // log_init.
  StderrCapture capture;
  for (int t = 0; t < threads; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < perThread; ++i) {
        int result = log_write(LOG_LEVEL_INFO, "INFO", false, "f", "race", 1, "r");
        (result == 0 ? written : refused)++;
      }
      ++done;
    });
  }
  int rounds = 0;
  // Starts and closes the logger again and again until the last writer is through, leaving it open
  // for about a millisecond each time.
  while (done.load() < threads) {
    ASSERT_EQ(log_init(), 0);
    ASSERT_EQ(log_set_file(scratch.dir.c_str(), "app"), 0);
    ASSERT_EQ(log_set_buffered(rounds % 2 == 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    log_close();
    ++rounds;
  }
  for (std::thread &writer : writers) {
    writer.join();
  }
  std::string errors = capture.finish();
  long recordsOnStandardError = 0;
  long notInit = 0;
  std::vector<std::string> lines;
  ASSERT_TRUE(splitLines(errors, &lines)) << errors.substr(0, 2000);
  for (const std::string &line : lines) {
    RecordLine record;
    // Each line must be one whole refusal or one whole record; pieces mixed by two threads would
    // match neither.
    if (line == "log module may be not init!") {
      ++notInit;
    } else if (parseRecord(line, &record) && record.message == "r") {
      ++recordsOnStandardError;
    } else {
      ADD_FAILURE() << "unexpected on standard error: " << line;
    }
  }
  ASSERT_TRUE(splitLines(readText(logFile()), &lines));
  // Each refused call prints exactly one line.
  EXPECT_EQ(notInit, refused.load());
  // Each accepted record is found once, in the file or on standard error, so closing loses none
  // and repeats none.
  EXPECT_EQ(static_cast<long>(lines.size()) + recordsOnStandardError, written.load());
  EXPECT_EQ(written.load() + refused.load(), static_cast<long>(threads) * perThread);
  // With a single round the writers would hardly have met a restart, and the test would prove
  // little.
  EXPECT_GT(rounds, 1);
}

} // namespace
