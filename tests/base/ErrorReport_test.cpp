// The report sink: every error and diagnostic reaches it whole instead of the default streams,
// and the quiet check still comes first.
#include "base/ErrorReport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Global because the sink is a plain function with no context argument; a test that installs
// collect has to clear it first.
std::vector<std::pair<ReportKind, std::string>> received;

void collect(ReportKind kind, const char *text) {
  // The pair builds its own string from the text, so an entry stays valid after the call returns.
  received.emplace_back(kind, text);
}

bool alwaysQuiet() {
  return true;
}

TEST(ReportSink, ReceivesErrorsAndDiagnosticsInsteadOfTheStreams) {
  received.clear();
  setReportSink(collect);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The first argument shows in the text unless it is -1: 12 gives "Error (12): Bad thing" and 0
  // still gives "Error (0): ".
  reportError(-1, "Couldn't find a font for '%s'", "Times-Roman");
  reportError(12, "Bad %s", "thing");
  reportDiagnostic("color.c[%d] = %d", 0, 128);
  reportNote("%s", "RGN");
  reportError(0, "%s", std::string(600, 'x').c_str());
  // The sink is still installed here, so "silenced" being absent from the expected entries shows
  // that the check runs before the sink.
  setErrorQuietCheck(alwaysQuiet);
  reportError(-1, "silenced");
  // Both hooks outlive the test; the next one relies on there being no sink.
  setErrorQuietCheck(nullptr);
  setReportSink(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::vector<std::pair<ReportKind, std::string>> expected = {
      {ReportKind::kError, "Error: Couldn't find a font for 'Times-Roman'"},
      {ReportKind::kError, "Error (12): Bad thing"},
      {ReportKind::kDiagnostic, "color.c[0] = 128"},
      {ReportKind::kNote, "RGN"},
      {ReportKind::kError, "Error (0): " + std::string(600, 'x')},
  };
  EXPECT_EQ(received, expected);
}

TEST(ReportSink, WithoutASinkErrorsAndNotesGoToStandardErrorAndDiagnosticsToStandardOutput) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  reportError(-1, "Bad %d", 7);
  reportDiagnostic("doAxialShFill");
  reportNote("%s", "POC");
  // The default streams get a newline after each message, which the sink's text lacks.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "doAxialShFill\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Bad 7\nPOC\n");
}

} // namespace
