// Allocation failures that outside libraries report as results rather than exceptions: each
// becomes a std::bad_alloc thrown from our own code, so that the file's conversion fails with
// "out of memory" as for any other allocation.
#ifndef QUENDRA_PLATFORM_OUTOFMEMORY_H
#define QUENDRA_PLATFORM_OUTOFMEMORY_H

// A library's error message that tells of memory it could not allocate ("Out of memory",
// "Insufficient memory", "No space for ...", "Cannot allocate ...", ...), in any case.
bool messageTellsOutOfMemory(const char *message);

// dlopen failed for want of memory (to map the library's segments, or to allocate): `error` is
// errno after the call, `message` what dlerror gave.
bool dlopenRanOutOfMemory(int error, const char *message);

#endif
