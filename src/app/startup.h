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

// Makes the embedded fonts and icon available as ":/assets/...".
void initResources();

} // namespace quillory
