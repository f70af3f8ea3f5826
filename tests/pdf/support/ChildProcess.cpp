/*
 * Runs test work in separate processes, so that a crash or a hang ends a child and not the test
 * program. runInChild forks, runs a function in the child and brings its string back through a
 * pipe, with an alarm as time limit. runEachInChild shares one such child among several pieces,
 * and falls back to a child per piece when the joint run does not come back whole. runProgram
 * starts another executable instead and kills it at the deadline.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <thread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

ChildResult runInChild(int seconds, const std::function<std::string()> &work,
                       const std::string &stderrPath) {
  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0) {
    return result;
  }
  // Output still in stdio buffers would be copied by fork and written twice, since the child
  // flushes its copy on exit.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
    // The default action of SIGALRM ends the child, which the parent reports as timedOut.
    alarm(static_cast<unsigned>(seconds));
    if (!std::freopen(stderrPath.c_str(), "w", stderr)) {
      _exit(3);
    }
    const std::string out = work();
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) {
        break;
      }
      done += static_cast<size_t>(n);
    }
    close(fds[1]);
    std::exit(done == out.size() ? 0 : 2);
  }
  // While the parent held its own write end open, read would never report the end of the output.
  close(fds[1]);
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof(buf));
    if (n > 0) {
      result.output.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  // Waiting comes after reading: a child with more output than the pipe holds would otherwise
  // block in write for good.
  waitpid(pid, &result.status, 0);
  result.timedOut = WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGALRM;
  result.succeeded = WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0;
  return result;
}

size_t crawlBatch() {
  const char *chosen = std::getenv("QUENDRA_CRAWL_BATCH");
  // An unset, non-numeric, zero or negative value gives the default of 8.
  const int n = chosen ? std::atoi(chosen) : 0;
  return n > 0 ? static_cast<size_t>(n) : 8;
}

std::vector<ChildResult> runEachInChild(size_t count, size_t batch, int seconds,
                                        const std::function<std::string(size_t)> &work,
                                        const std::function<std::string(size_t)> &stderrPath) {
  std::vector<ChildResult> results(count);
  if (batch < 1) {
    batch = 1;
  }
  for (size_t first = 0; first < count; first += batch) {
    const size_t end = std::min(count, first + batch);
    if (end - first == 1) {
      results[first] = runInChild(seconds, [&] { return work(first); }, stderrPath(first));
      continue;
    }
    // Each piece's output as its size, then its bytes.
    ChildResult joint = runInChild(
        seconds,
        [&] {
          std::string all;
          for (size_t i = first; i < end; ++i) {
            // A new alarm replaces the one before, so each piece gets the full limit instead of a
            // share of it.
            alarm(static_cast<unsigned>(seconds));
            // The first piece's stderr file was already opened by runInChild.
            if (i > first && !std::freopen(stderrPath(i).c_str(), "w", stderr)) {
              _exit(3);
            }
            const std::string out = work(i);
            const uint64_t size = out.size();
            all.append(reinterpret_cast<const char *>(&size), sizeof size);
            all += out;
          }
          return all;
        },
        stderrPath(first));
    std::vector<std::string> outputs;
    size_t at = 0;
    while (joint.output.size() - at >= sizeof(uint64_t)) {
      uint64_t size;
      std::memcpy(&size, joint.output.data() + at, sizeof size);
      at += sizeof size;
      if (joint.output.size() - at < size) {
        break;
      }
      outputs.push_back(joint.output.substr(at, size));
      at += size;
    }
    // Both checks count: output ending right after the last size would leave at equal to the
    // total, but one piece short.
    if (joint.succeeded && at == joint.output.size() && outputs.size() == end - first) {
      for (size_t i = first; i < end; ++i) {
        results[i].succeeded = true;
        results[i].status = joint.status;
        results[i].output = outputs[i - first];
      }
      continue;
    }
    // The whole batch runs again, even pieces that had finished, so work must bear being run
    // twice. Their stderr files are overwritten.
    for (size_t i = first; i < end; ++i) {
      results[i] = runInChild(seconds, [&] { return work(i); }, stderrPath(i));
    }
  }
  return results;
}

// Returns the exit code, or -1 if the program did not start, ran out of time or was ended by a
// signal. The first argument must be a path, as posix_spawn does not search PATH.
int runProgram(const std::vector<std::string> &argv, std::string *out, int seconds) {
  if (argv.empty()) {
    return -1;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char *> args;
  for (const std::string &a : argv) {
    args.push_back(const_cast<char *>(a.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  // The output is read on a thread so that a full pipe cannot stall the child past its limit.
  std::string text;
  std::thread reader([&text, fd = fds[0]] {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof(buf));
      if (n > 0) {
        text.append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
  });
  // The child's process descriptor becomes readable when it ends: waited for up to the limit.
  int status = 0;
  bool stopped = false;
  // (The system call itself: glibc 2.36's header does not declare it for C++.)
  const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // poll only sleeps; whether the child has ended is decided by waitpid, which returns 0 while it
  // runs.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      // SIGKILL does not remove the process entry, so it is still collected here.
      waitpid(pid, &status, 0);
      stopped = true;
      break;
    }
    // Without a descriptor (a kernel before 5.3) it looks again every 20 ms.
    pollfd ended = {process, POLLIN, 0};
    poll(&ended, process >= 0 ? 1 : 0,
         static_cast<int>(process >= 0 ? left.count() : std::min<long long>(left.count(), 20)));
  }
  if (process >= 0) {
    close(process);
  }
  // The reader must be done before text is copied and the descriptor closed.
  reader.join();
  close(fds[0]);
  if (out) {
    *out = text;
  }
  return !stopped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
