#include "platform/Locale.h"

#include <clocale>
#include <initializer_list>

const char *setConversionLocale() {
  for (const char *name : {"zh_CN.UTF-8", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, name)) {
      return name;
    }
  }
  return nullptr;
}
