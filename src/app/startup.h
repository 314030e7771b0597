#pragma once

namespace quillory {

// Process entry: handles --help/--version, then runs the start-up sequence and
// the event loop. Returns the process exit code.
int runApplication(int argc, char **argv);

// Makes the embedded fonts and icon available as ":/assets/...".
void initResources();

} // namespace quillory
