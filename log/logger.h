// A small file logger with syslog-style levels. Records are collected in a 1 MiB buffer and
// handed in large pieces to a writer thread, so callers never wait for the disk; the log file
// is renamed with the stamp of the period that ended when the minute, hour or day changes.
//
// One logger per process: log_init starts it, log_close writes what is left and stops it. The
// writer thread starts when the first text is handed to it (an unbuffered record, a flush, a
// full buffer); a logger that only buffers until log_close starts none.
// Every function may be called from any thread; a call made while the logger is not running
// writes "log module may be not init!" to standard error and returns 1. Problems are reported
// on standard error, each as a line of its own, and never stop the program.
#ifndef QUENDRA_LOG_LOGGER_H
#define QUENDRA_LOG_LOGGER_H

#include <string>
#include <sys/time.h>

// Levels: a record is written when its level is at most the threshold.
enum {
  LOG_LEVEL_EMERG = 0,
  LOG_LEVEL_ALERT = 1,
  LOG_LEVEL_CRIT = 2,
  LOG_LEVEL_ERR = 3,
  LOG_LEVEL_WARN = 4,
  LOG_LEVEL_NOTICE = 5,
  LOG_LEVEL_INFO = 6,
  LOG_LEVEL_DEBUG = 7,
};

// Size of the record buffer, and the longest message text a record carries.
constexpr int kLogBufferSize = 1024 * 1024;
constexpr int kLogMessageMax = 2047;

// Starts the logger: output standard error, unbuffered, rotation per day, threshold INFO.
// 0, or an error number; 1 when it already runs.
int log_init();

// Sets the threshold from a level name: a short name ("INFO") matches case-insensitively over
// its own length ("info", "Information"), a long name ("LOG_INFO") exactly. 0 or 1.
int log_set_level(const char *name);

// Makes "<base_path>/log/<filename_prefix>.log" the output, creating the "log" folder when
// missing. 0, or an error number; the output is unchanged when the file cannot be opened.
int log_set_file(const char *base_path, const char *filename_prefix);

// "D" per day, "H" per hour, "M" per minute, "NONE" no rotation (any case). 0 or 1.
int log_set_rotate_cycle(const char *name);

// A buffered logger hands its records to the writer when the buffer fills or on log_flush;
// an unbuffered one hands over every record at once. 0.
int log_set_buffered(bool buffered);

// Whether the texts written to a log file are forced to disk (fsync) after each hand-over: on
// when the logger starts. 0.
int log_set_forced(bool forced);

// Hands the buffered records to the writer. 0.
int log_flush();

// The same; `lock` false when the caller already holds the logger's lock.
int log_flush_locked(bool lock);

// Writes one record "[date time:ms] [tid=<process id>] [<file>::<function>:<line>] <level> -
// <message>" where <file> is the last component of `file` and the message is cut to
// kLogMessageMax bytes. `force` hands it to the writer at once. 0 (also when the level is
// above the threshold) or 1.
int log_write(int level, const char *levelName, bool force, const char *file, const char *function,
              int line, const char *format, ...) __attribute__((format(printf, 7, 8)));

// Stops the writer, writes every record still waiting, closes the file. Nothing when the
// logger does not run.
void log_close();

// Writes one record with `message` as its text straight to standard error, without the
// logger: the fallback of a caller that cannot start it.
void log_write_standard_error(const char *levelName, const char *file, const char *function,
                              int line, const std::string &message);

// Hooks for tests. The clock records are stamped with (null: the real clock again); it
// applies to every later record, running logger or not.
void log_set_test_clock(const struct timeval *now);

// Makes `fd` the output (the logger owns it from then on); the records waiting in the buffer
// go to the previous output first. 0 or 1.
int log_set_test_output(int fd);

#endif
