// SPDX-License-Identifier: MIT
#pragma once

#include "print/textspan.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

class QPainter;
class QPaintDevice;

namespace quillory {

class PdfFragment;
using PdfFragmentPtr = std::shared_ptr<const PdfFragment>;
class PdfBlock;
using PdfBlockPtr = std::shared_ptr<const PdfBlock>;

// A piece of a page's content: what a block becomes once it is laid out at a width.
// Fragments are immutable; splitting one makes new fragments that share its text.
class PdfFragment
{
public:
    virtual ~PdfFragment() = default;

    virtual qreal height() const = 0;
    virtual void paint(QPainter *painter, QPointF topLeft) const = 0;

    struct Split
    {
        PdfFragmentPtr head; // at most `limit` high; null when nothing fits
        PdfFragmentPtr tail; // what continues on the next page; null when all of it fits
    };
    // How far a split may go beyond content that may continue across pages.
    struct Cut
    {
        // Content that would rather stay whole is cut between lines too, and the head
        // holds at least its first line, so a page always makes progress.
        bool force = false;
        // Content that would rather stay whole but is taller than this cannot stay
        // whole on any page: it is cut between lines like content that continues.
        qreal oversize = std::numeric_limits<qreal>::infinity();
    };
    // Cuts the fragment so that its head fits into `limit` points. Only content that
    // may continue across pages is cut (and what `cut` allows besides), and only
    // between lines.
    virtual Split split(qreal limit, Cut cut) const = 0;

    // The plain text of the fragment, lines and blocks separated by line feeds.
    virtual QString text() const = 0;
};

struct BorderSide
{
    qreal width = 0;
    QColor color;
    bool isNone() const { return width <= 0 || !color.isValid(); }
};

struct Borders
{
    BorderSide left, top, right, bottom;
    static Borders all(qreal width, const QColor &color)
    {
        const BorderSide side{width, color};
        return {side, side, side, side};
    }
};

// A unit of the page flow before layout.
class PdfBlock
{
public:
    virtual ~PdfBlock() = default;

    // Lays the block out at `width` points. `device` sets the resolution text is
    // shaped for; it must be the device the fragments are painted on, or one of the same resolution.
    virtual PdfFragmentPtr layout(qreal width, const QPaintDevice *device) const = 0;

    struct Widths
    {
        qreal min = 0; // the narrowest the content can be without cutting words
        qreal max = 0; // the width it takes without any line wrapping
    };
    virtual Widths intrinsicWidths(const QPaintDevice *device) const = 0;

    // Set for blocks that keep their own width inside a row.
    virtual std::optional<qreal> fixedWidth() const { return std::nullopt; }
};

struct BoxStyle
{
    std::optional<qreal> width; // unset: as wide as the space given
    QMarginsF padding;
    QColor fill; // invalid: none
    qreal radius = 0;
    Borders borders;
    // An indent of nested content (a quote's bar and space): where the width left
    // inside would be too narrow to read, the box drops its side space and side
    // lines, so deeper levels are drawn at the deepest indent that fits.
    bool yieldsWhenNarrow = false;
};

struct PdfTableRow
{
    QList<PdfBlockPtr> cells;
    QColor fill; // invalid: none
};

namespace pdf {

// Styled text that wraps at the width and at every line feed. `continues`: it may
// be cut between lines at a page break; otherwise it moves to the next page whole.
PdfBlockPtr richText(TextSpan span, bool continues);
// A fixed-height empty space; at a page break it is absorbed.
PdfBlockPtr gap(qreal height);
PdfBlockPtr padding(QMarginsF margins, PdfBlockPtr child);
// Padding that gives up its sides where the width left inside would be too narrow
// to read (BoxStyle::yieldsWhenNarrow): the indent of a nested list or quote.
PdfBlockPtr indent(QMarginsF margins, PdfBlockPtr child);
PdfBlockPtr box(BoxStyle style, PdfBlockPtr child);
// Children side by side, tops aligned: children with a fixed width keep it, the
// others share the rest equally. A row stays whole on one page.
PdfBlockPtr row(QList<PdfBlockPtr> children);
// A row that, where its flexible children would be too narrow to read, stacks its
// children instead (a list item's marker above its text, deep in a nested list).
PdfBlockPtr stackingRow(QList<PdfBlockPtr> children);
// Children stacked from the top down.
PdfBlockPtr column(QList<PdfBlockPtr> children, bool continues);
// A band `height` high with a line `thickness` wide across its middle.
PdfBlockPtr divider(qreal height, qreal thickness, QColor color);
// Rows of cells with lines around and between all cells. Columns are sized to
// their content and the table spans the whole width. A page break falls between rows.
PdfBlockPtr table(QList<PdfTableRow> rows, BorderSide border);
// A picture `size` points large, shrunk to the width when it is wider, keeping its
// proportions; at the left or centred. It moves to the next page whole.
PdfBlockPtr image(QImage picture, QSizeF size, bool centred);

// Hands out the blocks of a page flow one by one; null when there are no more.
using BlockSource = std::function<PdfBlockPtr()>;

// The page flow: lays the blocks out from the top of the first page down and hands
// each page's content to `onPage` in order, at most `area` high (a single line
// taller than a page is the only exception). Content that fills nothing still
// gives one page.
void flow(const QList<PdfBlockPtr> &blocks, QSizeF area, const QPaintDevice *device,
          const std::function<void(const PdfFragmentPtr &page)> &onPage);
// The same flow over blocks that are still being made: each is asked for when the
// page being filled needs it.
void flow(const BlockSource &nextBlock, QSizeF area, const QPaintDevice *device,
          const std::function<void(const PdfFragmentPtr &page)> &onPage);

} // namespace pdf

} // namespace quillory
