// SPDX-License-Identifier: MIT
#include "base/turnbudget.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

namespace quillory {

namespace {

QElapsedTimer turnClock;
bool turnOpen = false;

} // namespace

qint64 TurnBudget::grant(qint64 wantedNs)
{
    if (!turnOpen) {
        turnOpen = true;
        turnClock.start();
        // Slices go on by posting themselves to the next turn. Posted before any of
        // them, this runs ahead of them there and opens a fresh budget.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { turnOpen = false; }, Qt::QueuedConnection);
    }
    const qint64 left = kTurnNs - turnClock.nsecsElapsed();
    return std::max(kMinimumNs, std::min(wantedNs, left));
}

} // namespace quillory
