/*
 * Calls saveMyLog and compares what it leaves behind: the application log in a scratch data folder
 * or, when that file can't be used, the text on standard error. The fixture points XDG_DATA_HOME
 * at the scratch folder before each test and restores it afterwards, because the environment
 * belongs to the whole process. The last test calls from four threads at once.
 */
#include "log/MyLog.h"

#include "log/logger.h"
#include "log/support/LogTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The test program's own name: the application log is named after it.
std::string programName() {
  return program_invocation_short_name;
}

class MyLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char *old = std::getenv("XDG_DATA_HOME");
    hadData_ = old != nullptr;
    // Copied because the setenv below may invalidate the pointer getenv returned; hadData_ keeps
    // an unset variable apart from an empty one.
    oldData_ = old ? old : "";
    ::setenv("XDG_DATA_HOME", scratch.dir.c_str(), 1);
  }
  void TearDown() override {
    log_set_test_clock(nullptr);
    if (hadData_) {
      ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  std::string applicationLog() const {
    return scratch.dir + "/" + programName() + "/log/" + programName() + ".log";
  }

  LogScratch scratch;

private:
  bool hadData_ = false;
  std::string oldData_;
};

TEST_F(MyLogTest, WritesOneInfoRecordPerCall) {
  struct timeval clock = localClock(2027, 3, 2, 10, 0, 0, 123);
  log_set_test_clock(&clock);
  EXPECT_EQ(saveMyLog("app load finished"), 1);
  // The field named tid holds the process id, and 57 is the line number that the record's header
  // reports.
  std::string head = "[2027-03-02 10:00:00:123] [tid=" + std::to_string(::getpid()) +
                     "] [MyLog::saveMyLog:57] INFO - ";
  EXPECT_EQ(readText(applicationLog()), head + "app load finished\n");
  // The message is text, never a format.
  EXPECT_EQ(saveMyLog("100% %s %n"), 1);
  EXPECT_EQ(readText(applicationLog()), head + "app load finished\n" + head + "100% %s %n\n");
}

TEST_F(MyLogTest, RealClockRecord) {
  EXPECT_EQ(saveMyLog("begin convert pdf file"), 1);
  std::vector<std::string> lines;
  ASSERT_TRUE(splitLines(readText(applicationLog()), &lines));
  ASSERT_EQ(lines.size(), 1u);
  RecordLine record;
  ASSERT_TRUE(parseRecord(lines[0], &record)) << lines[0];
  EXPECT_EQ(record.pid, ::getpid());
  EXPECT_EQ(record.message, "begin convert pdf file");
}

TEST_F(MyLogTest, SupportFolderUnderAFileSendsTheRecordToStandardError) {
  // With a regular file as the data folder, creating anything below it fails with errno 20,
  // ENOTDIR.
  std::string file = scratch.dir + "/plain";
  ASSERT_TRUE(writeText(file, "x"));
  ::setenv("XDG_DATA_HOME", file.c_str(), 1);
  StderrCapture capture;
  EXPECT_EQ(saveMyLog("add files error"), 1);
  std::string text = capture.finish();
  std::string error = "mkdir \"" + file + "/" + programName() +
                      "/log\" fail, errno: 20, error info: Not a directory\n";
  // Stops here on a mismatch, since the substr below throws when the text is shorter than the
  // error.
  ASSERT_EQ(text.compare(0, error.size(), error), 0) << text;
  RecordLine record;
  ASSERT_TRUE(parseRecord(text.substr(error.size()), &record)) << text;
  EXPECT_EQ(record.function, "saveMyLog");
  EXPECT_EQ(record.message, "add files error\n");
  // The process goes on and the next call with a usable folder writes its file.
  ::setenv("XDG_DATA_HOME", scratch.dir.c_str(), 1);
  // Answers 1 here as in the fallback, so the return value does not tell where the record went.
  EXPECT_EQ(saveMyLog("add files success"), 1);
  EXPECT_NE(readText(applicationLog()).find("INFO - add files success\n"), std::string::npos);
}

TEST_F(MyLogTest, RunningLoggerSendsTheRecordToStandardError) {
  // The test takes the process's one logger, so saveMyLog finds it already running.
  ASSERT_EQ(log_init(), 0);
  StderrCapture capture;
  EXPECT_EQ(saveMyLog("convert pdf finished"), 1);
  std::string text = capture.finish();
  // Closed before the assertions, because this fixture's TearDown does not close the logger.
  log_close();
  std::string refusal = "logger module has already been init!!\n";
  ASSERT_EQ(text.compare(0, refusal.size(), refusal), 0) << text;
  RecordLine record;
  ASSERT_TRUE(parseRecord(text.substr(refusal.size()), &record)) << text;
  EXPECT_EQ(record.file, "MyLog");
  EXPECT_EQ(record.line, 57);
  EXPECT_EQ(record.level, "INFO");
  EXPECT_EQ(record.message, "convert pdf finished\n");
}

TEST_F(MyLogTest, CallsFromManyThreadsAreSerialised) {
  const int threads = 4;
  const int perThread = 250;
  std::vector<std::thread> callers;
  for (int t = 0; t < threads; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    callers.emplace_back([t] {
      for (int i = 0; i < perThread; ++i) {
        saveMyLog("t" + std::to_string(t) + " n" + std::to_string(i));
      }
    });
  }
  for (std::thread &caller : callers) {
    caller.join();
  }
  expectThreadRecords(readText(applicationLog()), threads, perThread);
}

} // namespace
