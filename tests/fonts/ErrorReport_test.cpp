/*
 * Checks the text reportError writes to stderr: a negative position is left out, zero and above
 * appear in parentheses, and the quiet flag of the global configuration suppresses the message.
 */
#include "base/ErrorReport.h"

#include "fonts/GlobalConfig.h"

#include <gtest/gtest.h>
#include <string>

static std::string reported(int position, const char *what) {
  testing::internal::CaptureStderr();
  reportError(position, "Bad %s", what);
  return testing::internal::GetCapturedStderr();
}

TEST(ErrorReport, Prefixes) {
  // The expected output relies on no configuration being left by an earlier test.
  ASSERT_EQ(globalConfig, nullptr);
  EXPECT_EQ(reported(-1, "thing"), "Error: Bad thing\n");
  EXPECT_EQ(reported(0, "file"), "Error (0): Bad file\n");
  EXPECT_EQ(reported(1234, "byte"), "Error (1234): Bad byte\n");
}

TEST(ErrorReport, QuietConfigurationSilences) {
  globalConfig = new GlobalConfig(nullptr);
  EXPECT_EQ(reported(5, "noise"), "Error (5): Bad noise\n");
  globalConfig->assignErrQuiet(true);
  EXPECT_EQ(reported(5, "noise"), "");
  delete globalConfig; // clears the pointer
  EXPECT_EQ(globalConfig, nullptr);
  EXPECT_EQ(reported(-7, "again"), "Error: Bad again\n");
}
