// The one error reporter of the PDF core.
#ifndef QUENDRA_BASE_ERRORREPORT_H
#define QUENDRA_BASE_ERRORREPORT_H

// Writes "Error (position): " (or "Error: " for a negative position), the printf-style
// message and a newline to standard error, unless the global configuration is quiet.
void reportError(int position, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Installs the check reportError asks first: true silences the report (null, the start-up
// state: never quiet). The global configuration installs one that reads its errQuiet setting.
void setErrorQuietCheck(bool (*quiet)());

#endif
