/*
 * Routes opening URLs, console lines and quitting through functions that can be replaced. Each
 * current function is a static inside an accessor returning a reference, so calling and replacing
 * act on the same object. The setters hand back the function they replace, which lets a caller
 * restore it afterwards.
 */
#include "desktop/Hooks.h"

#include <cstdio>
#include <utility>

#include <QApplication>
#include <QDesktopServices>

#ifndef QUENDRA_RIGHTS_NOTICE
#define QUENDRA_RIGHTS_NOTICE "Copyright \xC2\xA9 The Quendra authors. All rights reserved."
#endif

namespace desktop {

const char *const kRightsNotice = QUENDRA_RIGHTS_NOTICE;

namespace {

// A static local to the accessor is initialised on first use, so the default is in place even for
// a caller that runs during the start-up of other statics.
std::function<void(const QUrl &)> &opener() {
  static std::function<void(const QUrl &)> current = [](const QUrl &url) {
    QDesktopServices::openUrl(url);
  };
  return current;
}

std::function<void(const std::string &)> &consoleSink() {
  static std::function<void(const std::string &)> current = [](const std::string &line) {
    std::fprintf(stderr, "%s\n", line.c_str());
  };
  return current;
}

std::function<void()> &quitter() {
  static std::function<void()> current = [] { QApplication::quit(); };
  return current;
}

} // namespace

void openUrl(const QUrl &url) { opener()(url); }

std::function<void(const QUrl &)> setOpener(std::function<void(const QUrl &)> replacement) {
  // The old function is moved out as the new one goes in. An empty replacement would make the next
  // openUrl throw std::bad_function_call.
  return std::exchange(opener(), std::move(replacement));
}

void consoleLog(const std::string &line) { consoleSink()(line); }

std::function<void(const std::string &)>
setConsoleSink(std::function<void(const std::string &)> sink) {
  return std::exchange(consoleSink(), std::move(sink));
}

void quitApplication() { quitter()(); }

std::function<void()> setQuitter(std::function<void()> replacement) {
  return std::exchange(quitter(), std::move(replacement));
}

} // namespace desktop
