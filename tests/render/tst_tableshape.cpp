// SPDX-License-Identifier: MIT
#include "markdown/markdownparser.h"
#include "render/tableshape.h"

#include <QtTest>

using namespace quillory;

namespace {

// A GFM table of `columns` columns and `rows` body rows; cell (r, c) holds "r:c",
// and the cell at `wide` (row, column) holds `wideText` instead.
QString table(int columns, int rows, std::pair<int, int> wide = {-1, -1}, const QString &wideText = {})
{
    // For example, table(2, 1) yields "| H0 | H1 |\n|---|---|\n| 0:0 | 0:1 |\n".
    QString text;
    for (int c = 0; c < columns; ++c)
        text += QStringLiteral("| H%1 ").arg(c);
    text += QStringLiteral("|\n");
    for (int c = 0; c < columns; ++c)
        text += QStringLiteral("|---");
    text += QStringLiteral("|\n");
    for (int r = 0; r < rows; ++r) {
        // The default wide position of {-1, -1} never matches a cell, so without it every cell
        // holds "r:c".
        for (int c = 0; c < columns; ++c)
            text += QStringLiteral("| %1 ").arg(
                std::pair(r, c) == wide ? wideText : QStringLiteral("%1:%2").arg(r).arg(c));
        text += QStringLiteral("|\n");
    }
    return text;
}

// Only top-level nodes are searched. The result is the first table found, or nullptr when there is
// none.
const MarkdownNode *findTable(const std::vector<MarkdownNode> &nodes)
{
    for (const auto &node : nodes)
        if (node.is(QLatin1String("table")))
            return &node;
    return nullptr;
}

} // namespace

class TestTableShape : public QObject
{
    Q_OBJECT
private slots:
    void strategyFollowsTheColumnCount_data();
    void strategyFollowsTheColumnCount();
    void fixedWidthsComeFromTheFirstRowsOnly();
    void groupsCoverEveryColumnOnceWithinTheirWidth();
};

// The rows sit on both sides of each threshold. Up to 12 columns share the width, 13 to 24 get
// fixed widths, and 25 or more become lines at tab stops.
void TestTableShape::strategyFollowsTheColumnCount_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<TableShape::Strategy>("strategy");
    QTest::newRow("3 columns share the width") << 3 << TableShape::Strategy::Proportional;
    QTest::newRow("12 columns share the width") << 12 << TableShape::Strategy::Proportional;
    QTest::newRow("13 columns are fixed") << 13 << TableShape::Strategy::FixedWidths;
    QTest::newRow("24 columns are fixed") << 24 << TableShape::Strategy::FixedWidths;
    QTest::newRow("25 columns are lines at tab stops") << 25 << TableShape::Strategy::TabStops;
    QTest::newRow("500 columns are lines at tab stops") << 500 << TableShape::Strategy::TabStops;
}

void TestTableShape::strategyFollowsTheColumnCount()
{
    QFETCH(int, columns);
    QFETCH(TableShape::Strategy, strategy);
    // Three body rows plus the head row give the four rows checked below.
    const auto nodes = MarkdownParser::parse(table(columns, 3));
    const MarkdownNode *node = findTable(nodes);
    QVERIFY(node);
    const TableShape shape = TableShape::of(*node, QFont(), 12);
    QCOMPARE(shape.strategy(), strategy);
    QCOMPARE(shape.columns, columns);
    QCOMPARE(shape.widths.size(), columns);
    // The head row comes first and is marked; the body rows follow in order.
    QCOMPARE(shape.rows.size(), size_t(4));
    QVERIFY(shape.rows[0].head);
    QVERIFY(!shape.rows[1].head && !shape.rows[3].head);
    // Proportional tables use percentage widths and no fixed total. For the other strategies, each
    // column has a clamped fixed width and fixedWidth is their sum.
    if (strategy == TableShape::Strategy::Proportional) {
        QCOMPARE(shape.fixedWidth, 0.0);
        QCOMPARE(shape.widths[0].type(), QTextLength::PercentageLength);
    } else {
        qreal sum = 0;
        for (const QTextLength &width : shape.widths) {
            QCOMPARE(width.type(), QTextLength::FixedLength);
            QVERIFY(width.rawValue() >= TableShape::kMinColumnWidth);
            QVERIFY(width.rawValue() <= TableShape::kMaxColumnWidth + 1);
            sum += width.rawValue();
        }
        QCOMPARE(shape.fixedWidth, sum);
    }
}

void TestTableShape::fixedWidthsComeFromTheFirstRowsOnly()
{
    // Twenty columns use fixed widths. Column 6 never holds the long text, so its width serves as
    // the ordinary width of a short column.
    const QString longText(200, QLatin1Char('w'));
    // A long cell among the measured rows widens its column up to the limit...
    auto nodes = MarkdownParser::parse(table(20, 60, {10, 5}, longText));
    TableShape shape = TableShape::of(*findTable(nodes), QFont(), 12);
    QCOMPARE(shape.widths[5].rawValue(), TableShape::kMaxColumnWidth);
    const qreal ordinary = shape.widths[6].rawValue();
    QVERIFY(ordinary < TableShape::kMaxColumnWidth);
    // ...one past them does not: a long table costs no more to measure.
    nodes = MarkdownParser::parse(table(20, 60, {55, 5}, longText));
    // With the long cell moved to body row 55, column 5 is measured from short cells only and
    // matches column 6. This shows measurement stops somewhere between rows 11 and 55.
    shape = TableShape::of(*findTable(nodes), QFont(), 12);
    QCOMPARE(shape.widths[5].rawValue(), ordinary);
}

void TestTableShape::groupsCoverEveryColumnOnceWithinTheirWidth()
{
    // Eighty columns choose the tab-stop strategy, which splits the columns into groups.
    const auto nodes = MarkdownParser::parse(table(80, 2));
    const TableShape shape = TableShape::of(*findTable(nodes), QFont(), 12);
    QVERIFY(shape.groups.size() > 1);
    int next = 0;
    for (const TableShape::Group &group : shape.groups) {
        // Groups must be contiguous and in order: each one begins where the previous one ended.
        QCOMPARE(group.first, next);
        QVERIFY(group.end > group.first);
        // A tab stop for every column of the group but its first, in order.
        QCOMPARE(group.tabs.size(), group.end - group.first - 1);
        // A group may exceed kColumnGroupWidth only when it holds a single column.
        qreal width = 0;
        for (int c = group.first; c < group.end; ++c)
            width += shape.widths[c].rawValue();
        QVERIFY2(
            width <= TableShape::kColumnGroupWidth || group.end - group.first == 1,
            qPrintable(QStringLiteral("group %1-%2 is %3 wide").arg(group.first).arg(group.end).arg(width)));
        for (qsizetype t = 1; t < group.tabs.size(); ++t)
            QVERIFY(group.tabs[t].position > group.tabs[t - 1].position);
        next = group.end;
    }
    // The last group has to end at column 80, so every column belongs to exactly one group.
    QCOMPARE(next, 80);
}

QTEST_MAIN(TestTableShape)
#include "tst_tableshape.moc"
