// SPDX-License-Identifier: MIT
#pragma once

#include "render/previewdocumentbuilder.h"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

// A readable dump of a preview document for golden comparisons: one line per
// block (indented by frame nesting), with the block's traits and its fragments'
// formats in brackets.
namespace testdump {

// Builds the bracketed trait list for one fragment in a fixed order, so the same format always
// dumps the same way. For example, a bold italic 20-pixel fragment gives "20px,b,i". A fragment
// with no traits gives an empty string.
inline QString fragmentTraits(const QTextCharFormat &f)
{
    QStringList traits;
    // intProperty yields 0 when the size is unset. Both 0 and 16 add no trait, so only sizes that
    // differ from 16 show in the goldens.
    const int px = f.intProperty(QTextFormat::FontPixelSize);
    if (px && px != 16)
        traits << QStringLiteral("%1px").arg(px);
    // Compares with >= so every weight from Bold upward dumps as the same "b".
    if (f.fontWeight() >= QFont::Bold)
        traits << QStringLiteral("b");
    if (f.fontItalic())
        traits << QStringLiteral("i");
    if (f.fontStrikeOut())
        traits << QStringLiteral("s");
    if (f.fontFixedPitch())
        traits << QStringLiteral("mono");
    // A fragment has only one vertical alignment, so at most one of "sup" and "sub" appears.
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        traits << QStringLiteral("sup");
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        traits << QStringLiteral("sub");
    if (f.isAnchor())
        traits << QStringLiteral("href=") + f.anchorHref();
    // An image fragment also carries the object replacement character as its text, which blockLine
    // shows as "<obj>" beside this name.
    if (f.isImageFormat())
        traits << QStringLiteral("img=") + f.toImageFormat().name();
    return traits.join(QLatin1Char(','));
}

// Each block becomes one line: two spaces per depth, then "|", then the block traits and a closing
// "|" only when there are any, then the fragments. A level-2 heading "Hi" at depth 1 dumps as "
// |h2|Hi".
inline QString blockLine(const QTextBlock &block, int depth)
{
    QString line(depth * 2, QLatin1Char(' '));
    const QTextBlockFormat bf = block.blockFormat();
    QStringList traits;
    if (bf.headingLevel())
        traits << QStringLiteral("h%1").arg(bf.headingLevel());
    // The list marker property decides the case. A list block shows its indent inside
    // "listN:marker", and a bare "indentN" appears only for indented blocks without a marker.
    if (bf.hasProperty(quillory::PreviewDocumentBuilder::kListMarkerProperty)) {
        traits << QStringLiteral("list%1:%2")
                      .arg(bf.indent())
                      .arg(bf.stringProperty(quillory::PreviewDocumentBuilder::kListMarkerProperty));
    } else if (bf.indent()) {
        traits << QStringLiteral("indent%1").arg(bf.indent());
    }
    // intProperty gives 0 when the property is absent, so ordinary blocks add nothing. Kind 1 is
    // "code", and any other nonzero kind is "quote".
    const int box = bf.intProperty(quillory::PreviewDocumentBuilder::kBoxKindProperty);
    if (box)
        traits << (box == 1 ? QStringLiteral("code") : QStringLiteral("quote"));
    if (bf.leftMargin() > 0)
        traits << QStringLiteral("left%1").arg(bf.leftMargin());
    if (bf.marker() == QTextBlockFormat::MarkerType::Checked)
        traits << QStringLiteral("checked");
    if (bf.marker() == QTextBlockFormat::MarkerType::Unchecked)
        traits << QStringLiteral("unchecked");
    // Only the presence of the ruler-width property is checked; its value is not dumped.
    if (bf.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
        traits << QStringLiteral("rule");
    // Left and default alignment add nothing; only the right and horizontal-centre bits are
    // reported.
    if (bf.alignment() & Qt::AlignRight)
        traits << QStringLiteral("right");
    if (bf.alignment() & Qt::AlignHCenter)
        traits << QStringLiteral("center");
    line += QLatin1Char('|');
    if (!traits.isEmpty())
        line += traits.join(QLatin1Char(',')) + QLatin1Char('|');
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        QString text = fragment.text();
        // The line separator becomes a literal backslash-n, so a block with soft line breaks still
        // takes exactly one dump line.
        text.replace(QChar(0x2028), QLatin1String("\\n"));
        text.replace(QChar(QChar::ObjectReplacementCharacter), QLatin1String("<obj>"));
        const QString t = fragmentTraits(fragment.charFormat());
        // Plain fragments run straight into the line. Formatted ones are wrapped as "[traits
        // text]", e.g. "[b bold]".
        line += t.isEmpty() ? text : QLatin1Char('[') + t + QLatin1Char(' ') + text + QLatin1Char(']');
    }
    return line;
}

// Declared ahead because dumpChild and dumpFrame call each other.
void dumpFrame(QTextFrame *frame, int depth, QStringList &out);

inline void dumpChild(QTextFrame *child, int depth, QStringList &out)
{
    // A child frame that is not a table adds no indent; its blocks dump at the parent's depth.
    auto *table = qobject_cast<QTextTable *>(child);
    if (!table) {
        dumpFrame(child, depth, out);
        return;
    }
    // Here only kinds 1 and 2 get box labels. Any other table, including one with a different
    // kind, is labelled by its size, e.g. "table 3x2" for three rows and two columns.
    const int kind = table->format().intProperty(quillory::PreviewDocumentBuilder::kBoxKindProperty);
    out << QString(depth * 2, QLatin1Char(' ')) +
               (kind == 1   ? QStringLiteral("code-box")
                : kind == 2 ? QStringLiteral("quote-box")
                            : QStringLiteral("table %1x%2").arg(table->rows()).arg(table->columns()));
    // Cells are visited row by row, and their contents are indented one level deeper than the
    // table's heading line.
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                // A frame inside a cell goes back through dumpChild, so nested tables and boxes
                // keep their labels.
                if (QTextFrame *nested = it.currentFrame())
                    dumpChild(nested, depth + 1, out);
                else
                    out << blockLine(it.currentBlock(), depth + 1);
            }
        }
    }
}

inline void dumpFrame(QTextFrame *frame, int depth, QStringList &out)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *child = it.currentFrame())
            dumpChild(child, depth, out);
        else
            out << blockLine(it.currentBlock(), depth);
    }
}

// Starts at the root frame with depth 0. The lines are joined without a trailing newline.
inline QString dumpDocument(QTextDocument *document)
{
    QStringList out;
    dumpFrame(document->rootFrame(), 0, out);
    return out.join(QLatin1Char('\n'));
}

} // namespace testdump
