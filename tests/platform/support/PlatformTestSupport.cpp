/*
 * Gives tests surroundings that undo themselves and small ways to look at files. A scratch folder
 * or a changed environment variable lasts as long as its object, since the destructor removes the
 * one and puts back the other. PNG files are decoded by Cairo and copied into a plain vector, so
 * the pixels outlive the Cairo surface.
 */
#include "platform/support/PlatformTestSupport.h"

#include "ScratchFolder.h"

#include <cairo.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

ScratchDir::ScratchDir()
    : dir(makeScratchFolder(std::filesystem::temp_directory_path().string(), "test")) {}

ScratchDir::~ScratchDir() {
  removeScratchFolder(dir);
}

ScopedEnv::ScopedEnv(const char *variable, const char *value) : name(variable) {
  const char *current = std::getenv(variable);
  // Keeps an unset variable apart from one set to "", which the destructor must restore
  // differently.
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
  // Flushing before the check brings buffered write errors to light; a failed open also ends in
  // false.
  return static_cast<bool>(out.flush());
}

bool entryExists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

PngPixels::Rgba PngPixels::at(int x, int y) const {
  // Opaque red, 0xFFFF0000, comes out as {255, 0, 0, 255}.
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
        // Cairo leaves the top byte of RGB24 pixels undefined, so it is forced to opaque.
        png.argb.push_back(png.hasAlpha ? v : (v | 0xFF000000u));
      }
    }
  }
  // Cairo returns a surface object even on failure, so this runs on both paths.
  cairo_surface_destroy(s);
  return png;
}
