#include "platform/Process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <string_view>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// The programs started and not yet reaped, and whether starting more is refused. A program's
// id leaves the set when it is reaped, under the lock, so the ending never kills an id that
// was given to another process since.
std::timed_mutex &childrenMutex() {
  static std::timed_mutex m;
  return m;
}
std::set<pid_t> &runningChildren() {
  static std::set<pid_t> children;
  return children;
}
std::atomic<bool> stopping{false};

// waitpid without blocking, taking a reaped child out of the set.
pid_t reapIfEnded(pid_t pid, int *status) {
  std::lock_guard<std::timed_mutex> lock(childrenMutex());
  pid_t done;
  do {
    done = ::waitpid(pid, status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid) {
    runningChildren().erase(pid);
  }
  return done;
}

// Reads what is available on the non-blocking descriptor; false at end of file or on an error.
bool drain(int fd, std::string &out) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n > 0) {
      const std::size_t room = kMaxCapturedBytes - std::min(out.size(), kMaxCapturedBytes);
      out.append(buffer, std::min(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// Kills a child and reaps it.
void killAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void setFinished(ProcessResult &result, int status) {
  if (WIFEXITED(status)) {
    result.outcome = ProcessOutcome::kExited;
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.outcome = ProcessOutcome::kSignalled;
    result.signalNumber = WTERMSIG(status);
  }
}

} // namespace

std::string ProcessResult::firstErrorLine() const {
  std::size_t start = 0;
  while (start < errorOutput.size()) {
    std::size_t end = errorOutput.find('\n', start);
    if (end == std::string::npos) {
      end = errorOutput.size();
    }
    std::string line = errorOutput.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
      line.pop_back();
    }
    if (!line.empty()) {
      return line;
    }
    start = end + 1;
  }
  return std::string();
}

ProcessResult runProcess(const std::vector<std::string> &argv,
                         const std::string &workingDirectory, int timeoutSeconds,
                         const std::vector<std::string> &unsetVariables) {
  ProcessResult result;
  if (argv.empty() || argv[0].empty()) {
    result.spawnError = EINVAL;
    return result;
  }
  // Everything that allocates comes before the pipe and the child, so that a failed
  // allocation leaves neither behind.
  std::vector<char *> args;
  args.reserve(argv.size() + 1);
  for (const std::string &arg : argv) {
    args.push_back(const_cast<char *>(arg.c_str()));
  }
  args.push_back(nullptr);
  std::vector<char *> environment;
  for (char **entry = environ; entry && *entry; ++entry) {
    const std::string_view variable(*entry);
    const std::string_view name = variable.substr(0, variable.find('='));
    if (std::find(unsetVariables.begin(), unsetVariables.end(), name) == unsetVariables.end()) {
      environment.push_back(*entry);
    }
  }
  environment.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.spawnError = errno;
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  if (!workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  }
  // The child starts with the default signal handling and an empty signal mask.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int rc;
  {
    std::lock_guard<std::timed_mutex> lock(childrenMutex());
    rc = stopping.load() ? ECANCELED
                         : posix_spawnp(&pid, args[0], &actions, &attributes, args.data(),
                                        environment.data());
    if (rc == 0) {
      try {
        runningChildren().insert(pid);
      } catch (...) {
        // Not tracked, so not left running: ended and reaped here.
        killAndReap(pid);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
      }
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    result.spawnError = rc;
    result.outcome = rc == ENOENT ? ProcessOutcome::kNotFound : ProcessOutcome::kNotStarted;
    return result;
  }
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);

  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  bool open = true;
  int status = 0;
  // Ends a child that is not reaped when the wait ends (its time is up, or a failed allocation
  // while its output is kept): it is forgotten, killed and reaped; and closes the pipe.
  struct Child {
    pid_t pid;
    int fd;
    bool done = false;
    ~Child() {
      if (!done) {
        {
          // Not reaped before the kill below, so the id stays this child's.
          std::lock_guard<std::timed_mutex> lock(childrenMutex());
          runningChildren().erase(pid);
        }
        killAndReap(pid);
      }
      ::close(fd);
    }
  } child{pid, fds[0]};
  for (;;) {
    const pid_t done = reapIfEnded(pid, &status);
    if (done == pid) {
      child.done = true;
      // What the child wrote before it ended is in the pipe; a descendant that keeps the pipe
      // open is not waited for.
      if (open) {
        drain(fds[0], result.errorOutput);
      }
      setFinished(result, status);
      break;
    }
    if (Clock::now() >= deadline) {
      result.outcome = ProcessOutcome::kTimedOut;
      break;
    }
    if (open) {
      struct pollfd item = {fds[0], POLLIN, 0};
      if (::poll(&item, 1, 50) > 0) {
        open = drain(fds[0], result.errorOutput);
      }
    } else {
      ::usleep(20000);
    }
  }
  return result;
}

void stopProcessesForExit(std::chrono::milliseconds bound) {
  stopping.store(true);
  std::unique_lock<std::timed_mutex> lock(childrenMutex(), std::defer_lock);
  if (!lock.try_lock_for(bound)) {
    return;
  }
  for (pid_t pid : runningChildren()) {
    ::kill(pid, SIGKILL);
  }
}
