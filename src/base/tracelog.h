// SPDX-License-Identifier: MIT
#pragma once

namespace quillory::tracelog {

// Milestones for the whole-process benchmark (bench/process_bench.py). With
// QUILLORY_TRACE set to a file name, each mark appends a line "<ms> <name> cpu:<ms>"
// to it: the monotonic clock (CLOCK_MONOTONIC) in milliseconds, the clock the
// benchmark starts the process by, and the processor time of the whole process so
// far. Without it a mark costs one test.
bool enabled();
void mark(const char *name);

} // namespace quillory::tracelog
