// Allocator settings of the process.
#ifndef QUENDRA_PLATFORM_MEMORYTUNING_H
#define QUENDRA_PLATFORM_MEMORYTUNING_H

// Keeps memory the process frees for its own reuse: up to 32 MB at the top of the heap stay
// mapped, and blocks under 16 MB come from the heap instead of a mapping of their own. Every
// picture allocates and frees buffers of a few hundred kilobytes (canvas, pixel rows, compressor
// state); handing them back to the system each time costs more than drawing the picture (page
// faults and TLB flushes on every core). Takes effect once per process; does nothing without
// glibc.
void retainFreedMemory();

// Gives the memory the process has freed back to the system, the heap's free top included:
// after a conversion that ran out of memory, so that the next one can map what it needs (a
// library, a large buffer) under an address-space limit. Does nothing without glibc.
void returnFreedMemory();

#endif
