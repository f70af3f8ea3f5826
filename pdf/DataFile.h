// Opening the data files named by the configuration (character maps, CMaps, font lists).
#ifndef QUENDRA_PDF_DATAFILE_H
#define QUENDRA_PDF_DATAFILE_H

#include <cstddef>
#include <cstdio>

// Upper bound on the size of one configuration or map file. The largest published CMap and
// CID-to-Unicode files are well under 1 MB; anything far beyond that is not a map.
constexpr long kMaxDataFileSize = 32L * 1024 * 1024;

// Opens `path` for reading ("r") when it names a regular file of at most `maxSize` bytes.
// Devices, pipes and folders are refused without blocking. Returns null otherwise.
FILE *openDataFile(const char *path, long maxSize = kMaxDataFileSize);

// True when a name taken from a document (a CMap, ToUnicode or font name) may be used as one
// file-name component: not empty, no '/', no NUL byte, and not "." or "..".
bool isSafeFileName(const char *name, size_t length);

#endif
