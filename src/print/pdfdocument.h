// SPDX-License-Identifier: MIT
#pragma once

#include "base/either.h"
#include "print/pdfblock.h"

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QPageSize>
#include <QSizeF>
#include <QString>

#include <memory>

class QPaintDevice;

namespace quillory {

// One flowing section of pages: the blocks run from the top of the first page's
// text area down and continue on as many pages as they need.
class PdfDocument
{
public:
    PdfDocument(QString title, QPageSize pageSize, QMarginsF margins, QList<PdfBlockPtr> blocks);
    // Blocks that are still being made: they are laid out and painted as they come.
    // The source is asked for them in one call of save().
    PdfDocument(QString title, QPageSize pageSize, QMarginsF margins, pdf::BlockSource source);

    const QString &title() const { return m_title; }
    // The size of the area inside the margins, in points.
    QSizeF textArea() const;

    // Lays the blocks out, paints every page and returns the PDF. The information
    // record carries the title and the creation time. A failure says which step of
    // the writer failed.
    Either<QByteArray> save() const;

    // The page flow alone: one fragment per page, each at most `area` high (a single
    // line taller than a page is the only exception). Never empty: content that
    // fills nothing still gives one page.
    static QList<PdfFragmentPtr> paginate(const QList<PdfBlockPtr> &blocks, QSizeF area,
                                          const QPaintDevice *device);

    // A device at the resolution the pages are painted with (one unit per point),
    // for laying out without painting.
    static std::unique_ptr<QPaintDevice> createLayoutDevice();

private:
    QString m_title;
    QPageSize m_pageSize;
    QMarginsF m_margins;
    QList<PdfBlockPtr> m_blocks;
    pdf::BlockSource m_source;
};

} // namespace quillory
