// SPDX-License-Identifier: MIT
#include "shell/commandline.h"

namespace quillory::CommandLine {

std::optional<QString> fileArgument(const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--") {
            if (i + 1 < arguments.size() && !arguments.at(i + 1).isEmpty())
                return arguments.at(i + 1);
            return std::nullopt;
        }
        // An empty argument names nothing (an unset variable in a script).
        if (argument.isEmpty() || (argument.size() > 1 && argument.startsWith(QLatin1Char('-'))))
            continue;
        return argument;
    }
    return std::nullopt;
}

} // namespace quillory::CommandLine
