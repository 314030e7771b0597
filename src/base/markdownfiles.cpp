// SPDX-License-Identifier: MIT
#include "base/markdownfiles.h"

namespace quillory::MarkdownFiles {

const QStringList &suffixes()
{
    // The first three are the shared MIME database's globs for text/markdown, the
    // type the desktop entry claims; the rest are spellings other databases and
    // Markdown tools give the same type.
    static const QStringList list{QStringLiteral("md"),   QStringLiteral("markdown"), QStringLiteral("mkd"),
                                  QStringLiteral("mkdn"), QStringLiteral("mdown"),    QStringLiteral("mdwn")};
    return list;
}

bool isMarkdownFileName(const QString &path)
{
    for (const QString &suffix : suffixes()) {
        if (path.size() > suffix.size() && path.endsWith(suffix, Qt::CaseInsensitive) &&
            path.at(path.size() - suffix.size() - 1) == QLatin1Char('.'))
            return true;
    }
    return false;
}

QString endingsText()
{
    QStringList endings;
    for (const QString &suffix : suffixes())
        endings << QLatin1Char('.') + suffix;
    return endings.join(QStringLiteral(", "));
}

QString dialogFilter()
{
    QStringList patterns;
    for (const QString &suffix : suffixes())
        patterns << QStringLiteral("*.") + suffix;
    return QStringLiteral("Markdown (%1)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace quillory::MarkdownFiles
