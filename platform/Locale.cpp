#include "platform/Locale.h"

#include <atomic>
#include <clocale>
#include <initializer_list>

const char *setConversionLocale() {
  // The name that worked last is tried first: a locale that is not installed costs a search
  // of the locale folders at every call.
  static std::atomic<const char *> chosen{nullptr};
  const char *last = chosen.load();
  if (last && std::setlocale(LC_ALL, last)) {
    return last;
  }
  for (const char *name : {"zh_CN.UTF-8", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, name)) {
      chosen.store(name);
      return name;
    }
  }
  return nullptr;
}
