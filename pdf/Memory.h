// Allocation helpers that never return failure to their callers: an allocation that cannot be
// met throws std::bad_alloc, which unwinds to the conversion of the file (the conversion fails
// with "out of memory" and the next file converts); an impossible size also writes "Bogus memory
// allocation size" to standard error and throws std::bad_array_new_length, a std::bad_alloc.
#ifndef QUENDRA_PDF_MEMORY_H
#define QUENDRA_PDF_MEMORY_H

#include <cstddef>
#include <memory>

// A new block of size bytes; null for a size of 0 or less.
void *memAlloc(int size);

// Resizes a block (null allocates fresh); a size of 0 or less frees the block and gives null.
// When the block cannot be resized it is left as it was.
void *memRealloc(void *block, int size);

// count * itemSize bytes; a count of 0 gives null. An impossible size (a negative count, an item
// size below 1, a product that does not fit an int) is reported as above.
void *memAllocArray(int count, int itemSize);

// Resizes a block to count * itemSize bytes; a count of 0 frees it and gives null.
void *memReallocArray(void *block, int count, int itemSize);

// Frees a block from the helpers above; null is ignored.
void memFree(void *block);

// A memAlloc copy of a NUL-terminated text, NUL included.
char *memDupString(const char *text);

// Frees a block of the helpers, for owning pointers (std::unique_ptr<char, MemFreeDeleter>).
struct MemFreeDeleter {
  void operator()(void *block) const { memFree(block); }
};

// Resizes the block `held` owns to `size` bytes (memRealloc); it owns the block afterwards
// whether it was resized or, when that throws, left as it was.
template <typename T> void memReallocHeld(std::unique_ptr<T, MemFreeDeleter> &held, int size) {
  T *resized = static_cast<T *>(memRealloc(held.get(), size));
  held.release();
  held.reset(resized);
}

// Writes "Bogus memory allocation size" to standard error and throws
// std::bad_array_new_length: for a size no allocation can have.
[[noreturn]] void memBogusSize();

// For allocators outside these helpers (zeroed blocks): true when the test hook below makes an
// allocation of `size` bytes fail. A load and a test when no hook is set.
bool memFailureInjected(std::size_t size);

// Tests only: a hook asked before each allocation of the helpers (byte-string buffers among
// them) and of the other allocators that ask memFailureInjected; an allocation it answers true
// for fails as when memory is exhausted. Null removes it. Returns the hook it replaces.
using MemFailureHook = bool (*)(std::size_t size);
MemFailureHook setMemFailureHook(MemFailureHook hook);

#endif
