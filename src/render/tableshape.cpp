// SPDX-License-Identifier: MIT
#include "render/tableshape.h"

#include "markdown/markdownnode.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace quillory {

bool TableShape::isCell(const MarkdownNode &node)
{
    return node.is(QLatin1String("th")) || node.is(QLatin1String("td"));
}

TableShape::Strategy TableShape::strategy() const
{
    if (!groups.empty())
        return Strategy::TabStops;
    return fixedWidth > 0 ? Strategy::FixedWidths : Strategy::Proportional;
}

// Rows come from every element child of the table, head rows from "thead"; columns is the largest
// count of th/td cells in any row and starts at 1, so an empty table still has one column.
TableShape TableShape::of(const MarkdownNode &table, const QFont &font, qreal cellPadding)
{
    TableShape shape;
    for (const auto &section : table.children) {
        if (!section.isElement())
            continue;
        const bool head = section.tag == u"thead";
        for (const auto &row : section.children) {
            if (!row.is(QLatin1String("tr")))
                continue;
            shape.rows.push_back({&row, head});
            // A row with no more children than the current count cannot raise it, so its cells are
            // not counted.
            if (int(row.children.size()) <= shape.columns)
                continue;
            int cells = 0;
            for (const auto &cell : row.children)
                cells += isCell(cell) ? 1 : 0;
            shape.columns = std::max(shape.columns, cells);
        }
    }
    const int columns = shape.columns;
    if (columns <= kFixedWidthColumns) {
        // Proportional: four columns each take 25%.
        shape.widths =
            QList<QTextLength>(columns, QTextLength(QTextLength::PercentageLength, 100.0 / columns));
        return shape;
    }
    // Fixed widths from the text of the first rows: Qt then need not measure
    // every cell to find them, and all parts of the table line up.
    std::vector<qsizetype> longest(std::size_t(columns), 0);
    for (std::size_t r = 0; r < shape.rows.size() && r < kMeasuredRows; ++r) {
        int c = 0;
        for (const auto &cell : shape.rows[r].row->children) {
            if (!isCell(cell) || c >= columns)
                continue;
            longest[std::size_t(c)] = std::max(longest[std::size_t(c)], cell.textContent().size());
            ++c;
        }
    }
    // Example: with an average character width of 8 px, perChar is 8.8; a column whose longest
    // text has 20 characters gets 188 px with padding 12, one of 3 characters gets the 56 px
    // minimum.
    const qreal perChar = QFontMetricsF(font).averageCharWidth() * 1.1;
    for (const qsizetype chars : longest) {
        const qreal width =
            std::clamp(qreal(chars) * perChar + cellPadding, kMinColumnWidth, kMaxColumnWidth);
        shape.widths.push_back(QTextLength(QTextLength::FixedLength, std::ceil(width)));
        shape.fixedWidth += std::ceil(width);
    }
    if (columns <= kTabStopColumns)
        return shape;
    qreal x = 0;
    for (int c = 0; c < columns; ++c) {
        const qreal width = shape.widths[c].rawValue();
        // Columns are packed greedily from the left: a column opens a new group when adding it
        // would pass kColumnGroupWidth, otherwise it gets a tab stop at its offset in the group.
        // Widths 400, 400, 400 give groups [0, 2) with a tab at 400 and [2, 3).
        if (shape.groups.empty() || (x + width > kColumnGroupWidth && c > shape.groups.back().first)) {
            shape.groups.push_back({c, c, {}});
            x = 0;
        } else {
            shape.groups.back().tabs.push_back(QTextOption::Tab(x, QTextOption::LeftTab));
        }
        shape.groups.back().end = c + 1;
        x += width;
    }
    return shape;
}

} // namespace quillory
