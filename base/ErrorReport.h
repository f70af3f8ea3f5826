// The one error reporter of the PDF core, and the diagnostic lines of the interpreter.
#ifndef QUENDRA_BASE_ERRORREPORT_H
#define QUENDRA_BASE_ERRORREPORT_H

// Writes "Error (position): " (or "Error: " for a negative position), the printf-style
// message and a newline to standard error, unless the global configuration is quiet.
void reportError(int position, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Writes a diagnostic line of the interpreter (the printf-style message and a newline) to
// standard output.
void reportDiagnostic(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Writes a note of a decoder (the printf-style message and a newline) to standard error,
// whatever the quiet setting.
void reportNote(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Installs the check reportError asks first: true silences the report (null, the start-up
// state: never quiet). The global configuration installs one that reads its errQuiet setting.
void setErrorQuietCheck(bool (*quiet)());

// What a report is: an error of reportError, a line of reportDiagnostic or of reportNote.
enum class ReportKind { kError, kDiagnostic, kNote };

// Receives every report instead of standard error and standard output: its kind and its whole
// text without the newline ("Error (12): ..." for an error). Installed by a program that keeps
// its terminal for itself; null (the start-up state) restores the default streams. The sink is
// called on the thread that reports and must be safe for that. Errors silenced by the quiet
// check never reach it.
using ReportSink = void (*)(ReportKind kind, const char *text);
void setReportSink(ReportSink sink);

#endif
