/*
 * Formats printf-style messages and routes them to one destination. Each report function builds
 * its whole text first and passes it to deliver, which picks the installed sink or the given
 * stream. Only errors consult the quiet check, and they do so before any formatting.
 */
#include "base/ErrorReport.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

bool (*quietCheck)() = nullptr;
std::atomic<ReportSink> reportSink{nullptr};

std::string formatted(const char *format, va_list args) {
  va_list copy;
  // The first vsnprintf uses up args, so a second pass for long messages needs its own copy.
  va_copy(copy, args);
  char small[256];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (length < 0) {
    va_end(copy);
    return text;
  }
  // The length excludes the terminator, so 255 characters fit the buffer and 256 take the second
  // pass.
  if (static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else {
    // The extra byte holds the terminator vsnprintf writes and is trimmed off afterwards.
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(&text[0], text.size(), format, copy);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(copy);
  return text;
}

// Hands the text to the sink, else writes it with a newline to `stream`.
void deliver(ReportKind kind, std::string &text, std::FILE *stream) {
  // The sink is loaded once, so the pointer tested is the one called even if another thread
  // replaces it meanwhile.
  if (ReportSink sink = reportSink.load()) {
    sink(kind, text.c_str());
    return;
  }
  text += '\n';
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

} // namespace

void setErrorQuietCheck(bool (*quiet)()) {
  quietCheck = quiet;
}

void setReportSink(ReportSink sink) {
  reportSink.store(sink);
}

void reportError(int position, const char *format, ...) {
  if (quietCheck && quietCheck()) {
    return;
  }
  std::string text = position < 0 ? "Error: " : "Error (" + std::to_string(position) + "): ";
  va_list args;
  va_start(args, format);
  text += formatted(format, args);
  va_end(args);
  deliver(ReportKind::kError, text, stderr);
}

void reportDiagnostic(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatted(format, args);
  va_end(args);
  deliver(ReportKind::kDiagnostic, text, stdout);
}

void reportNote(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatted(format, args);
  va_end(args);
  deliver(ReportKind::kNote, text, stderr);
}
