#include "platform/Locale.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <langinfo.h>
#include <string>

namespace {

TEST(Locale, ConversionLocaleIsUtf8) {
  std::string saved = std::setlocale(LC_ALL, nullptr);
  const char *name = setConversionLocale();
  ASSERT_NE(name, nullptr) << "neither zh_CN.UTF-8 nor C.UTF-8 is installed";
  EXPECT_TRUE(std::strcmp(name, "zh_CN.UTF-8") == 0 || std::strcmp(name, "C.UTF-8") == 0) << name;
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), name);
  EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
  // Numbers keep their decimal point.
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
  // A later call sets the same locale again after something else changed it.
  std::setlocale(LC_ALL, "C");
  EXPECT_STREQ(setConversionLocale(), name);
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), name);
  std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
