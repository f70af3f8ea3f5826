// The quendra command line with a signal of its own at a step of the end of a file's conversion.
// QUENDRA_INTERRUPT_STEP names the step ("last-page", "pages-done", "writer-done", "published",
// "run-closed", "result-pending", "result-shown") and QUENDRA_INTERRUPT_FILE which file's (1,
// the default, for the first file converted). There the program sends itself SIGINT and goes on
// once its signal thread has taken it, that is once the cancel request is set.
// QUENDRA_INTERRUPT_SIGNAL chooses a signal that ends the program instead: "term" (SIGTERM),
// "hup" (SIGHUP) or "int-twice" (a second SIGINT once the first is taken). The converting thread
// then stays at the step until the signal thread has ended the program.
// QUENDRA_STEP_STDERR names a file that receives standard error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/CommandLine.h"
#include "convert/ExportSteps.h"
#include "platform/UserDefaults.h"

namespace {

const struct {
  const char *name;
  ExportStep step;
} kSteps[] = {
    {"last-page", ExportStep::kLastPageDone},   {"pages-done", ExportStep::kPagesDone},
    {"writer-done", ExportStep::kWriterDone},   {"published", ExportStep::kPublished},
    {"run-closed", ExportStep::kRunClosed},     {"result-pending", ExportStep::kResultPending},
    {"result-shown", ExportStep::kResultShown},
};

const struct {
  const char *name;
  int signal;
  bool twice;
} kSignals[] = {
    {"int", SIGINT, false}, {"int-twice", SIGINT, true}, {"term", SIGTERM, false},
    {"hup", SIGHUP, false}};

ExportStep wantedStep;
int stepsToGo = 0; // times the step is still to be reached, the interrupting one included
int wantedSignal = SIGINT;
bool sendTwice = false;

// Sends SIGINT and returns once the signal thread has taken it.
void interrupt() {
  ::kill(::getpid(), SIGINT);
  // A signal thread that never takes it is a fault of its own: the program then says so.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!cancelRequested()) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fputs("interrupt_at_step: SIGINT was not taken\n", stderr);
      std::_Exit(99);
    }
    std::this_thread::yield();
  }
}

void interruptAtStep(ExportStep step) {
  if (step != wantedStep || stepsToGo <= 0 || --stepsToGo > 0) {
    return;
  }
  if (wantedSignal == SIGINT) {
    interrupt();
    if (!sendTwice) {
      return;
    }
  }
  ::kill(::getpid(), wantedSignal);
  // The signal thread ends the program; one that has not within the bound says so.
  ::poll(nullptr, 0, 30000);
  std::fputs("interrupt_at_step: the signal did not end the program\n", stderr);
  std::_Exit(99);
}

} // namespace

int main(int argc, char **argv) {
  if (const char *path = std::getenv("QUENDRA_STEP_STDERR")) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) {
      return 97;
    }
    ::close(fd);
  }
  if (const char *name = std::getenv("QUENDRA_INTERRUPT_STEP")) {
    bool known = false;
    for (const auto &s : kSteps) {
      if (std::strcmp(name, s.name) == 0) {
        wantedStep = s.step;
        known = true;
      }
    }
    if (!known) {
      std::fprintf(stderr, "interrupt_at_step: no step \"%s\"\n", name);
      return 98;
    }
    if (const char *signalName = std::getenv("QUENDRA_INTERRUPT_SIGNAL")) {
      known = false;
      for (const auto &s : kSignals) {
        if (std::strcmp(signalName, s.name) == 0) {
          wantedSignal = s.signal;
          sendTwice = s.twice;
          known = true;
        }
      }
      if (!known) {
        std::fprintf(stderr, "interrupt_at_step: no signal \"%s\"\n", signalName);
        return 98;
      }
    }
    const char *file = std::getenv("QUENDRA_INTERRUPT_FILE");
    stepsToGo = file ? std::atoi(file) : 1;
    setExportStepHook(interruptAtStep);
  }
  return runCommandLine(argc, argv);
}
