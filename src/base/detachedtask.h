// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>

#include <utility>

namespace quillory {

// Starts a flow that nobody waits for: a command from a key or a button. It runs
// to its end on its own; every flow checks after each wait that its owner still
// exists. Written out at the call so a dropped task never looks like an oversight.
template<typename T> void startDetached(QCoro::Task<T> &&task)
{
    [[maybe_unused]] QCoro::Task<T> running = std::move(task);
}

} // namespace quillory
