// A process locale whose decimal separator is a comma, for tests of locale-free numbers.
#ifndef QUENDRA_TESTS_PDF_SUPPORT_COMMALOCALE_H
#define QUENDRA_TESTS_PDF_SUPPORT_COMMALOCALE_H

#include <string>

// Compiles de_DE.UTF-8 into a temporary folder and makes it the LC_NUMERIC locale for the
// object's lifetime; active() is false when the locale could not be built (package locales).
class CommaLocale {
public:
  CommaLocale();
  ~CommaLocale();
  CommaLocale(const CommaLocale &) = delete;
  CommaLocale &operator=(const CommaLocale &) = delete;
  bool active() const { return isActive; }

private:
  std::string folder;
  std::string previous;
  std::string savedPath;
  bool hadPath = false;
  bool isActive = false;
};

#endif
