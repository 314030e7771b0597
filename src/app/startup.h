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
// asking for them; only when the process's executable is the app itself, not a
// loader or interpreter that started it. A large document's tree and view are hundreds of megabytes
// walked in no particular order: with 2 MB pages instead of 4 KB ones, a 10 MB
// document takes about 7 % less processor time (fewer page faults, fewer misses of
// the processor's address cache). Starting again costs about 40 ms.
void preferHugePages(char **argv);

// Makes the embedded fonts and icon available as ":/assets/...".
void initResources();

} // namespace quillory
