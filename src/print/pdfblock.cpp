// SPDX-License-Identifier: MIT
#include "print/pdfblock.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <functional>
#include <vector>

namespace quillory {

namespace {

// ---------------------------------------------------------------- text

QFont fontFor(const TextStyle &style)
{
    QFont font;
    if (!style.families.isEmpty()) {
        font.setFamily(style.families.constFirst());
        font.setFamilies(style.families);
    }
    font.setPointSizeF(style.size);
    font.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setStrikeOut(style.lineThrough);
    // Printed glyphs are placed at their design advances, not snapped to a pixel grid.
    font.setHintingPreference(QFont::PreferNoHinting);
    // No ligatures: printed text must stay searchable and copyable letter by letter
    // ("fi" is two letters in the PDF, not one glyph). Scripts that need shaping
    // are still shaped.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

struct StyleFormat
{
    TextStyle style;
    QFont font;
    QTextCharFormat format;
};

// A printout uses a handful of styles over and over; building a font and a format
// for each run of text would cost more than shaping it.
//
// Each thread keeps its own: a printout is built off the window's thread, and a
// font or format is never shared with a thread that is still building one.
const StyleFormat &formatFor(const TextStyle &style)
{
    thread_local std::vector<std::unique_ptr<StyleFormat>> known;
    for (const auto &entry : known) {
        if (entry->style == style)
            return *entry;
    }
    // Already at the resolution text is laid out at (one dot per point), so that
    // every layout of the text shares this font and the font engines it has found,
    // instead of looking them up again for a copy at that resolution.
    thread_local const QImage pointDevice = [] {
        QImage device(1, 1, QImage::Format_Mono);
        device.setDotsPerMeterX(2835); // 72 dots per inch
        device.setDotsPerMeterY(2835);
        return device;
    }();
    auto entry = std::make_unique<StyleFormat>();
    entry->style = style;
    entry->font = QFont(fontFor(style), &pointDevice);
    entry->format.setFont(entry->font, QTextCharFormat::FontPropertiesAll);
    entry->format.setForeground(style.color);
    if (style.background.isValid())
        entry->format.setBackground(style.background);
    // Documents with endless style variety are not worth remembering.
    if (known.size() >= 256)
        known.erase(known.begin());
    known.push_back(std::move(entry));
    return *known.back();
}

struct Run
{
    int start = 0;
    int length = 0;
    QTextCharFormat format;
    QFont font;
    QColor color;
    bool plain = false; // nothing but the font and the colour: no fill behind it
};

// One laid-out line of a rich text: which paragraph layout holds it and where it sits.
struct LineRef
{
    int paragraph = 0;
    int line = 0;
    qreal top = 0;
    qreal height = 0;
};

struct TextLines
{
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    // For a paragraph in one plain run, laid out without formats, the colour to
    // paint it in; invalid where the formats carry the colours.
    std::vector<QColor> pens;
    std::vector<LineRef> lines;
};

class EmptyFragment : public PdfFragment
{
public:
    qreal height() const override { return 0; }
    void paint(QPainter *, QPointF) const override {}
    Split split(qreal, Cut) const override { return {std::make_shared<EmptyFragment>(), nullptr}; }
    QString text() const override { return {}; }
};

class RichTextFragment : public PdfFragment, public std::enable_shared_from_this<RichTextFragment>
{
public:
    RichTextFragment(std::shared_ptr<const TextLines> lines, int first, int end, bool continues)
        : m_lines(std::move(lines)), m_first(first), m_end(end), m_continues(continues)
    {}

    qreal height() const override
    {
        if (m_end <= m_first)
            return 0;
        const LineRef &last = m_lines->lines[m_end - 1];
        return last.top + last.height - m_lines->lines[m_first].top;
    }

    void paint(QPainter *painter, QPointF topLeft) const override
    {
        if (m_end <= m_first)
            return;
        const QPointF origin(topLeft.x(), topLeft.y() - m_lines->lines[m_first].top);
        QColor pen;
        for (int i = m_first; i < m_end; ++i) {
            const LineRef &ref = m_lines->lines[i];
            const QColor &wanted = m_lines->pens[ref.paragraph];
            if (!wanted.isValid()) {
                pen = QColor(); // the formats set their own
            } else if (wanted != pen) {
                painter->setPen(wanted);
                pen = wanted;
            }
            m_lines->paragraphs[ref.paragraph]->lineAt(ref.line).draw(painter, origin);
        }
    }

    Split split(qreal limit, Cut cut) const override
    {
        if (height() <= limit)
            return {shared_from_this(), nullptr};
        if (!m_continues && !cut.force && height() <= cut.oversize)
            return {nullptr, shared_from_this()};
        const qreal top = m_lines->lines[m_first].top;
        int k = m_first;
        while (k < m_end) {
            const LineRef &ref = m_lines->lines[k];
            if (ref.top + ref.height - top > limit)
                break;
            ++k;
        }
        if (cut.force && k == m_first)
            k = m_first + 1;
        if (k == m_first)
            return {nullptr, shared_from_this()};
        PdfFragmentPtr tail;
        if (k < m_end)
            tail = std::make_shared<RichTextFragment>(m_lines, k, m_end, m_continues);
        return {std::make_shared<RichTextFragment>(m_lines, m_first, k, m_continues), tail};
    }

    QString text() const override
    {
        QStringList parts;
        for (int i = m_first; i < m_end; ++i) {
            const LineRef &ref = m_lines->lines[i];
            const QTextLayout &layout = *m_lines->paragraphs[ref.paragraph];
            const QTextLine line = layout.lineAt(ref.line);
            QString piece = layout.text().mid(line.textStart(), line.textLength());
            piece.replace(QChar::LineSeparator, QLatin1Char(' '));
            parts.append(piece.trimmed());
        }
        return parts.join(QLatin1Char('\n'));
    }

private:
    std::shared_ptr<const TextLines> m_lines;
    int m_first;
    int m_end;
    bool m_continues;
};

class RichTextBlock : public PdfBlock
{
public:
    RichTextBlock(const TextSpan &span, bool continues)
        : m_rootFont(formatFor(span.style).font)
        , m_lineSpacing(span.style.lineSpacing)
        , m_continues(continues)
    {
        flatten(span);
        // Every line feed ends a paragraph; each paragraph gets a layout of its own,
        // which keeps long listings cheap to shape.
        int start = 0;
        for (;;) {
            const int feed = m_text.indexOf(QLatin1Char('\n'), start);
            m_paragraphs.append({start, (feed < 0 ? int(m_text.size()) : feed) - start});
            if (feed < 0)
                break;
            start = feed + 1;
        }
    }

    PdfFragmentPtr layout(qreal width, const QPaintDevice *device) const override
    {
        auto lines = std::make_shared<TextLines>();
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setUseDesignMetrics(true);
        qreal y = 0;
        int runIndex = 0;
        lines->paragraphs.reserve(size_t(m_paragraphs.size()));
        lines->pens.reserve(size_t(m_paragraphs.size()));
        for (const auto &paragraph : m_paragraphs) {
            QColor pen;
            auto layout = makeLayout(paragraph, device, runIndex, &pen);
            layout->setTextOption(option);
            const int paragraphIndex = int(lines->paragraphs.size());
            layout->beginLayout();
            for (;;) {
                QTextLine line = layout->createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(std::max<qreal>(width, 1));
                if (!lines->lines.empty())
                    y += m_lineSpacing;
                line.setPosition(QPointF(0, y));
                lines->lines.push_back({paragraphIndex, line.lineNumber(), y, line.height()});
                y += line.height();
            }
            layout->endLayout();
            lines->paragraphs.push_back(std::move(layout));
            lines->pens.push_back(pen);
        }
        return std::make_shared<RichTextFragment>(std::move(lines), 0, int(lines->lines.size()), m_continues);
    }

    Widths intrinsicWidths(const QPaintDevice *device) const override
    {
        Widths widths;
        int runIndex = 0;
        for (const auto &paragraph : m_paragraphs) {
            const int firstRun = runIndex;
            auto wide = makeLayout(paragraph, device, runIndex);
            QTextOption noWrap;
            noWrap.setWrapMode(QTextOption::NoWrap);
            noWrap.setUseDesignMetrics(true);
            wide->setTextOption(noWrap);
            wide->beginLayout();
            for (QTextLine line = wide->createLine(); line.isValid(); line = wide->createLine()) {
                line.setLineWidth(1e6);
                widths.max = std::max(widths.max, line.naturalTextWidth());
            }
            wide->endLayout();

            runIndex = firstRun;
            auto narrow = makeLayout(paragraph, device, runIndex);
            QTextOption wordWrap;
            wordWrap.setWrapMode(QTextOption::WordWrap);
            wordWrap.setUseDesignMetrics(true);
            narrow->setTextOption(wordWrap);
            narrow->beginLayout();
            for (QTextLine line = narrow->createLine(); line.isValid(); line = narrow->createLine()) {
                line.setLineWidth(0);
                widths.min = std::max(widths.min, line.naturalTextWidth());
            }
            narrow->endLayout();
        }
        // A little room so that rounding never wraps a line that measured as fitting.
        widths.min += 0.5;
        widths.max += 0.5;
        return widths;
    }

private:
    struct Paragraph
    {
        int start = 0;
        int length = 0;
    };

    void flatten(const TextSpan &span)
    {
        if (!span.text.isEmpty()) {
            const StyleFormat &format = formatFor(span.style);
            m_runs.append({int(m_text.size()), int(span.text.size()), format.format, format.font,
                           span.style.color, !span.style.background.isValid()});
            m_text += span.text;
        }
        for (const TextSpan &child : span.children)
            flatten(child);
    }

    // The layout of one paragraph with its share of the runs. `runIndex` walks
    // forward through the runs, which are in text order like the paragraphs. A
    // paragraph in one plain run (most of them) needs no formats, which cost more
    // than its shaping: its colour goes to `plainColor` for the painter instead.
    std::unique_ptr<QTextLayout> makeLayout(const Paragraph &paragraph, const QPaintDevice *device,
                                            int &runIndex, QColor *plainColor = nullptr) const
    {
        const int end = paragraph.start + paragraph.length;
        const auto runEnd = [this](int r) { return m_runs[r].start + m_runs[r].length; };
        while (runIndex < m_runs.size() && runEnd(runIndex) <= paragraph.start)
            ++runIndex;
        // An empty paragraph takes the height of the text around it.
        QFont baseFont = m_rootFont;
        if (runIndex < m_runs.size() && m_runs[runIndex].start <= paragraph.start)
            baseFont = m_runs[runIndex].font;
        else if (runIndex > 0)
            baseFont = m_runs[runIndex - 1].font;
        auto layout =
            std::make_unique<QTextLayout>(m_text.mid(paragraph.start, paragraph.length), baseFont, device);
        QList<QTextLayout::FormatRange> ranges;
        for (int r = runIndex; r < m_runs.size() && m_runs[r].start < end; ++r) {
            const int from = std::max(m_runs[r].start, paragraph.start);
            const int to = std::min(m_runs[r].start + m_runs[r].length, end);
            if (to > from)
                ranges.append({from - paragraph.start, to - from, m_runs[r].format});
        }
        const bool onePlainRun = ranges.size() == 1 && ranges[0].start == 0 &&
                                 ranges[0].length == paragraph.length && m_runs[runIndex].plain;
        if (onePlainRun) {
            if (plainColor)
                *plainColor = m_runs[runIndex].color;
        } else {
            layout->setFormats(ranges);
            if (plainColor)
                *plainColor = QColor();
        }
        layout->setCacheEnabled(true);
        return layout;
    }

    QString m_text;
    QList<Run> m_runs;
    QList<Paragraph> m_paragraphs;
    QFont m_rootFont;
    qreal m_lineSpacing;
    bool m_continues;
};

// ---------------------------------------------------------------- gap

class GapFragment : public PdfFragment
{
public:
    explicit GapFragment(qreal h) : m_height(h) {}
    qreal height() const override { return m_height; }
    void paint(QPainter *, QPointF) const override {}
    // A gap that reaches past the page end ends with the page.
    Split split(qreal limit, Cut) const override
    {
        return {std::make_shared<GapFragment>(std::clamp<qreal>(limit, 0, m_height)), nullptr};
    }
    QString text() const override { return {}; }

private:
    qreal m_height;
};

class GapBlock : public PdfBlock
{
public:
    explicit GapBlock(qreal h) : m_height(h) {}
    PdfFragmentPtr layout(qreal, const QPaintDevice *) const override
    {
        return std::make_shared<GapFragment>(m_height);
    }
    Widths intrinsicWidths(const QPaintDevice *) const override { return {}; }

private:
    qreal m_height;
};

// ---------------------------------------------------------------- box and padding

void drawBorders(QPainter *painter, const QRectF &rect, const Borders &borders, bool top, bool bottom)
{
    auto line = [painter](const BorderSide &side, QPointF from, QPointF to) {
        QPen pen(side.color, side.width, Qt::SolidLine, Qt::FlatCap);
        painter->setPen(pen);
        painter->drawLine(from, to);
    };
    if (!borders.left.isNone()) {
        const qreal x = rect.left() + borders.left.width / 2;
        line(borders.left, {x, rect.top()}, {x, rect.bottom()});
    }
    if (!borders.right.isNone()) {
        const qreal x = rect.right() - borders.right.width / 2;
        line(borders.right, {x, rect.top()}, {x, rect.bottom()});
    }
    if (top && !borders.top.isNone()) {
        const qreal y = rect.top() + borders.top.width / 2;
        line(borders.top, {rect.left(), y}, {rect.right(), y});
    }
    if (bottom && !borders.bottom.isNone()) {
        const qreal y = rect.bottom() - borders.bottom.width / 2;
        line(borders.bottom, {rect.left(), y}, {rect.right(), y});
    }
}

// Nested content keeps at least this width (two inches): past it, indents give way
// rather than squeeze the text into a column too narrow to hold a word, or to
// nothing at all.
constexpr qreal kNarrowestNested = 144;

// The style a box lays out with in `width`: its own, or, for an indent that would
// leave too little inside, the same without side space and side lines.
BoxStyle fittedStyle(BoxStyle style, qreal width)
{
    if (!style.yieldsWhenNarrow || width - style.padding.left() - style.padding.right() >= kNarrowestNested)
        return style;
    style.padding.setLeft(0);
    style.padding.setRight(0);
    style.borders.left = BorderSide();
    style.borders.right = BorderSide();
    return style;
}

// A child with space around it and, for boxes, a fill and border lines. A piece cut
// at a page break keeps the top space and line only on its first part and the
// bottom ones only on its last.
class BoxFragment : public PdfFragment, public std::enable_shared_from_this<BoxFragment>
{
public:
    BoxFragment(PdfFragmentPtr child, BoxStyle style, qreal width, bool hasTop, bool hasBottom)
        : m_child(std::move(child))
        , m_style(std::move(style))
        , m_width(width)
        , m_hasTop(hasTop)
        , m_hasBottom(hasBottom)
    {}

    qreal height() const override { return topSpace() + m_child->height() + bottomSpace(); }

    void paint(QPainter *painter, QPointF topLeft) const override
    {
        const QRectF rect(topLeft, QSizeF(m_width, height()));
        if (m_style.fill.isValid()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(m_style.fill);
            if (m_style.radius > 0)
                painter->drawRoundedRect(rect, m_style.radius, m_style.radius);
            else
                painter->drawRect(rect);
            painter->setBrush(Qt::NoBrush);
        }
        drawBorders(painter, rect, m_style.borders, m_hasTop, m_hasBottom);
        m_child->paint(painter, topLeft + QPointF(m_style.padding.left(), topSpace()));
    }

    Split split(qreal limit, Cut cut) const override
    {
        if (height() <= limit)
            return {shared_from_this(), nullptr};
        // The child is too tall for a page when it and the space around it are.
        cut.oversize -= topSpace() + bottomSpace();
        const Split inner = m_child->split(limit - topSpace(), cut);
        if (!inner.head)
            return {nullptr, shared_from_this()};
        // When the child fits but the space below it does not, that space ends with the page.
        auto head = std::make_shared<BoxFragment>(inner.head, m_style, m_width, m_hasTop, false);
        if (!inner.tail)
            return {head, nullptr};
        return {head, std::make_shared<BoxFragment>(inner.tail, m_style, m_width, false, m_hasBottom)};
    }

    QString text() const override { return m_child->text(); }

private:
    qreal topSpace() const { return m_hasTop ? m_style.padding.top() : 0; }
    qreal bottomSpace() const { return m_hasBottom ? m_style.padding.bottom() : 0; }

    PdfFragmentPtr m_child;
    BoxStyle m_style;
    qreal m_width;
    bool m_hasTop;
    bool m_hasBottom;
};

class BoxBlock : public PdfBlock
{
public:
    BoxBlock(BoxStyle style, PdfBlockPtr child) : m_style(std::move(style)), m_child(std::move(child)) {}

    PdfFragmentPtr layout(qreal width, const QPaintDevice *device) const override
    {
        const qreal w = m_style.width.value_or(width);
        const BoxStyle style = fittedStyle(m_style, w);
        const qreal inner = std::max<qreal>(0, w - style.padding.left() - style.padding.right());
        return std::make_shared<BoxFragment>(m_child->layout(inner, device), style, w, true, true);
    }

    Widths intrinsicWidths(const QPaintDevice *device) const override
    {
        if (m_style.width)
            return {*m_style.width, *m_style.width};
        const qreal extra = m_style.padding.left() + m_style.padding.right();
        const Widths inner = m_child->intrinsicWidths(device);
        return {inner.min + extra, inner.max + extra};
    }

    std::optional<qreal> fixedWidth() const override { return m_style.width; }

private:
    BoxStyle m_style;
    PdfBlockPtr m_child;
};

// ---------------------------------------------------------------- column

// Children stacked from the top down. Splitting a long column (the page flow is
// one) must not copy what follows the page break: the pieces share the children
// and a piece is a range of them, led by the rest of a child cut at the break.
class ColumnFragment : public PdfFragment, public std::enable_shared_from_this<ColumnFragment>
{
public:
    using Children = std::vector<PdfFragmentPtr>;

    ColumnFragment(Children children, bool continues)
        : ColumnFragment(nullptr, std::make_shared<const Stack>(std::move(children)), 0, -1, continues)
    {}

    qreal height() const override { return m_height; }

    void paint(QPainter *painter, QPointF topLeft) const override
    {
        qreal y = topLeft.y();
        for (int k = 0; k < count(); ++k) {
            const PdfFragmentPtr &child = at(k);
            child->paint(painter, QPointF(topLeft.x(), y));
            y += child->height();
        }
    }

    Split split(qreal limit, Cut cut) const override
    {
        if (m_height <= limit)
            return {shared_from_this(), nullptr};
        if (!m_continues && !cut.force && m_height <= cut.oversize)
            return {nullptr, shared_from_this()};
        qreal offset = 0;
        Children head;
        for (int k = 0; k < count(); ++k) {
            const PdfFragmentPtr &child = at(k);
            if (offset + child->height() <= limit) {
                offset += child->height();
                head.push_back(child);
                continue;
            }
            // Only content at the very top of the page is cut by force; anything
            // further down moves to the next page, where it starts at the top.
            const Split inner = child->split(limit - offset, {cut.force && offset <= 0, cut.oversize});
            if (!inner.head && offset <= 0)
                return {nullptr, shared_from_this()};
            if (inner.head)
                head.push_back(inner.head);
            // The rest: what remains of this child, then the children after it.
            const int next = m_begin + k + (m_lead ? 0 : 1);
            PdfFragmentPtr tail;
            if (inner.tail || next < m_end)
                tail = PdfFragmentPtr(new ColumnFragment(inner.tail, m_children, next, m_end, m_continues));
            return {std::make_shared<ColumnFragment>(std::move(head), m_continues), tail};
        }
        return {shared_from_this(), nullptr};
    }

    QString text() const override
    {
        QStringList parts;
        for (int k = 0; k < count(); ++k) {
            const QString t = at(k)->text();
            if (!t.isEmpty())
                parts.append(t);
        }
        return parts.join(QLatin1Char('\n'));
    }

    Children children() const
    {
        Children all;
        all.reserve(size_t(count()));
        for (int k = 0; k < count(); ++k)
            all.push_back(at(k));
        return all;
    }

private:
    // The shared children with their running heights, so a piece knows its height at once.
    struct Stack
    {
        explicit Stack(Children children) : items(std::move(children))
        {
            offsets.reserve(items.size() + 1);
            offsets.push_back(0);
            for (const auto &item : items)
                offsets.push_back(offsets.back() + item->height());
        }
        Children items;
        std::vector<qreal> offsets;
    };

    ColumnFragment(PdfFragmentPtr lead, std::shared_ptr<const Stack> children, int begin, int end,
                   bool continues)
        : m_lead(std::move(lead))
        , m_children(std::move(children))
        , m_begin(begin)
        , m_end(end < 0 ? int(m_children->items.size()) : end)
        , m_continues(continues)
    {
        m_height =
            (m_lead ? m_lead->height() : 0) + m_children->offsets[m_end] - m_children->offsets[m_begin];
    }

    int count() const { return (m_lead ? 1 : 0) + m_end - m_begin; }
    const PdfFragmentPtr &at(int k) const
    {
        if (m_lead)
            return k == 0 ? m_lead : m_children->items[m_begin + k - 1];
        return m_children->items[m_begin + k];
    }

    PdfFragmentPtr m_lead;
    std::shared_ptr<const Stack> m_children;
    int m_begin;
    int m_end;
    bool m_continues;
    qreal m_height = 0;
};

class ColumnBlock : public PdfBlock
{
public:
    ColumnBlock(QList<PdfBlockPtr> children, bool continues)
        : m_children(std::move(children)), m_continues(continues)
    {}

    PdfFragmentPtr layout(qreal width, const QPaintDevice *device) const override
    {
        ColumnFragment::Children fragments;
        fragments.reserve(m_children.size());
        for (const auto &child : m_children)
            fragments.push_back(child->layout(width, device));
        return std::make_shared<ColumnFragment>(std::move(fragments), m_continues);
    }

    Widths intrinsicWidths(const QPaintDevice *device) const override
    {
        Widths widths;
        for (const auto &child : m_children) {
            const Widths w = child->intrinsicWidths(device);
            widths.min = std::max(widths.min, w.min);
            widths.max = std::max(widths.max, w.max);
        }
        return widths;
    }

private:
    QList<PdfBlockPtr> m_children;
    bool m_continues;
};

// ---------------------------------------------------------------- rows and table rows

// Cells side by side, tops aligned. Table rows add a fill and the grid lines.
class RowFragment : public PdfFragment, public std::enable_shared_from_this<RowFragment>
{
public:
    struct Cell
    {
        PdfFragmentPtr fragment;
        qreal x = 0;
        qreal width = 0;
    };

    RowFragment(QList<Cell> cells, qreal width, QColor fill, BorderSide grid)
        : m_cells(std::move(cells)), m_width(width), m_fill(std::move(fill)), m_grid(std::move(grid))
    {
        for (const Cell &cell : m_cells)
            m_height = std::max(m_height, cell.fragment->height());
    }

    qreal height() const override { return m_height; }

    void paint(QPainter *painter, QPointF topLeft) const override
    {
        const QRectF rect(topLeft, QSizeF(m_width, m_height));
        if (m_fill.isValid())
            painter->fillRect(rect, m_fill);
        for (const Cell &cell : m_cells)
            cell.fragment->paint(painter, topLeft + QPointF(cell.x, 0));
        if (!m_grid.isNone()) {
            // Lines sit on the cell edges, centred, so neighbouring rows share theirs.
            painter->setPen(QPen(m_grid.color, m_grid.width, Qt::SolidLine, Qt::SquareCap));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(rect);
            for (int i = 1; i < m_cells.size(); ++i) {
                const qreal x = topLeft.x() + m_cells[i].x;
                painter->drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
            }
        }
    }

    Split split(qreal limit, Cut cut) const override
    {
        if (m_height <= limit)
            return {shared_from_this(), nullptr};
        if (!cut.force && m_height <= cut.oversize)
            return {nullptr, shared_from_this()};
        QList<Cell> head, tail;
        bool anyTail = false;
        for (const Cell &cell : m_cells) {
            const Split inner = cell.fragment->split(limit, {true, cut.oversize});
            head.append({inner.head ? inner.head : std::make_shared<EmptyFragment>(), cell.x, cell.width});
            tail.append({inner.tail ? inner.tail : std::make_shared<EmptyFragment>(), cell.x, cell.width});
            anyTail = anyTail || inner.tail;
        }
        return {std::make_shared<RowFragment>(std::move(head), m_width, m_fill, m_grid),
                anyTail ? std::make_shared<RowFragment>(std::move(tail), m_width, m_fill, m_grid) : nullptr};
    }

    QString text() const override
    {
        QStringList parts;
        for (const Cell &cell : m_cells)
            parts.append(cell.fragment->text());
        return parts.join(QLatin1Char('\t'));
    }

private:
    QList<Cell> m_cells;
    qreal m_width;
    QColor m_fill;
    BorderSide m_grid;
    qreal m_height = 0;
};

class RowBlock : public PdfBlock
{
public:
    RowBlock(QList<PdfBlockPtr> children, bool stacksWhenNarrow)
        : m_children(std::move(children)), m_stacksWhenNarrow(stacksWhenNarrow)
    {}

    PdfFragmentPtr layout(qreal width, const QPaintDevice *device) const override
    {
        qreal fixed = 0;
        int flexible = 0;
        for (const auto &child : m_children) {
            if (const auto w = child->fixedWidth())
                fixed += *w;
            else
                ++flexible;
        }
        const qreal share = flexible > 0 ? std::max<qreal>(0, width - fixed) / flexible : 0;
        if (m_stacksWhenNarrow && flexible > 0 && share < kNarrowestNested) {
            ColumnFragment::Children stacked;
            for (const auto &child : m_children)
                stacked.push_back(child->layout(width, device));
            return std::make_shared<ColumnFragment>(std::move(stacked), true);
        }
        QList<RowFragment::Cell> cells;
        qreal x = 0;
        for (const auto &child : m_children) {
            const qreal w = child->fixedWidth().value_or(share);
            cells.append({child->layout(w, device), x, w});
            x += w;
        }
        return std::make_shared<RowFragment>(std::move(cells), width, QColor(), BorderSide());
    }

    Widths intrinsicWidths(const QPaintDevice *device) const override
    {
        Widths widths;
        for (const auto &child : m_children) {
            const Widths w = child->intrinsicWidths(device);
            widths.min += w.min;
            widths.max += w.max;
        }
        return widths;
    }

private:
    QList<PdfBlockPtr> m_children;
    bool m_stacksWhenNarrow;
};

// ---------------------------------------------------------------- divider

// A fragment that is never cut: it fits here, or goes whole to the next page
// (where, forced, it stands alone however tall it is).
PdfFragment::Split keptWhole(PdfFragmentPtr self, qreal height, qreal limit, PdfFragment::Cut cut)
{
    if (height <= limit || cut.force)
        return {std::move(self), nullptr};
    return {nullptr, std::move(self)};
}

class DividerFragment : public PdfFragment, public std::enable_shared_from_this<DividerFragment>
{
public:
    DividerFragment(qreal width, qreal h, qreal thickness, QColor color)
        : m_width(width), m_height(h), m_thickness(thickness), m_color(std::move(color))
    {}
    qreal height() const override { return m_height; }
    void paint(QPainter *painter, QPointF topLeft) const override
    {
        const qreal y = topLeft.y() + m_height / 2;
        painter->setPen(QPen(m_color, m_thickness, Qt::SolidLine, Qt::FlatCap));
        painter->drawLine(QPointF(topLeft.x(), y), QPointF(topLeft.x() + m_width, y));
    }
    Split split(qreal limit, Cut cut) const override
    {
        return keptWhole(shared_from_this(), m_height, limit, cut);
    }
    QString text() const override { return {}; }

private:
    qreal m_width;
    qreal m_height;
    qreal m_thickness;
    QColor m_color;
};

class DividerBlock : public PdfBlock
{
public:
    DividerBlock(qreal h, qreal thickness, QColor color)
        : m_height(h), m_thickness(thickness), m_color(std::move(color))
    {}
    PdfFragmentPtr layout(qreal width, const QPaintDevice *) const override
    {
        return std::make_shared<DividerFragment>(width, m_height, m_thickness, m_color);
    }
    Widths intrinsicWidths(const QPaintDevice *) const override { return {}; }

private:
    qreal m_height;
    qreal m_thickness;
    QColor m_color;
};

// ---------------------------------------------------------------- table

class TableBlock : public PdfBlock
{
public:
    TableBlock(QList<PdfTableRow> rows, BorderSide border)
        : m_rows(std::move(rows)), m_border(std::move(border))
    {
        for (const PdfTableRow &row : m_rows)
            m_columnCount = std::max(m_columnCount, int(row.cells.size()));
    }

    PdfFragmentPtr layout(qreal width, const QPaintDevice *device) const override
    {
        const QList<qreal> widths = columnWidths(width, device);
        ColumnFragment::Children rows;
        rows.reserve(m_rows.size());
        for (const PdfTableRow &row : m_rows) {
            QList<RowFragment::Cell> cells;
            qreal x = 0;
            for (int c = 0; c < m_columnCount; ++c) {
                PdfFragmentPtr fragment = c < row.cells.size() ? row.cells[c]->layout(widths[c], device)
                                                               : std::make_shared<EmptyFragment>();
                cells.append({std::move(fragment), x, widths[c]});
                x += widths[c];
            }
            rows.push_back(std::make_shared<RowFragment>(std::move(cells), width, row.fill, m_border));
        }
        return std::make_shared<ColumnFragment>(std::move(rows), true);
    }

    Widths intrinsicWidths(const QPaintDevice *device) const override
    {
        Widths total;
        for (const Widths &w : columnIntrinsics(device)) {
            total.min += w.min;
            total.max += w.max;
        }
        return total;
    }

private:
    QList<Widths> columnIntrinsics(const QPaintDevice *device) const
    {
        QList<Widths> columns(m_columnCount);
        for (const PdfTableRow &row : m_rows) {
            for (int c = 0; c < row.cells.size(); ++c) {
                const Widths w = row.cells[c]->intrinsicWidths(device);
                columns[c].min = std::max(columns[c].min, w.min);
                columns[c].max = std::max(columns[c].max, w.max);
            }
        }
        return columns;
    }

    // Columns get what their content asks for and share out the rest of the width,
    // so the table always spans the whole width; when space is short, every column
    // keeps its longest word first.
    QList<qreal> columnWidths(qreal width, const QPaintDevice *device) const
    {
        const QList<Widths> columns = columnIntrinsics(device);
        qreal sumMin = 0, sumMax = 0;
        for (const Widths &w : columns) {
            sumMin += w.min;
            sumMax += w.max;
        }
        QList<qreal> widths;
        const int n = int(columns.size());
        for (const Widths &w : columns) {
            if (sumMax <= width)
                widths.append(w.max + (width - sumMax) * (sumMax > 0 ? w.max / sumMax : 1.0 / n));
            else if (sumMin <= width)
                widths.append(w.min + (width - sumMin) * (w.max - w.min) / (sumMax - sumMin));
            else
                widths.append(sumMin > 0 ? width * w.min / sumMin : width / n);
        }
        return widths;
    }

    QList<PdfTableRow> m_rows;
    BorderSide m_border;
    int m_columnCount = 0;
};

// ---------------------------------------------------------------- image

class ImageFragment : public PdfFragment, public std::enable_shared_from_this<ImageFragment>
{
public:
    ImageFragment(QImage image, QRectF target, qreal h)
        : m_image(std::move(image)), m_target(target), m_height(h)
    {}
    qreal height() const override { return m_height; }
    void paint(QPainter *painter, QPointF topLeft) const override
    {
        painter->drawImage(m_target.translated(topLeft), m_image);
    }
    // A picture is never cut: it moves to the next page whole, and one taller than
    // a page stands alone on its page.
    Split split(qreal limit, Cut cut) const override
    {
        return keptWhole(shared_from_this(), m_height, limit, cut);
    }
    QString text() const override { return {}; }

private:
    QImage m_image;
    QRectF m_target;
    qreal m_height;
};

class ImageBlock : public PdfBlock
{
public:
    ImageBlock(QImage image, QSizeF size, bool centred)
        : m_image(std::move(image)), m_size(size), m_centred(centred)
    {}
    PdfFragmentPtr layout(qreal width, const QPaintDevice *) const override
    {
        QSizeF size = m_size;
        if (size.width() > width && size.width() > 0)
            size = QSizeF(width, size.height() * width / size.width());
        const qreal x = m_centred ? std::max<qreal>(0, (width - size.width()) / 2) : 0;
        return std::make_shared<ImageFragment>(m_image, QRectF(QPointF(x, 0), size), size.height());
    }
    Widths intrinsicWidths(const QPaintDevice *) const override
    {
        // A picture shrinks to any width; it asks for its own.
        return {std::min<qreal>(m_size.width(), 24), m_size.width()};
    }

private:
    QImage m_image;
    QSizeF m_size;
    bool m_centred;
};

class PaddingBlock : public PdfBlock
{
public:
    PaddingBlock(QMarginsF margins, PdfBlockPtr child, bool yieldsWhenNarrow)
        : m_margins(margins), m_child(std::move(child)), m_yieldsWhenNarrow(yieldsWhenNarrow)
    {}
    PdfFragmentPtr layout(qreal width, const QPaintDevice *device) const override
    {
        BoxStyle style;
        style.padding = m_margins;
        style.yieldsWhenNarrow = m_yieldsWhenNarrow;
        style = fittedStyle(style, width);
        const qreal inner = std::max<qreal>(0, width - style.padding.left() - style.padding.right());
        return std::make_shared<BoxFragment>(m_child->layout(inner, device), style, width, true, true);
    }
    Widths intrinsicWidths(const QPaintDevice *device) const override
    {
        const Widths inner = m_child->intrinsicWidths(device);
        const qreal extra = m_margins.left() + m_margins.right();
        return {inner.min + extra, inner.max + extra};
    }

private:
    QMarginsF m_margins;
    PdfBlockPtr m_child;
    bool m_yieldsWhenNarrow;
};

} // namespace

namespace pdf {

PdfBlockPtr richText(TextSpan span, bool continues)
{
    return std::make_shared<RichTextBlock>(span, continues);
}

PdfBlockPtr gap(qreal height)
{
    return std::make_shared<GapBlock>(height);
}

PdfBlockPtr padding(QMarginsF margins, PdfBlockPtr child)
{
    return std::make_shared<PaddingBlock>(margins, std::move(child), false);
}

PdfBlockPtr indent(QMarginsF margins, PdfBlockPtr child)
{
    return std::make_shared<PaddingBlock>(margins, std::move(child), true);
}

PdfBlockPtr box(BoxStyle style, PdfBlockPtr child)
{
    return std::make_shared<BoxBlock>(std::move(style), std::move(child));
}

PdfBlockPtr row(QList<PdfBlockPtr> children)
{
    return std::make_shared<RowBlock>(std::move(children), false);
}

PdfBlockPtr stackingRow(QList<PdfBlockPtr> children)
{
    return std::make_shared<RowBlock>(std::move(children), true);
}

PdfBlockPtr column(QList<PdfBlockPtr> children, bool continues)
{
    return std::make_shared<ColumnBlock>(std::move(children), continues);
}

PdfBlockPtr divider(qreal height, qreal thickness, QColor color)
{
    return std::make_shared<DividerBlock>(height, thickness, std::move(color));
}

PdfBlockPtr table(QList<PdfTableRow> rows, BorderSide border)
{
    return std::make_shared<TableBlock>(std::move(rows), std::move(border));
}

PdfBlockPtr image(QImage picture, QSizeF size, bool centred)
{
    return std::make_shared<ImageBlock>(std::move(picture), size, centred);
}

namespace {

// The fewest lines of a block taller than a page that are worth starting it below
// other content.
constexpr int kMinLinesBeforeBreak = 3;

int lineCount(const PdfFragment &fragment)
{
    const QString text = fragment.text();
    return text.isEmpty() ? 0 : int(text.count(QLatin1Char('\n'))) + 1;
}

} // namespace

void flow(const QList<PdfBlockPtr> &blocks, QSizeF area, const QPaintDevice *device,
          const std::function<void(const PdfFragmentPtr &page)> &onPage)
{
    qsizetype next = 0;
    flow([&]() -> PdfBlockPtr { return next < blocks.size() ? blocks[next++] : nullptr; }, area, device,
         onPage);
}

void flow(const BlockSource &nextBlock, QSizeF area, const QPaintDevice *device,
          const std::function<void(const PdfFragmentPtr &page)> &onPage)
{
    // Blocks are laid out only as far as the page being filled needs them, and a
    // page is handed on as soon as it is full, so a long document never holds more
    // than a page or so of shaped text at a time.
    const qreal pageHeight = area.height();
    ColumnFragment::Children window;
    qreal windowHeight = 0;
    bool ended = false;
    bool anyPage = false;
    for (;;) {
        while (windowHeight <= pageHeight && !ended) {
            const PdfBlockPtr block = nextBlock();
            if (!block) {
                ended = true;
                break;
            }
            window.push_back(block->layout(area.width(), device));
            windowHeight += window.back()->height();
        }
        if (window.empty())
            break;
        const auto column = std::make_shared<ColumnFragment>(std::move(window), true);
        window.clear();
        windowHeight = 0;
        if (ended && column->height() <= pageHeight) {
            onPage(column);
            anyPage = true;
            break;
        }
        PdfFragment::Split split = column->split(pageHeight, {});
        if (!split.head || split.head->height() <= 0) {
            // Nothing fits at the top of an empty page: a block that would rather
            // stay whole is taller than a page, so it is cut between its lines.
            split = column->split(pageHeight, {true});
        } else if (split.tail) {
            // A block taller than a page is cut wherever it starts. Moving it to the
            // next page first would only leave the rest of this one blank, unless
            // too little of it fits here to be worth a start.
            PdfFragment::Split early = column->split(pageHeight, {false, pageHeight});
            if (early.head && early.head->height() > split.head->height() &&
                early.head->height() <= pageHeight &&
                lineCount(*early.head) >= lineCount(*split.head) + kMinLinesBeforeBreak)
                split = std::move(early);
        }
        onPage(split.head ? split.head : column);
        anyPage = true;
        if (!split.head || !split.tail)
            continue;
        window = static_cast<const ColumnFragment &>(*split.tail).children();
        for (const auto &fragment : window)
            windowHeight += fragment->height();
    }
    if (!anyPage)
        onPage(std::make_shared<ColumnFragment>(ColumnFragment::Children(), true));
}

} // namespace pdf

} // namespace quillory
