// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillory::CommandLine {

// The document named among the arguments that follow the program's name: the
// first one that is not an option ("-" alone names a file). After "--" the next
// argument is the file, whatever it looks like. Options the app does not know
// are passed over; arguments after the file are ignored.
std::optional<QString> fileArgument(const QStringList &arguments);

} // namespace quillory::CommandLine
