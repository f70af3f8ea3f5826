#include "ChildProcess.h"

#include <cerrno>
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
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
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
  waitpid(pid, &result.status, 0);
  result.timedOut = WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGALRM;
  result.succeeded = WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0;
  return result;
}
