// An output function of the font writers keeping at most a fixed number of bytes, so that a
// fuzz input cannot make a writer fill the memory.
#ifndef QUENDRA_FUZZ_FUZZSINK_H
#define QUENDRA_FUZZ_FUZZSINK_H

#include <cstddef>
#include <string>

struct FuzzSink {
  static constexpr size_t kCap = 8u << 20;
  std::string data;
  // Set once the writer passed the cap; the output is then not checked further.
  bool over = false;

  static void write(void *stream, const char *bytes, int len) {
    FuzzSink *s = static_cast<FuzzSink *>(stream);
    if (s->data.size() + static_cast<size_t>(len) > kCap) {
      s->over = true;
      return;
    }
    s->data.append(bytes, static_cast<size_t>(len));
  }
};

#endif
