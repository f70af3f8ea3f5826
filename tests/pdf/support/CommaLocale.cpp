/*
 * Builds a comma-decimal locale by running localedef in a new temporary folder, then points
 * LOCPATH at it and switches LC_NUMERIC. The destructor restores both and deletes the folder. Both
 * settings belong to the whole process, so two such objects must end in reverse order of creation.
 */
#include "CommaLocale.h"

#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

CommaLocale::CommaLocale() {
  char folderTemplate[] = "/tmp/quendra-locale-XXXXXX";
  if (!mkdtemp(folderTemplate)) {
    return;
  }
  folder = folderTemplate;
  const std::string target = folder + "/de_DE.UTF-8";
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    dup2(devNull, 2);
    execlp("localedef", "localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(),
           static_cast<char *>(nullptr));
    // Reached only when execlp fails; the nonzero status leaves isActive false.
    _exit(127);
  }
  int status = -1;
  if (pid > 0) {
    waitpid(pid, &status, 0);
  }
  const char *oldPath = getenv("LOCPATH");
  hadPath = oldPath != nullptr;
  savedPath = oldPath ? oldPath : "";
  previous = std::setlocale(LC_NUMERIC, nullptr);
  setenv("LOCPATH", folder.c_str(), 1);
  isActive = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
             std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

CommaLocale::~CommaLocale() {
  // An empty folder means mkdtemp failed, before any setting was changed.
  if (folder.empty()) {
    return;
  }
  if (!previous.empty()) {
    std::setlocale(LC_NUMERIC, previous.c_str());
  }
  if (hadPath) {
    setenv("LOCPATH", savedPath.c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
