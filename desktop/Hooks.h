// What the window does to the world outside it: opening files, folders and addresses, the
// console log and quitting. Each goes through one replaceable function, so tests record them.
#ifndef QUENDRA_DESKTOP_HOOKS_H
#define QUENDRA_DESKTOP_HOOKS_H

#include <functional>
#include <string>

#include <QUrl>

namespace desktop {

// Opens a file with its default application or a folder in the file browser
// (QDesktopServices; no shell). Returns the previous opener when replaced.
void openUrl(const QUrl &url);
std::function<void(const QUrl &)> setOpener(std::function<void(const QUrl &)> opener);

// One line on the console log (standard error).
void consoleLog(const std::string &line);
std::function<void(const std::string &)> setConsoleSink(std::function<void(const std::string &)> sink);

// Ends the application's main loop.
void quitApplication();
std::function<void()> setQuitter(std::function<void()> quitter);

// The product's rights notice, a setting given with its build.
extern const char *const kRightsNotice;

} // namespace desktop

#endif
