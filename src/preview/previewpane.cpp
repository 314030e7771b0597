// SPDX-License-Identifier: MIT
#include "preview/previewpane.h"

#include "preview/previewfindpanel.h"
#include "preview/previewview.h"
#include "render/previewlinks.h"
#include "render/previewstyle.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace quillory {

PreviewPane::PreviewPane(const ColorScheme &scheme, std::function<std::optional<QString>()> currentFile,
                         QWidget *parent)
    : QWidget(parent), m_scheme(scheme), m_currentFile(std::move(currentFile)), m_view(new PreviewView(this))
{
    setObjectName(QStringLiteral("previewPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(PreviewView::kMargin, PreviewView::kMargin, PreviewView::kMargin,
                               PreviewView::kMargin);
    m_view->setPreviewStyle(PreviewStyle::fromScheme(m_scheme));
    layout->addWidget(m_view);

    connect(m_view, &PreviewView::shown, this, [this] {
        if (m_stale)
            render();
    });
    connect(m_view, &PreviewView::paletteMayHaveChanged, this, [this] {
        if (m_view->previewStyle().text == m_scheme.onSurface &&
            m_view->previewStyle().link == m_scheme.primary)
            return;
        // The theme changed: the colours are baked into the document.
        m_view->setPreviewStyle(PreviewStyle::fromScheme(m_scheme));
        m_stale = true;
        if (m_active)
            render();
    });
    connect(m_view, &PreviewView::selectionTextChanged, this, &PreviewPane::setSelectionText);
    connect(m_view, &PreviewView::secondaryButtonPressed, this,
            [this] { m_contextMenuSelectionText = m_selectionText; });
    connect(m_view, &PreviewView::contextMenuWanted, this, &PreviewPane::showContextMenu);
    connect(m_view, &PreviewView::linkActivated, this, &PreviewPane::linkActivated);
    connect(m_view, &PreviewView::renderProgress, this, &PreviewPane::renderProgress);
    connect(m_view, &PreviewView::renderFinished, this, &PreviewPane::renderFinished);
    connect(m_view, &PreviewView::foldsChanged, this, &PreviewPane::refreshFind);
    // The highlight is in document coordinates: it follows the match.
    connect(m_view, &PreviewView::layoutMoved, this, [this] {
        if (!m_highlightRects.isEmpty() && m_finder.current())
            setHighlightRects(matchRects(*m_finder.current()));
    });

    // Ctrl+A in view mode; the shortcut lives and dies with the pane's visibility,
    // and a focused text field keeps its own select-all.
    auto *selectAllKey = new QShortcut(QKeySequence::SelectAll, this);
    selectAllKey->setContext(Qt::WindowShortcut);
    connect(selectAllKey, &QShortcut::activated, this, &PreviewPane::selectAll);
}

PreviewPane::~PreviewPane() = default;

PreviewFindPanel *PreviewPane::createFindPanel(QWidget *parent)
{
    Q_ASSERT(!m_findPanel);
    m_findPanel = new PreviewFindPanel(parent);
    m_findPanel->setSurface(m_scheme.surface);
    connect(m_findPanel, &PreviewFindPanel::searchRequested, this, &PreviewPane::runFind);
    connect(m_findPanel, &PreviewFindPanel::nextRequested, this, &PreviewPane::nextMatch);
    connect(m_findPanel, &PreviewFindPanel::previousRequested, this, &PreviewPane::previousMatch);
    connect(m_findPanel, &PreviewFindPanel::closeRequested, this, &PreviewPane::findCloseRequested);
    return m_findPanel;
}

void PreviewPane::setScheme(const ColorScheme &scheme)
{
    m_scheme = scheme;
    if (m_findPanel)
        m_findPanel->setSurface(m_scheme.surface);
}

void PreviewPane::setActive(bool active)
{
    const bool shown = active && !m_active;
    m_active = active;
    if (shown)
        pullTextNow();
}

void PreviewPane::setTextSource(TextSource source)
{
    m_textSource = std::move(source);
}

void PreviewPane::pullTextNow()
{
    if (!m_textSource.revision)
        return;
    const quint64 revision = m_textSource.revision();
    if (revision != m_sourceRevision)
        setSource(m_textSource.textNow(), revision);
}

void PreviewPane::pullText()
{
    if (m_textSource.revision && m_textSource.revision() != m_sourceRevision)
        m_textSource.copyLater();
}

void PreviewPane::setSource(const QString &markdown, quint64 revision)
{
    // A copy overtaken by a newer text (a document installed while it was made).
    if (revision <= m_sourceRevision)
        return;
    m_source = markdown;
    m_sourceRevision = revision;
    m_stale = true;
    if (m_active && m_view->isVisibleTo(window()))
        render();
    emit sourceChanged(m_source);
}

void PreviewPane::render()
{
    m_stale = false;
    clearSelection();
    m_view->setMarkdown(m_source, m_currentFile());
}

// ---- Scrolling and anchors

QScrollBar *PreviewPane::scrollBar() const
{
    return m_active ? m_view->verticalScrollBar() : nullptr;
}

void PreviewPane::scrollByPage(int direction)
{
    if (QScrollBar *bar = scrollBar())
        bar->setValue(std::clamp(bar->value() + direction * bar->pageStep(), bar->minimum(), bar->maximum()));
}

void PreviewPane::scrollBy(double delta)
{
    if (QScrollBar *bar = scrollBar())
        bar->setValue(std::clamp(bar->value() + int(std::lround(delta)), bar->minimum(), bar->maximum()));
}

void PreviewPane::scrollToTop()
{
    m_view->forgetScrollPlace();
    if (QScrollBar *bar = scrollBar())
        bar->setValue(0);
}

void PreviewPane::restoreScrollOffset(double offset)
{
    QScrollBar *bar = scrollBar();
    if (!bar)
        return;
    m_view->forgetScrollPlace();
    const int wanted = int(offset);
    bar->setValue(std::clamp(wanted, bar->minimum(), bar->maximum()));
    if (wanted <= bar->maximum())
        return;
    // The view may still be laying the document out: follow its growth for a
    // moment, then the offset stays clamped to the end.
    auto *follow = new QObject(this);
    QPointer<QScrollBar> guard(bar);
    connect(bar, &QScrollBar::rangeChanged, follow, [guard, wanted, follow](int min, int max) {
        if (!guard)
            return;
        guard->setValue(std::clamp(wanted, min, max));
        if (wanted <= max)
            follow->deleteLater();
    });
    connect(bar, &QScrollBar::sliderPressed, follow, &QObject::deleteLater);
    QTimer::singleShot(1000, follow, &QObject::deleteLater);
}

void PreviewPane::scrollToAnchor(QString anchor)
{
    QScrollBar *bar = scrollBar();
    if (anchor.isEmpty() || !bar)
        return;
    anchor = anchor.toLower();
    m_view->finishBuild();
    // The place is found in the text; the view lays out what it takes to show it
    // at once, then it is scrolled to. The scroll bar learns the new height only
    // later, so its range grows to the place now.
    const auto scrollTo = [this](const QTextBlock &block, int position) {
        m_view->revealBlock(block);
        m_view->layOutAround(block, block);
        const QRectF line =
            position < 0
                ? m_view->blockRect(block)
                : m_view->rangeRects(block, position, position + 1).value(0, m_view->blockRect(block));
        jumpTo(line.top());
    };
    // A link's anchor arrives percent-encoded; GitHub's anchors keep letters of every
    // script, so the anchor as written (decoded) is tried after the encoded one.
    QStringList names{anchor};
    if (const QString decoded = QUrl::fromPercentEncoding(anchor.toUtf8()); decoded != anchor)
        names.append(decoded);
    for (const QString &name : std::as_const(names)) {
        const QTextBlock block =
            PreviewLinks::findHeadingBlock(m_view->document(), name, PreviewStyle::kBodySize);
        if (block.isValid()) {
            scrollTo(block, -1);
            return;
        }
    }
    // A footnote, or the reference a footnote leads back to: its line.
    for (const QString &name : std::as_const(names)) {
        if (const auto place = PreviewLinks::findIdAnchor(m_view->document(), name); place.block.isValid()) {
            scrollTo(place.block, place.position - place.block.position());
            return;
        }
    }
    for (const QString &name : std::as_const(names)) {
        if (scrollToAnchorProportional(name))
            return;
    }
}

void PreviewPane::jumpTo(qreal offset)
{
    QScrollBar *bar = scrollBar();
    if (!bar)
        return;
    int target = std::max(0, qRound(offset));
    // Not past the end, once the end is known; until then the scroll bar's range is
    // an estimate, and grows to the place.
    if (m_view->laidOutTo() >= m_view->document()->characterCount()) {
        const qreal end =
            m_view->document()->documentLayout()->documentSize().height() - m_view->viewport()->height();
        target = std::clamp(target, 0, std::max(bar->maximum(), qRound(end)));
    }
    bar->setMaximum(std::max(bar->maximum(), target));
    bar->setValue(target);
}

bool PreviewPane::scrollToAnchorProportional(const QString &slug)
{
    QScrollBar *bar = scrollBar();
    if (!bar)
        return false;
    const std::optional<double> fraction = PreviewLinks::headingFractionInSource(m_source, slug);
    if (!fraction)
        return false;
    const double target = *fraction * (bar->maximum() + m_view->viewport()->height());
    bar->setValue(qBound(0, int(target), bar->maximum()));
    return true;
}

// ---- Selection

void PreviewPane::setSelectionText(const std::optional<QString> &text)
{
    m_selectionText = text;
    const bool has = text && !text->isEmpty();
    if (has == m_hasSelection)
        return;
    m_hasSelection = has;
    emit hasSelectionChanged(has);
}

void PreviewPane::clearSelection()
{
    QTextCursor cursor = m_view->textCursor();
    if (cursor.hasSelection()) {
        // Setting the cursor scrolls it into view; dropping a selection must leave
        // the reader where they are.
        QSignalBlocker block(m_view);
        QScrollBar *across = m_view->horizontalScrollBar();
        QScrollBar *down = m_view->verticalScrollBar();
        const int x = across->value();
        const int y = down->value();
        cursor.clearSelection();
        m_view->setTextCursor(cursor);
        across->setValue(x);
        down->setValue(y);
    }
    setSelectionText(std::nullopt);
}

void PreviewPane::selectAll()
{
    if (!m_active)
        return;
    m_view->finishBuild();
    m_view->selectAll();
}

bool PreviewPane::copySelection()
{
    if (!m_selectionText || m_selectionText->isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(*m_selectionText);
    return true;
}

void PreviewPane::showContextMenu(const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const std::optional<QString> captured = m_contextMenuSelectionText;
    if (captured && !captured->isEmpty()) {
        QAction *copy = menu->addAction(QStringLiteral("Copy"));
        copy->setShortcut(QKeySequence::Copy);
        connect(copy, &QAction::triggered, this,
                [text = *captured] { QGuiApplication::clipboard()->setText(text); });
    }
    QAction *all = menu->addAction(QStringLiteral("Select all"));
    all->setShortcut(QKeySequence::SelectAll);
    connect(all, &QAction::triggered, this, &PreviewPane::selectAll);
    menu->popup(globalPos);
}

// ---- Find in the rendered view

void PreviewPane::resetFind()
{
    if (m_findPanel)
        m_findPanel->reset();
    clearFind();
}

void PreviewPane::updateFindPanel()
{
    if (m_findPanel)
        m_findPanel->setMatches(m_finder.count(), m_finder.currentIndex());
}

void PreviewPane::clearFind()
{
    m_findQuery.clear();
    m_finder.clear();
    setHighlightRects({});
    updateFindPanel();
}

void PreviewPane::setHighlightRects(const QList<QRectF> &rects)
{
    m_highlightRects = rects;
    m_view->setHighlightRects(rects);
    emit highlightRectsChanged();
}

QTextBlock PreviewPane::paragraphAt(int index) const
{
    if (index < 0)
        return {};
    return m_view->document()->findBlockByNumber(index);
}

void PreviewPane::runFind(const QString &query)
{
    if (!query.isEmpty())
        m_view->finishBuild();
    m_findQuery = query;
    m_finder.run(*m_view->document(), query);
    updateFindPanel();
    revealCurrentMatch();
}

// A fold opened or closed: the matches are those now shown, the place kept.
void PreviewPane::refreshFind()
{
    if (m_findQuery.isEmpty())
        return;
    const std::optional<PreviewFinder::Match> current =
        m_finder.current() ? std::optional(*m_finder.current()) : std::nullopt;
    m_finder.run(*m_view->document(), m_findQuery);
    if (current)
        m_finder.setCurrentFrom(*current);
    updateFindPanel();
    const PreviewFinder::Match *match = m_finder.current();
    setHighlightRects(match ? matchRects(*match) : QList<QRectF>());
}

QList<QRectF> PreviewPane::matchRects(const PreviewFinder::Match &match) const
{
    QList<QRectF> rects;
    for (const PreviewFinder::Match &piece : PreviewFinder::pieces(*m_view->document(), match)) {
        const QTextBlock block = paragraphAt(piece.paragraphIndex);
        if (block.isValid())
            rects += m_view->rangeRects(block, piece.start, piece.end);
    }
    return rects;
}

void PreviewPane::nextMatch()
{
    if (m_finder.isEmpty())
        return;
    m_finder.next();
    updateFindPanel();
    revealCurrentMatch();
}

void PreviewPane::previousMatch()
{
    if (m_finder.isEmpty())
        return;
    m_finder.previous();
    updateFindPanel();
    revealCurrentMatch();
}

void PreviewPane::revealCurrentMatch()
{
    const PreviewFinder::Match *current = m_finder.current();
    if (!current) {
        setHighlightRects({});
        return;
    }
    const PreviewFinder::Match match = *current;
    const QTextBlock block = paragraphAt(match.paragraphIndex);
    if (!block.isValid()) {
        setHighlightRects({});
        return;
    }
    // The view lays out what it takes to show the match (to its end, which may be
    // in a block that continues the paragraph) at once.
    const QTextDocument *document = m_view->document();
    const auto pieces = PreviewFinder::pieces(*document, match);
    m_view->layOutAround(block, pieces.empty() ? block : paragraphAt(pieces.back().paragraphIndex));
    if (scrollBar()) {
        // The match's line, not its paragraph's top: a tall code block or a long
        // paragraph would leave the match below the view.
        const QRectF line = matchRects(match).value(0, m_view->blockRect(block));
        const qreal viewport = m_view->viewport()->height();
        jumpTo(line.top() - 0.3 * (viewport - line.height()));
    }
    // After the next frame, once the scroll has been laid out.
    QPointer<PreviewPane> self(this);
    QTimer::singleShot(0, this, [self, match, document] {
        if (!self)
            return;
        const QTextBlock again = self->paragraphAt(match.paragraphIndex);
        if (!again.isValid() || again.document() != document) {
            self->setHighlightRects({});
            return;
        }
        self->setHighlightRects(self->matchRects(match));
    });
}

} // namespace quillory
