// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QList>
#include <QTextLength>
#include <QTextOption>

#include <cstddef>
#include <vector>

namespace quillory {

struct MarkdownNode;

// How a table of the rendered view is built, decided from its rows alone, and the
// geometry that goes with the decision. Qt lays a table out in one go, every cell
// twice, so wide tables are built in ways that stay fast:
// - up to kFixedWidthColumns columns: a QTextTable whose columns share the view's
//   width (Proportional);
// - up to kTabStopColumns: a QTextTable with fixed column widths from the length of
//   the first rows' cell text, scrolling sideways when wider than the view (percentages
//   would make the columns too narrow to read and leave Qt measuring every cell);
// - more: lines of text with the cells at tab stops (copied, a line reads as its cells
//   separated by tabs), the columns wrapped in groups that fit kColumnGroupWidth and
//   the rows built in bands of kRowsPerBand, each group under the other after the head
//   row (TabStops).
struct TableShape
{
    enum class Strategy : quint8 { Proportional, FixedWidths, TabStops };

    static constexpr int kFixedWidthColumns = 12;
    static constexpr int kTabStopColumns = 24;
    static constexpr qreal kColumnGroupWidth = 960;
    static constexpr std::size_t kRowsPerBand = 25;
    static constexpr qreal kMinColumnWidth = 56;
    static constexpr qreal kMaxColumnWidth = 360;
    // Fixed widths are measured on this many rows: enough to be representative,
    // few enough that a table of 100 000 rows costs nothing more.
    static constexpr std::size_t kMeasuredRows = 50;

    struct Row
    {
        const MarkdownNode *row;
        bool head;
    };
    // A group of columns of a TabStops table, with the tab stops where its columns
    // but the first start.
    struct Group
    {
        int first;
        int end;
        QList<QTextOption::Tab> tabs;
    };

    // The shape of a "table" element whose cells are set in `font` with
    // `cellPadding` pixels beside their text.
    static TableShape of(const MarkdownNode &table, const QFont &font, qreal cellPadding);
    static bool isCell(const MarkdownNode &node);

    Strategy strategy() const;

    std::vector<Row> rows;
    int columns = 1;
    QList<QTextLength> widths;
    qreal fixedWidth = 0;      // the table's width when its columns are fixed, else 0
    std::vector<Group> groups; // TabStops only
};

} // namespace quillory
