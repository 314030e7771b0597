#include "preview/previewview.h"

#include "markdown/markdownparser.h"
#include "preview/previewimages.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

namespace quillory {

namespace {

// Slices stay well under the 100 ms a window may stall without feeling stuck.
constexpr int kFirstSliceMs = 60;
constexpr int kSliceMs = 10;

} // namespace

class PreviewView::HighlightLayer : public QWidget
{
public:
    explicit HighlightLayer(PreviewView *view) : QWidget(view), m_view(view)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &rects = m_view->m_highlightRects;
        if (rects.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_view->m_style.highlight);
        painter.translate(-m_view->horizontalScrollBar()->value(), -m_view->verticalScrollBar()->value());
        for (const QRectF &rect : rects)
            painter.drawRoundedRect(rect, 2, 2);
    }

private:
    PreviewView *m_view;
};

PreviewView::PreviewView(QWidget *parent) : QTextBrowser(parent), m_images(new PreviewImages(this))
{
    setObjectName(QStringLiteral("preview"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    // The screen keeps the keyboard focus in view mode; the view is driven by mouse.
    setFocusPolicy(Qt::NoFocus);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    document()->setDocumentMargin(kPadding);
    document()->setIndentWidth(24);
    document()->setUndoRedoEnabled(false);
    m_builder = std::make_unique<PreviewDocumentBuilder>(document(), m_style);
    m_images->setDocument(document());
    m_builder->setImageHandler(
        [this](QTextCursor &cursor, const MarkdownNode &image, const QTextCharFormat &format) {
            m_images->insertImage(cursor, image, format);
        });
    m_highlightLayer = new HighlightLayer(this);
    m_sliceTimer.setSingleShot(true);
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, &PreviewView::buildSlice);
    connect(this, &QTextEdit::selectionChanged, this, [this] { emit selectionTextChanged(selectionText()); });
}

PreviewView::~PreviewView() = default;

void PreviewView::setPreviewStyle(const PreviewStyle &style)
{
    m_style = style;
    m_images->setStyle(style);
    QPalette p = palette();
    // Selection looks the same whether or not the view has the focus (it never does).
    QColor selection = style.link;
    selection.setAlpha(89);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, selection);
        p.setColor(group, QPalette::HighlightedText, style.text);
    }
    setPalette(p);
    m_highlightLayer->update();
}

void PreviewView::setMarkdown(const QString &markdown, const std::optional<QString> &documentFile)
{
    m_restoreScroll = verticalScrollBar()->value();
    m_sliceTimer.stop();
    m_images->resetPending();
    m_images->setDocumentFile(documentFile);
    m_images->setMaxWidth(imageWidthLimit());
    *m_builder = PreviewDocumentBuilder(document(), m_style);
    m_builder->setImageHandler(
        [this](QTextCursor &cursor, const MarkdownNode &image, const QTextCharFormat &format) {
            m_images->insertImage(cursor, image, format);
        });
    m_builder->start(MarkdownParser::parse(markdown));
    m_building = true;
    QTextCursor none(document());
    setTextCursor(none);
    m_building = !m_builder->buildSome(kFirstSliceMs);
    m_lastSeenScroll = verticalScrollBar()->value();
    restoreScroll();
    if (m_building)
        m_sliceTimer.start();
    else
        emit buildFinished();
}

void PreviewView::restoreScroll()
{
    QScrollBar *bar = verticalScrollBar();
    if (m_restoreScroll >= 0 && bar->value() != m_lastSeenScroll)
        m_restoreScroll = -1; // moved by someone else: their offset wins
    if (m_restoreScroll >= 0 && (bar->maximum() >= m_restoreScroll || !m_building)) {
        bar->setValue(m_restoreScroll);
        m_restoreScroll = -1;
    }
    m_lastSeenScroll = bar->value();
}

void PreviewView::buildSlice()
{
    if (m_building && m_builder->buildSome(kSliceMs))
        m_building = false;
    restoreScroll();
    viewport()->update();
    if (m_building) {
        m_sliceTimer.start();
        return;
    }
    emit buildFinished();
}

void PreviewView::finishBuild()
{
    if (!m_building)
        return;
    m_sliceTimer.stop();
    m_builder->buildAll();
    m_building = false;
    restoreScroll();
    emit buildFinished();
}

void PreviewView::setHighlightRects(const QList<QRectF> &rects)
{
    m_highlightRects = rects;
    m_highlightLayer->update();
}

std::optional<QString> PreviewView::selectionText() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return std::nullopt;
    return PreviewDocumentBuilder::readableText(cursor.selection().toPlainText());
}

QRectF PreviewView::blockRect(const QTextBlock &block) const
{
    return document()->documentLayout()->blockBoundingRect(block);
}

QList<QRectF> PreviewView::rangeRects(const QTextBlock &block, int start, int end) const
{
    QList<QRectF> rects;
    const QTextLayout *layout = block.layout();
    if (!layout || start >= end)
        return rects;
    // blockBoundingRect places the layout in document coordinates (frames included).
    const QPointF origin = blockRect(block).topLeft();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        const int from = std::max(start, lineStart);
        const int to = std::min(end, lineEnd);
        if (from >= to)
            continue;
        const qreal x1 = line.cursorToX(from);
        const qreal x2 = line.cursorToX(to);
        rects << QRectF(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1),
                        line.height());
    }
    return rects;
}

void PreviewView::paintEvent(QPaintEvent *event)
{
    const auto &boxes = m_builder->boxes();
    if (!boxes.empty()) {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
        const QRectF visible = QRectF(viewport()->rect()).translated(scroll);
        auto *layout = document()->documentLayout();
        for (const auto &box : boxes) {
            // Cheap test on the first and last block before measuring the lines.
            const QTextBlock first = document()->findBlockByNumber(box.firstBlock);
            const QTextBlock last = document()->findBlockByNumber(box.lastBlock);
            if (!first.isValid() || !last.isValid())
                continue;
            const qreal top = layout->blockBoundingRect(first).top();
            const qreal bottom = layout->blockBoundingRect(last).bottom();
            if (bottom < visible.top() - 20 || top > visible.bottom() + 20)
                continue;
            const QRectF rect = boxRect(box);
            if (rect.isEmpty())
                continue;
            const bool code = box.kind == PreviewDocumentBuilder::BoxKind::Code;
            painter.setBrush(code ? m_style.codeBackground : m_style.quoteBackground);
            const qreal radius = code ? 6 : 4;
            painter.drawRoundedRect(rect.translated(-scroll), radius, radius);
        }
    }
    QTextBrowser::paintEvent(event);
}

int PreviewView::imageWidthLimit() const
{
    // The frame's inner width: the viewport may not be laid out yet.
    const int scrollBar = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    return std::max(40, width() - 2 * kPadding - scrollBar - 4);
}

QRectF PreviewView::boxRect(const PreviewDocumentBuilder::Box &box) const
{
    auto *layout = document()->documentLayout();
    qreal left = std::numeric_limits<qreal>::max();
    qreal top = std::numeric_limits<qreal>::max();
    qreal right = std::numeric_limits<qreal>::lowest();
    qreal bottom = std::numeric_limits<qreal>::lowest();
    QTextBlock block = document()->findBlockByNumber(box.firstBlock);
    qreal frameLeft = std::numeric_limits<qreal>::max();
    for (; block.isValid() && block.blockNumber() <= box.lastBlock; block = block.next()) {
        const QTextLayout *textLayout = block.layout();
        if (!textLayout)
            continue;
        const QRectF rect = layout->blockBoundingRect(block);
        frameLeft = std::min(frameLeft, rect.left());
        for (int i = 0; i < textLayout->lineCount(); ++i) {
            const QTextLine line = textLayout->lineAt(i);
            left = std::min(left, rect.left() + line.x());
            right = std::max(right, rect.left() + line.x() + line.naturalTextWidth());
            top = std::min(top, rect.top() + line.y());
            bottom = std::max(bottom, rect.top() + line.y() + line.height());
        }
    }
    if (left > right || top > bottom)
        return {};
    const bool code = box.kind == PreviewDocumentBuilder::BoxKind::Code;
    const qreal padX = code ? PreviewDocumentBuilder::kCodePaddingX : PreviewDocumentBuilder::kQuotePadding;
    const qreal padY = code ? PreviewDocumentBuilder::kCodePaddingY : PreviewDocumentBuilder::kQuotePadding;
    return QRectF(QPointF(frameLeft + box.inset, top - padY), QPointF(right + padX, bottom + padY));
}

void PreviewView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    m_images->setMaxWidth(imageWidthLimit());
    placeHighlightLayer();
}

void PreviewView::placeHighlightLayer()
{
    m_highlightLayer->setGeometry(viewport()->geometry());
    m_highlightLayer->raise();
}

void PreviewView::scrollContentsBy(int dx, int dy)
{
    QTextBrowser::scrollContentsBy(dx, dy);
    m_highlightLayer->update();
}

void PreviewView::showEvent(QShowEvent *event)
{
    QTextBrowser::showEvent(event);
    placeHighlightLayer();
    emit shown();
}

void PreviewView::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        emit paletteMayHaveChanged();
}

void PreviewView::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::RightButton)
        emit secondaryButtonPressed();
    m_pressAnchor = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    m_pressPos = event->position().toPoint();
    QTextBrowser::mousePressEvent(event);
}

void PreviewView::mouseReleaseEvent(QMouseEvent *event)
{
    const QString anchor = m_pressAnchor;
    m_pressAnchor.clear();
    QTextBrowser::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || anchor.isEmpty())
        return;
    // A drag that selected text is not a tap.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() > 4 || textCursor().hasSelection())
        return;
    if (anchorAt(event->position().toPoint()) == anchor)
        emit linkActivated(anchor);
}

void PreviewView::contextMenuEvent(QContextMenuEvent *event)
{
    emit contextMenuWanted(event->globalPos());
    event->accept();
}

} // namespace quillory
