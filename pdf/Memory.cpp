#include "pdf/Memory.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

[[noreturn]] static void outOfMemory() {
  std::fputs("Out of memory\n", stderr);
  std::exit(1);
}

[[noreturn]] static void bogusSize() {
  std::fputs("Bogus memory allocation size\n", stderr);
  std::exit(1);
}

void *memAlloc(int size) {
  if (size <= 0) {
    return nullptr;
  }
  void *p = std::malloc(static_cast<size_t>(size));
  if (!p) {
    outOfMemory();
  }
  return p;
}

void *memRealloc(void *block, int size) {
  if (size <= 0) {
    std::free(block);
    return nullptr;
  }
  void *p = block ? std::realloc(block, static_cast<size_t>(size))
                  : std::malloc(static_cast<size_t>(size));
  if (!p) {
    outOfMemory();
  }
  return p;
}

static void checkArraySize(int count, int itemSize) {
  if (itemSize <= 0 || count < 0 || count >= INT_MAX / itemSize) {
    bogusSize();
  }
}

void *memAllocArray(int count, int itemSize) {
  if (count == 0) {
    return nullptr;
  }
  checkArraySize(count, itemSize);
  return memAlloc(count * itemSize);
}

void *memReallocArray(void *block, int count, int itemSize) {
  if (count == 0) {
    std::free(block);
    return nullptr;
  }
  checkArraySize(count, itemSize);
  return memRealloc(block, count * itemSize);
}

void memFree(void *block) {
  std::free(block);
}

char *memDupString(const char *text) {
  size_t n = std::strlen(text) + 1;
  if (n > static_cast<size_t>(INT_MAX)) {
    bogusSize();
  }
  char *copy = static_cast<char *>(memAlloc(static_cast<int>(n)));
  std::memcpy(copy, text, n);
  return copy;
}
