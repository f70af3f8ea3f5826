// A depth counter that restores itself: readers of nested file structures (colour spaces
// inside colour spaces, functions inside functions) hold one per level.
#ifndef QUENDRA_GFX_NESTINGGUARD_H
#define QUENDRA_GFX_NESTINGGUARD_H

class NestingGuard {
public:
  explicit NestingGuard(int *counterA) : counter(counterA) { ++*counter; }
  ~NestingGuard() { --*counter; }
  NestingGuard(const NestingGuard &) = delete;
  NestingGuard &operator=(const NestingGuard &) = delete;

  // The level just entered lies beyond `limit` levels.
  bool tooDeep(int limit) const { return *counter > limit; }

private:
  int *counter;
};

#endif
