// SPDX-License-Identifier: MIT
#pragma once

namespace quillory {

// Huge memory pages for the heaps of worker threads.
//
// With huge pages asked for (preferHugePages), glibc's allocator advises the main
// heap and its large mapped blocks, but not the heaps it keeps for other threads:
// those grow one page at a time, so the kernel can never give them a 2 MB page,
// and the parse thread of a large document faulted in some 150 MB of 4 KB pages.
namespace threadheap {

// Whether this process asked its allocator for huge pages. Off by default.
void setHugePagesWanted(bool wanted);
bool hugePagesWanted();

// When huge pages are wanted: if `block` (a small block this thread has just
// allocated) lies in one of the allocator's thread heaps not seen before, opens
// that heap's whole reserved range and asks for huge pages there. A thread heap is
// recognised by its shape in /proc/self/maps (an anonymous range of exactly the
// heap's size, starting at its alignment); anything else is left alone. Cheap when
// the heap was seen already: to be called on every allocation of a busy thread.
void adviseHeapOf(const void *block);

// The size and alignment of glibc's thread heaps on this platform.
constexpr unsigned long kHeapSize = 64ul << 20;

} // namespace threadheap
} // namespace quillory
