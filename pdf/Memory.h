// Allocation helpers that never return failure: an allocation that cannot be met, or whose
// size is impossible, ends the program with a one-line message on standard error.
#ifndef QUENDRA_PDF_MEMORY_H
#define QUENDRA_PDF_MEMORY_H

// A new block of size bytes; null for a size of 0 or less.
void *memAlloc(int size);

// Resizes a block (null allocates fresh); a size of 0 or less frees the block and gives null.
void *memRealloc(void *block, int size);

// count * itemSize bytes; a count of 0 gives null. An impossible size ends the program with
// "Bogus memory allocation size".
void *memAllocArray(int count, int itemSize);

// Resizes a block to count * itemSize bytes; a count of 0 frees it and gives null.
void *memReallocArray(void *block, int count, int itemSize);

// Frees a block from the helpers above; null is ignored.
void memFree(void *block);

// A memAlloc copy of a NUL-terminated text, NUL included.
char *memDupString(const char *text);

#endif
