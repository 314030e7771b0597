// SPDX-License-Identifier: MIT
#pragma once

namespace quillory {

// The long pieces of work the screen's progress bar can stand for.
enum class ProgressTask {
    Load,   // reading a document's file
    Render, // parsing and building the rendered view
    Print,  // laying the printout out
};

} // namespace quillory
