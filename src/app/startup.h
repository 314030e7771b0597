// SPDX-License-Identifier: MIT
#pragma once

namespace quillory {

// Process entry: handles --help/--version, then runs the start-up sequence and
// the event loop. Returns the process exit code.
int runApplication(int argc, char **argv);

// Large buffers that grow (a document's text, its table of lines) are moved
// rather than copied when they grow, so filling in a large document never
// stalls on one copy of all it holds so far.
void tuneMemoryAllocator();

// On a system that gives huge memory pages only to memory that asks for them,
// starts the program again (same process, same arguments) with the allocator
// asking for them. A large document's tree and view are hundreds of megabytes
// walked in no particular order: with 4 KB pages, faulting them in and missing
// the address cache was a fifth of a 10 MB document's processor time.
void preferHugePages(char **argv);

// Makes the embedded fonts and icon available as ":/assets/...".
void initResources();

} // namespace quillory
