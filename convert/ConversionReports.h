// The reports of the PDF core (base/ErrorReport) made while one file converts, counted for the
// file: its "problems", which the command line's result line counts and --verbose lists, and
// which the window's row and the application log give.
#ifndef QUENDRA_CONVERT_CONVERSIONREPORTS_H
#define QUENDRA_CONVERT_CONVERSIONREPORTS_H

#include <string>
#include <utility>
#include <vector>

#include "base/ErrorReport.h"

// What was collected: every report counts; distinct texts in the order first seen, with their
// repeat counts, errors apart from diagnostics and notes.
struct CollectedReports {
  int total = 0;
  std::vector<std::pair<std::string, int>> errors, diagnostics;
};

// The report sink that feeds the collection: a report made while collecting is counted, one
// made otherwise is dropped (the probes before a conversion repeat what it reports). Install it
// with setReportSink.
void collectReport(ReportKind kind, const char *text);

// Empties the collection and starts collecting, from any thread.
void startCollectingReports();
// Stops collecting; what was collected stays until the next start.
void stopCollectingReports();
// What the collection holds.
CollectedReports collectedReports();

// A report as --verbose lists it: its text, and "(N times)" after one made more than once.
std::string reportLine(const std::string &text, int count);

// The reports' lines as --verbose lists them (without the file's name), errors first.
std::vector<std::string> reportLines(const CollectedReports &reports);

// What the result line says of a file's problems: "converted with 4 problems" ("1 problem").
std::string problemCountText(int problems);

// The lines shortened for a tooltip: the first `maxLines`, each cut to `maxLineBytes` (at a
// character's start, "..." added), then "... and M more" for the M lines left out; joined with
// "\n".
std::string shortenedReportLines(const std::vector<std::string> &lines, std::size_t maxLines,
                                 std::size_t maxLineBytes);

#endif
