// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace quillory {

// The editor's background work (filling in a new document, colouring it, counting
// its words, copying it for the preview) runs in slices on later turns of the
// event loop. The slices that run in one turn share this budget, so the window
// answers input just as soon however many kinds of work are under way at once.
class TurnBudget
{
public:
    // What all slices of one turn may take together.
    static constexpr qint64 kTurnNs = 8'000'000;
    // The least a slice is granted, so that every kind of work moves on each turn.
    static constexpr qint64 kMinimumNs = 1'000'000;

    // The time a slice that would like `wantedNs` may take now: what the slices
    // before it in this turn left over, but at least kMinimumNs.
    static qint64 grant(qint64 wantedNs);
};

} // namespace quillory
