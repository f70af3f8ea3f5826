#include "platform/support/PlatformTestSupport.h"

#include <cairo.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

ScratchDir::ScratchDir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/quendra-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data())) {
    dir = buffer.data();
  } else {
    ADD_FAILURE() << "cannot make a scratch folder";
  }
}

ScratchDir::~ScratchDir() {
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

ScopedEnv::ScopedEnv(const char *variable, const char *value) : name(variable) {
  const char *current = std::getenv(variable);
  hadValue = current != nullptr;
  old = current ? current : "";
  if (value) {
    ::setenv(variable, value, 1);
  } else {
    ::unsetenv(variable);
  }
}

ScopedEnv::~ScopedEnv() {
  if (hadValue) {
    ::setenv(name.c_str(), old.c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

bool writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out.flush());
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool entryExists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

PngPixels::Rgba PngPixels::at(int x, int y) const {
  uint32_t v = argb.at(static_cast<size_t>(y) * width + x);
  return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
          static_cast<int>(v & 0xFF), static_cast<int>(v >> 24)};
}

PngPixels readPng(const std::string &path) {
  PngPixels png;
  cairo_surface_t *s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_format_t format = cairo_image_surface_get_format(s);
    png.hasAlpha = format == CAIRO_FORMAT_ARGB32;
    png.width = cairo_image_surface_get_width(s);
    png.height = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char *data = cairo_image_surface_get_data(s);
    png.ok = format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24;
    for (int y = 0; png.ok && y < png.height; ++y) {
      for (int x = 0; x < png.width; ++x) {
        uint32_t v;
        std::memcpy(&v, data + static_cast<size_t>(y) * stride + x * 4, 4);
        png.argb.push_back(png.hasAlpha ? v : (v | 0xFF000000u));
      }
    }
  }
  cairo_surface_destroy(s);
  return png;
}

int runProgram(const std::vector<std::string> &argv, std::string *out) {
  int fds[2];
  if (::pipe(fds) != 0) {
    return -1;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char *> args;
    for (const std::string &a : argv) {
      args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
    out->append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}
