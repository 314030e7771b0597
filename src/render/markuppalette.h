// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QString>

namespace quillory {

// The colours GitHub gives rendered Markdown beyond the theme's roles: code tokens
// (the "hl-..." classes of a coloured code block) and alerts, in a light and a
// dark set. Print always takes the light set.
class MarkupPalette
{
public:
    // The colour of a token class ("hl-keyword", ...); invalid for plain text.
    static QColor codeColor(const QString &tokenClass, bool dark);
    // An alert's kind from its element's class ("markdown-alert markdown-alert-tip"
    // gives "tip"); empty when the class names none.
    static QString alertKind(const QString &elementClass);
    static QColor alertColor(const QString &kind, bool dark);
    // The Material icon of an alert kind: its ligature name and its code point.
    static QString alertIconName(const QString &kind);
    static QChar alertIconCodePoint(const QString &kind);
};

} // namespace quillory
