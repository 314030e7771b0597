// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace quillory {

// The look of a run of printed text. Sizes are in points.
struct TextStyle
{
    // The first family sets the face; the others stand in for characters it lacks.
    QStringList families;
    qreal size = 11;
    // Extra space between two lines of a paragraph; read from the outermost span only.
    qreal lineSpacing = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool lineThrough = false;
    QColor color = QColor(0, 0, 0);
    // Invalid: no fill behind the text.
    QColor background;

    bool operator==(const TextStyle &) const = default;

    TextStyle withBold() const
    {
        TextStyle s = *this;
        s.bold = true;
        return s;
    }
    TextStyle withItalic() const
    {
        TextStyle s = *this;
        s.italic = true;
        return s;
    }
    TextStyle withSize(qreal value) const
    {
        TextStyle s = *this;
        s.size = value;
        return s;
    }
    TextStyle withColor(const QColor &value) const
    {
        TextStyle s = *this;
        s.color = value;
        return s;
    }
};

// Rich text as a tree: a span's own text comes first, then its children in order.
struct TextSpan
{
    QString text;
    TextStyle style;
    QList<TextSpan> children;
};

} // namespace quillory
