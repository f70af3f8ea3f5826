// The one error reporter of the PDF core.
#ifndef QUENDRA_PDF_ERRORREPORT_H
#define QUENDRA_PDF_ERRORREPORT_H

// Writes "Error (position): " (or "Error: " for a negative position), the printf-style
// message and a newline to standard error, unless the global configuration is quiet.
void reportError(int position, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

#endif
