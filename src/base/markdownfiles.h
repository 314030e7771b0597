// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace quillory::MarkdownFiles {

// The name endings of Markdown documents (lower case, without the dot): those the
// desktop's text/markdown type claims, and the few other spellings in common use.
const QStringList &suffixes();

// True when the name ends in "." and one of suffixes(), in any letter case.
bool isMarkdownFileName(const QString &path);

// The endings as a person reads them: ".md, .markdown, ...".
QString endingsText();

// The Open dialog's type filter: "Markdown (*.md *.markdown ...)".
QString dialogFilter();

} // namespace quillory::MarkdownFiles
