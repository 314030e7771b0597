// SPDX-License-Identifier: MIT
#pragma once

#include "base/either.h"
#include "documents/documenthistory.h"

namespace quillory {

// The decisions of the guard that runs before any command drops documents. It
// works on the history after the live document has been captured into it.
class LeaveGuard
{
public:
    enum class Question {
        None,           // nothing unsaved anywhere: go on
        SingleDocument, // only the document on screen can be unsaved: ask about it alone
        MultiDocument,  // several documents, or one that is not on screen: ask about all
    };

    static Question question(const DocumentHistory &history);

    // Writes every unsaved entry that has a file, in history order and in the
    // entry's file format, and marks it
    // saved. Entries without a file stay unsaved. Stops at the first failure and
    // fails with its message; entries written before it stay written.
    static Either<void> saveAll(DocumentHistory &history);
};

} // namespace quillory
