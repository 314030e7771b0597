// SPDX-License-Identifier: MIT
#include "print/pdfdocument.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

namespace quillory {

namespace {

// Painting and layout both work in points, so the writer runs at 72 dots per inch.
constexpr int kPointsPerInch = 72;

// Zero page margins put the painter's origin at the page corner, so save() offsets each page by
// m_margins itself; point units at 72 dpi make one device unit one point.
void setUpWriter(QPdfWriter &writer, const QPageSize &pageSize)
{
    writer.setResolution(kPointsPerInch);
    writer.setPageLayout(
        QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
}

// A PDF writer that lays text out and is never painted on, so it never opens its file.
class LayoutDevice : public QPdfWriter
{
public:
    // The Letter size does not affect layout here; what matters is the 72 dpi set by setUpWriter,
    // the same as the writer save() paints with.
    LayoutDevice() : QPdfWriter(QString()) { setUpWriter(*this, QPageSize(QPageSize::Letter)); }
};

} // namespace

PdfDocument::PdfDocument(QString title, QPageSize pageSize, QMarginsF margins, QList<PdfBlockPtr> blocks)
    : m_title(std::move(title))
    , m_pageSize(std::move(pageSize))
    , m_margins(margins)
    , m_blocks(std::move(blocks))
{}

PdfDocument::PdfDocument(QString title, QPageSize pageSize, QMarginsF margins, pdf::BlockSource source)
    : m_title(std::move(title))
    , m_pageSize(std::move(pageSize))
    , m_margins(margins)
    , m_source(std::move(source))
{}

// Margins are not clamped. For example, Letter (612×792 points) with 72-point margins on every
// side gives 468×648.
QSizeF PdfDocument::textArea() const
{
    const QSizeF page = m_pageSize.size(QPageSize::Point);
    return {page.width() - m_margins.left() - m_margins.right(),
            page.height() - m_margins.top() - m_margins.bottom()};
}

std::unique_ptr<QPaintDevice> PdfDocument::createLayoutDevice()
{
    return std::make_unique<LayoutDevice>();
}

QList<PdfFragmentPtr> PdfDocument::paginate(const QList<PdfBlockPtr> &blocks, QSizeF area,
                                            const QPaintDevice *device)
{
    QList<PdfFragmentPtr> pages;
    // Pages arrive in flow order, so the list index is the page number minus one.
    pdf::flow(blocks, area, device, [&pages](const PdfFragmentPtr &page) { pages.append(page); });
    return pages;
}

Either<QByteArray> PdfDocument::save() const
{
    // The inner scope destroys the painter and writer before the buffer is read.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        setUpWriter(writer, m_pageSize);
        writer.setTitle(m_title);
        writer.setCreator(QStringLiteral("Quillory"));

        QPainter painter;
        if (!painter.begin(&writer))
            return Left{QStringLiteral("The PDF writer could not start a page.")};
        painter.setRenderHint(QPainter::Antialiasing);
        int pageCount = 0;
        bool pageFailed = false;
        // begin() opened the first page, so only later pages call newPage(). The callback cannot
        // stop flow, so after a failed newPage() it skips every remaining page.
        const auto paintPage = [&](const PdfFragmentPtr &page) {
            if (pageFailed)
                return;
            if (pageCount++ > 0 && !writer.newPage()) {
                pageFailed = true;
                return;
            }
            page->paint(&painter, QPointF(m_margins.left(), m_margins.top()));
        };
        // The block-list constructor leaves m_source empty, so it falls through to m_blocks.
        if (m_source)
            pdf::flow(m_source, textArea(), &writer, paintPage);
        else
            pdf::flow(m_blocks, textArea(), &writer, paintPage);
        // The painter is ended even on failure, and that result is ignored because the page error
        // is reported instead.
        if (pageFailed) {
            painter.end();
            return Left{QStringLiteral("The PDF writer could not start a new page.")};
        }
        if (!painter.end())
            return Left{QStringLiteral("The PDF writer could not finish the document.")};
    }
    if (buffer.data().isEmpty())
        return Left{QStringLiteral("The PDF writer produced no output.")};
    return Right{buffer.data()};
}

} // namespace quillory
