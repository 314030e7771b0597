// SPDX-License-Identifier: MIT
#include "preview/previewview.h"

#include "base/tracelog.h"
#include "markdown/markdowndocument.h"
#include "preview/previewaccessible.h"
#include "render/previewimages.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <tuple>

namespace quillory {

namespace {

// Slices stay well under the 100 ms a window may stall without feeling stuck; the
// layout of what a slice adds comes on top of it.
constexpr int kFirstSliceMs = 30;
constexpr int kSliceMs = 10;
// Texts longer than this show their opening part first: at least
// kOpeningPartLength long, and ending within the first kOpeningPartMinText (a part
// that takes in a long line, a picture given inline say, would keep the window
// waiting for its parse).
constexpr qsizetype kOpeningPartMinText = 256 * 1024;
constexpr qsizetype kOpeningPartLength = 32 * 1024;
// A reveal further below the layout than this many characters passes over the text
// between for now; this many screens around the place are laid out with it.
constexpr int kGapMinChars = 100'000;
constexpr int kScreensAroundReveal = 3;

// Puts the scroll bar back where it was on leaving the scope.
class KeptScroll
{
public:
    explicit KeptScroll(QScrollBar *bar) : m_bar(bar), m_value(bar->value()) {}
    ~KeptScroll()
    {
        if (m_bar->value() == m_value)
            return;
        m_bar->setMaximum(std::max(m_bar->maximum(), m_value));
        m_bar->setValue(m_value);
    }
    KeptScroll(const KeptScroll &) = delete;
    KeptScroll &operator=(const KeptScroll &) = delete;

private:
    QScrollBar *m_bar;
    int m_value;
};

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

PreviewView::PreviewView(QWidget *parent)
    : QTextBrowser(parent)
    , m_images(new PreviewImages(this))
    // The builder keeps to the slice's time itself (buildSome) and yields after it.
    , m_build(SlicedTask::Budget::fixed(kSliceMs * 1'000'000), {{}, [this] { return buildSlice(); }, {}},
              SlicedTask::Next::Timer)
    , m_layout({[this] { return viewport()->height(); }, [this] { return verticalScrollBar()->value(); },
                [this] { return m_restoreScroll; }, [this] { return !m_gaps.empty(); }})
{
    setObjectName(QStringLiteral("preview"));
    PreviewAccessible::install();
    setAccessibleName(QStringLiteral("Rendered document"));
    setAccessibleDescription(QStringLiteral("The Markdown document as it reads, not editable"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    // The screen keeps the keyboard focus in view mode; the view is driven by mouse.
    setFocusPolicy(Qt::NoFocus);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    m_highlightLayer = new HighlightLayer(this);
    m_restoreTimer.setSingleShot(true);
    m_restoreTimer.setInterval(0);
    connect(&m_restoreTimer, &QTimer::timeout, this, &PreviewView::restoreScroll);
    m_gapTimer.setInterval(LazyLayout::kTimerMs);
    connect(&m_gapTimer, &QTimer::timeout, this, [this] {
        if (!closeSomeGap())
            m_gapTimer.stop();
    });
    connect(this, &QTextEdit::selectionChanged, this, [this] { emit selectionTextChanged(selectionText()); });
    // Boxes, folds and code are kept by block number.
    connect(m_images, &PreviewImages::blocksAdded, this, [this](QTextDocument *doc, int block, int count) {
        if (doc == document()) {
            PreviewDocumentBuilder::blocksAdded(m_shownBoxes, m_shownFolds, block, count);
            m_codeColours.blocksAdded(block, count);
            for (Gap &gap : m_gaps) {
                if (block >= gap.first && block < gap.end) {
                    // A picture's own row in text passed over is passed over too.
                    QTextBlock added = doc->findBlockByNumber(block + 1);
                    for (int i = 0; i < count && added.isValid(); ++i, added = added.next()) {
                        added.setUserState(PreviewDocumentBuilder::kLaidOutLaterState);
                        added.setVisible(false);
                    }
                }
                gap.first += gap.first > block ? count : 0;
                gap.end += gap.end > block ? count : 0;
            }
        } else if (m_builder && doc == m_pending) {
            m_builder->blocksAdded(block, count);
        }
    });
    // Code coloured on the worker is laid out again with its colours. Qt's layout
    // then goes back to its smallest steps; its own steps grow them again. The
    // blocks were painted without their colours.
    connect(&m_codeColours, &PreviewCodeColours::coloured, this, [this] {
        m_layout.letQtStepAgain();
        viewport()->update();
    });
    connect(&m_layout, &LazyLayout::resumed, this, [this] {
        m_rendering = true;
        scheduleRenderCheck();
    });
    connect(&m_layout, &LazyLayout::stepped, this, &PreviewView::scheduleRenderCheck);
    connect(&m_layout, &LazyLayout::advanced, m_images, &PreviewImages::setLaidOutTo);
    connect(&m_layout, &LazyLayout::jumpReached, this, [this] { viewport()->update(); });
    m_discardThread.setObjectName(QStringLiteral("preview-discard"));
    m_discardThread.start(QThread::LowPriority);
    showDocument(newDocument());
}

PreviewView::~PreviewView()
{
    // The image cursors go before their document leaves for the other thread.
    m_images->resetPending();
    discardBuild();
    m_discardThread.quit();
    m_discardThread.wait();
}

QTextDocument *PreviewView::newDocument()
{
    // Parented to the view, as QTextBrowser's own document is, so resources load
    // the same way.
    auto *doc = new QTextDocument(this);
    doc->setDocumentMargin(kPadding);
    doc->setIndentWidth(24);
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(font());
    return doc;
}

void PreviewView::showDocument(QTextDocument *doc)
{
    // QTextBrowser deletes the document it made itself when another one is set.
    QTextDocument *old = document()->parent() == this ? document() : nullptr;
    // The layout Qt makes for a document without a page size lays out far more than
    // the first screen, so the width comes first.
    doc->setPageSize(QSizeF(viewport()->width(), -1));
    setDocument(doc);
    // Qt lays out the rest of a document in the background in steps that grow to
    // 200 000 characters, which stalls the window for a long moment on large
    // documents: the layout goes only a few screens ahead of the reader, in short
    // steps.
    m_layout.attach(doc);
    m_gaps.clear();
    m_gapTimer.stop();
    m_gapCarry = 0;
    m_images->setLaidOutTo(0);
    connect(doc, &QTextDocument::contentsChange, this,
            [this](int from, int, int) { m_layout.documentChanged(from); });
    discardDocument(old);
}

void PreviewView::discardBuild()
{
    if (m_builder)
        discardLater(m_builder->releaseNodes());
    m_builder.reset();
    discardDocument(std::exchange(m_pending, nullptr));
}

void PreviewView::discardLater(PreviewDocumentBuilder::Nodes nodes)
{
    // Freeing a large tree takes a third of a second: a worker does it, which also
    // costs less than freeing it here a little at a time (10 MB document: about
    // 0.15 s less processor time in all).
    if (!nodes || nodes.use_count() > 1)
        return;
    auto taken = std::make_shared<std::deque<MarkdownNode>>(nodes->takeNodes());
    nodes.reset();
    QThreadPool::globalInstance()->start([taken = std::move(taken)] { taken->clear(); });
}

void PreviewView::discardDocument(QTextDocument *doc)
{
    if (!doc)
        return;
    // Freeing a large document takes long; another thread does it.
    doc->disconnect(this);
    m_layout.release(doc);
    doc->setParent(nullptr);
    doc->moveToThread(&m_discardThread);
    doc->deleteLater();
}

PreviewDocumentBuilder PreviewView::makeBuilder(QTextDocument *doc)
{
    PreviewDocumentBuilder builder(doc, m_style);
    builder.setImageHandler(
        [this](QTextCursor &cursor, const MarkdownNode &image, const QTextCharFormat &format) {
            m_images->insertImage(cursor, image, format);
        });
    return builder;
}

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

// The first part of the document is built into a fresh document and shown at once.
// When more is left, the whole document is built again into a second document in
// slices while the first is shown, and replaces it when it is whole: content added
// to a shown document is laid out at once, which made every slice slow.
void PreviewView::setMarkdown(const QString &markdown, const std::optional<QString> &documentFile)
{
    m_restoreScroll = verticalScrollBar()->value();
    m_rendering = true;
    emit renderProgress(0, 0);
    m_build.cancel();
    m_restoreTimer.stop();
    // The image cursors go before their document leaves for the other thread.
    m_images->resetPending();
    discardBuild();
    if (documentFile != m_foldsFile || !documentFile)
        m_folded.clear();
    m_foldsFile = documentFile;
    m_images->setDocumentFile(documentFile);
    m_images->setMaxWidth(imageWidthLimit());
    // The tree is made on a worker thread and handed over node by node, so building
    // starts as soon as the parser has read the text. The code of a long text is
    // coloured as it comes to be shown (m_codeColours), not all of it by the parse.
    const auto colours = markdown.size() > kOpeningPartMinText ? MarkdownParser::CodeColours::Later
                                                               : MarkdownParser::CodeColours::Now;
    const auto nodes = MarkdownDocument::parseInBackground(markdown, colours);
    // The parser reads the whole text before it hands over the first node, which
    // takes seconds for a long one: the first screen comes from its opening part,
    // parsed on its own, and the whole document follows.
    const qsizetype openingEnd =
        markdown.size() > kOpeningPartMinText
            ? MarkdownDocument::openingPartEnd(markdown, kOpeningPartLength, kOpeningPartMinText)
            : -1;

    QTextDocument *first = newDocument();
    m_images->setDocument(first);
    bool whole = false;
    {
        PreviewDocumentBuilder builder = makeBuilder(first);
        if (openingEnd > 0) {
            builder.start(MarkdownDocument::parseInBackground(markdown.first(openingEnd)));
        } else {
            // A long text with no place to cut an opening part (one giant paragraph
            // or code block): the window does not wait for the whole parse, and the
            // document is shown once it is built.
            builder.setWaitForFirstNode(markdown.size() <= kOpeningPartMinText);
            builder.start(nodes);
        }
        whole = builder.buildSome(kFirstSliceMs) && openingEnd < 0;
        m_shownBoxes = builder.boxes();
        m_shownFolds = builder.folds();
    }
    m_codeColours.reset(m_shownBoxes, m_style.dark);
    showDocument(first);
    tracelog::mark("preview-first-part");
    applyFolds();
    m_lastSeenScroll = verticalScrollBar()->value();
    restoreScroll();
    if (whole) {
        emit buildFinished();
        scheduleRenderCheck();
        return;
    }
    m_images->resetPending();
    m_pending = newDocument();
    m_images->setDocument(m_pending);
    m_builder = std::make_unique<PreviewDocumentBuilder>(makeBuilder(m_pending));
    m_builder->setOneEdit(true);
    // The window does not wait for the parser: slices build nothing until it is there.
    m_builder->setWaitForFirstNode(false);
    m_builder->start(nodes);
    m_build.schedule();
}

void PreviewView::showPendingDocument()
{
    // The reader's place in the first part carries over: both documents begin alike.
    QScrollBar *bar = verticalScrollBar();
    const int offset = bar->value();
    const bool keep = m_restoreScroll < 0 || offset != m_lastSeenScroll;
    // So is a selection made in it. Only its offsets are kept: the shown document
    // goes to the freeing thread, and no cursor may still point into it.
    const auto [anchor, position] = [this] {
        const QTextCursor selected = textCursor();
        return std::pair{selected.anchor(), selected.position()};
    }();
    m_shownBoxes = m_builder->boxes();
    m_shownFolds = m_builder->folds();
    m_codeColours.reset(m_shownBoxes, m_style.dark);
    discardLater(m_builder->releaseNodes());
    m_builder.reset();
    showDocument(std::exchange(m_pending, nullptr));
    applyFolds();
    if (anchor != position) {
        QTextCursor kept(document());
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(kept);
    }
    if (keep) {
        m_restoreScroll = -1;
        bar->setMaximum(std::max(bar->maximum(), offset));
        bar->setValue(offset);
    }
    m_lastSeenScroll = bar->value();
    // The layout of the first screen comes with the next paint; going back to an
    // earlier place waits for a later turn.
    m_restoreTimer.start();
    viewport()->update();
    scheduleRenderCheck();
    tracelog::mark("preview-whole");
    emit buildFinished();
}

void PreviewView::layOutAround(const QTextBlock &first, const QTextBlock &last)
{
    if (!first.isValid() || !last.isValid() || first.document() != document() ||
        last.document() != document())
        return;
    QTextDocument *doc = document();
    // The text of a few screens, at the height per character of what is laid out.
    const qreal perPixel = m_layout.laidOutHeight() > 0 ? m_layout.position() / m_layout.laidOutHeight() : 0;
    const int screens = std::max(2000, int(kScreensAroundReveal * viewport()->height() * perPixel));
    const int from = std::max(0, first.position() - screens);
    const int to = std::min(doc->characterCount() - 1, last.position() + last.length() + screens);
    if (!m_gaps.empty()) {
        // Gaps change only with the layout at its end (a change while Qt lays out
        // in steps leaves blocks past its steps without their lines).
        doc->documentLayout()->documentSize();
        // A place passed over: it and the text around it are shown.
        for (const int number : {first.blockNumber(), last.blockNumber()}) {
            const int index = gapOf(number);
            if (index < 0)
                continue;
            const Gap &gap = m_gaps[size_t(index)];
            const int start = topLevelBlock(doc->findBlock(from), gap.first).blockNumber();
            const int end = doc->findBlock(to).blockNumber() + 1;
            closeGapPart(size_t(index), std::min(start, number), std::max(end, number + 1));
        }
    } else if (first.position() - m_layout.position() > kGapMinChars && !m_layout.isLaidOutToEnd()) {
        // Far below the layout: the text between, and what follows, is passed over.
        const int start = topLevelBlock(doc->findBlock(from), 0).blockNumber();
        openGaps(start, std::max(doc->findBlock(to).blockNumber() + 1, last.blockNumber() + 1));
    }
    // Asking for a block's place lays the document out up to it.
    const qreal below = blockRect(last).bottom() + viewport()->height();
    QTextBlock end = last;
    while (end.next().isValid() && blockRect(end).bottom() < below)
        end = end.next();
    if (end.position() + end.length() > m_layout.position())
        m_layout.noteLaidOut(end.position() + end.length(),
                             std::max(m_layout.laidOutHeight(), blockRect(end).bottom()));
    m_images->setLaidOutTo(m_layout.position());
    m_layout.forgetJump();
    viewport()->update();
    m_layout.runWaitingIfReached();
    scheduleRenderCheck();
}

void PreviewView::openGaps(int first, int end)
{
    const KeptScroll kept(verticalScrollBar());
    QTextDocument *doc = document();
    // Where Qt's layout has got to: the first block shown without its lines.
    QTextBlock frontier = doc->findBlock(m_layout.position());
    while (frontier.isValid() && frontier.blockNumber() < first &&
           (!frontier.isVisible() || frontier.layout()->lineCount() > 0))
        frontier = frontier.next();
    const QTextBlock lastBlock = doc->lastBlock();
    const qreal perChar = m_layout.position() > 0 ? m_layout.laidOutHeight() / m_layout.position() : 0;
    // Blocks past the layout's end are hidden without telling the layout: it has
    // not been there yet, and reads them as it gets there.
    std::vector<Gap> gaps;
    const auto hide = [&](int from, int to) {
        if (from >= to)
            return;
        QTextBlock block = doc->findBlockByNumber(from);
        for (; block.isValid() && block.blockNumber() < to; block = block.next()) {
            block.setUserState(PreviewDocumentBuilder::kLaidOutLaterState);
            block.setVisible(false);
        }
        gaps.push_back({from, to, 0, doc->findBlockByNumber(to).blockFormat().topMargin()});
    };
    hide(frontier.blockNumber(), first);
    hide(end, lastBlock.blockNumber());
    // Qt lays out what is left to its end; the gaps cost nothing but their tables
    // (their frames stay).
    doc->documentLayout()->documentSize();
    for (Gap &gap : gaps) {
        // The room the text is estimated to take, less what it still takes.
        const QTextBlock after = doc->findBlockByNumber(gap.end);
        const qreal chars = after.position() - doc->findBlockByNumber(gap.first).position();
        const qreal taken = blockRect(after).top() - bottomBefore(gap.first);
        gap.room = std::round(std::max<qreal>(0, chars * perChar - taken));
        keepGap(gap);
    }
    m_layout.noteLaidOut(doc->characterCount() - 1, doc->documentLayout()->documentSize().height());
    m_gapTimer.start();
}

void PreviewView::closeGapPart(size_t index, int from, int to)
{
    // While the room moves, the document is shorter for a moment: the scroll bar
    // would keep the shorter range's end.
    const KeptScroll kept(verticalScrollBar());
    QTextDocument *doc = document();
    const Gap gap = m_gaps[index];
    m_gaps.erase(m_gaps.begin() + std::ptrdiff_t(index));
    from = std::max(from, gap.first);
    to = std::min(to, gap.end);
    const QTextBlock first = doc->findBlockByNumber(from);
    const QTextBlock after = doc->findBlockByNumber(to);
    const qreal all =
        doc->findBlockByNumber(gap.end).position() - doc->findBlockByNumber(gap.first).position();
    const qreal earlierChars = first.position() - doc->findBlockByNumber(gap.first).position();
    const qreal laterChars = doc->findBlockByNumber(gap.end).position() - after.position();
    const qreal margin = first.blockFormat().topMargin();
    // What is left of the gap keeps its share of the room, by its length. The
    // shown blocks and the room are separate changes: one spanning the rest of the
    // gap would have Qt lay its tables out again.
    const Gap later{to, gap.end, all > 0 ? std::round(gap.room * laterChars / all) : 0, gap.margin};
    const Gap earlier{gap.first, from, all > 0 ? std::round(gap.room * earlierChars / all) : 0, margin};
    if (to < gap.end)
        keepGap(later);
    else
        setGapRoom({gap.first, gap.end, 0, gap.margin});
    QTextCursor edit(doc);
    edit.beginEditBlock();
    if (gap.first < from)
        keepGap(earlier);
    for (QTextBlock block = first; block.isValid() && block != after; block = block.next()) {
        block.setUserState(-1);
        block.setVisible(!isFoldedAway(block.blockNumber()));
    }
    doc->markContentsDirty(first.position(), after.position() - first.position());
    edit.endEditBlock();
}

bool PreviewView::closeSomeGap()
{
    if (m_gaps.empty())
        return false;
    // Only with the layout at its end (after a new width, Qt lays out again).
    if (!m_layout.isLaidOutToEnd())
        return true;
    QElapsedTimer timer;
    timer.start();
    QTextDocument *doc = document();
    QScrollBar *bar = verticalScrollBar();
    // From the top down: every step has Qt lay out again all that follows what it
    // shows, which is then little more than the gaps below (passed over cheaply).
    const Gap gap = m_gaps.front();
    QTextBlock block = doc->findBlockByNumber(gap.first);
    int chars = 0;
    while (block.isValid() && block.blockNumber() < gap.end && chars < m_gapStepChars) {
        chars += block.length();
        block = block.next();
    }
    // The reader below what changes keeps the place read.
    const QTextBlock holder = doc->findBlockByNumber(gap.end);
    const qreal before = blockRect(holder).top();
    const bool keepPlace = bar->value() >= before - 1;
    closeGapPart(0, gap.first, block.isValid() ? block.blockNumber() : gap.end);
    if (keepPlace) {
        m_gapCarry += blockRect(holder).top() - before;
        const int moved = qRound(m_gapCarry);
        if (moved != 0) {
            m_gapCarry -= moved;
            bar->setMaximum(std::max(bar->maximum(), bar->value() + moved));
            bar->setValue(bar->value() + moved);
        }
    }
    m_layout.setLaidOutHeight(doc->documentLayout()->documentSize().height());
    viewport()->update();
    emit layoutMoved();
    // Every step moves all that follows in the layout, however little it shows:
    // steps are larger than the layout's own, and grow while they are quick.
    const qint64 elapsed = timer.elapsed();
    if (elapsed < LazyLayout::kStepMs)
        m_gapStepChars = std::min(m_gapStepChars * 3 / 2, 64'000);
    else if (elapsed > 2 * LazyLayout::kStepMs)
        m_gapStepChars = std::max(4000, m_gapStepChars / 2);
    return true;
}

void PreviewView::keepGap(const Gap &gap)
{
    m_gaps.insert(std::upper_bound(m_gaps.begin(), m_gaps.end(), gap,
                                   [](const Gap &a, const Gap &b) { return a.first < b.first; }),
                  gap);
    setGapRoom(gap);
}

void PreviewView::setGapRoom(const Gap &gap)
{
    QTextBlock block = document()->findBlockByNumber(gap.end);
    if (!block.isValid() || block.blockFormat().topMargin() == gap.margin + gap.room)
        return;
    QTextBlockFormat format = block.blockFormat();
    format.setTopMargin(gap.margin + gap.room);
    QTextCursor(block).setBlockFormat(format);
}

int PreviewView::gapOf(int number) const
{
    for (size_t i = 0; i < m_gaps.size(); ++i) {
        if (number >= m_gaps[i].first && number < m_gaps[i].end)
            return int(i);
    }
    return -1;
}

bool PreviewView::isFoldedAway(int number) const
{
    for (int i = 0; i < foldCount(); ++i) {
        const auto &fold = m_shownFolds[size_t(i)];
        if (isFolded(i) && number >= fold.firstBlock && number <= fold.lastBlock)
            return true;
    }
    return false;
}

qreal PreviewView::bottomBefore(int number) const
{
    QTextBlock block = document()->findBlockByNumber(number).previous();
    while (block.isValid() && !block.isVisible())
        block = block.previous();
    return block.isValid() ? blockRect(block).bottom() : 0;
}

QTextBlock PreviewView::topLevelBlock(QTextBlock block, int lowest) const
{
    const QTextFrame *root = document()->rootFrame();
    while (block.isValid() && block.blockNumber() > lowest && QTextCursor(block).currentFrame() != root)
        block = block.previous();
    return block;
}

void PreviewView::scheduleRenderCheck()
{
    if (m_renderCheckScheduled || !m_rendering)
        return;
    m_renderCheckScheduled = true;
    QTimer::singleShot(0, this, &PreviewView::checkRender);
}

void PreviewView::checkRender()
{
    m_renderCheckScheduled = false;
    if (!m_rendering)
        return;
    if (isBuilding()) {
        emit renderProgress(0, 0);
        return;
    }
    const bool laidOutToEnd = m_layout.isLaidOutToEnd();
    if (laidOutToEnd || m_layout.isResting()) {
        m_rendering = false;
        m_images->setLaidOutTo(m_layout.laidOutTo());
        tracelog::mark(laidOutToEnd ? "preview-laid-out" : "preview-layout-rests");
        emit renderFinished();
        // Laid out to the end by someone else's asking: whoever waited gets there.
        if (laidOutToEnd && m_layout.isWaited())
            m_layout.runWaiting();
        return;
    }
    const int total =
        m_layout.waitedPosition() >= 0 ? m_layout.waitedPosition() : document()->characterCount();
    emit renderProgress(std::min(m_layout.position(), total), total);
}

void PreviewView::restoreScroll()
{
    QScrollBar *bar = verticalScrollBar();
    if (m_restoreScroll >= 0 && bar->value() != m_lastSeenScroll)
        m_restoreScroll = -1; // moved by someone else: their offset wins
    if (m_restoreScroll == bar->value())
        m_restoreScroll = -1;
    if (m_restoreScroll >= 0 && !isBuilding()) {
        // Going there at once would lay out everything above it in one go: the
        // layout first gets there in short steps.
        m_layout.layOutSomeMore();
        const bool laidOut = m_layout.position() >= document()->characterCount() ||
                             m_layout.laidOutHeight() >= m_restoreScroll + viewport()->height();
        if (laidOut) {
            bar->setMaximum(std::max(bar->maximum(), m_restoreScroll));
            bar->setValue(m_restoreScroll);
            m_restoreScroll = -1;
        } else {
            m_restoreTimer.start();
        }
    }
    m_lastSeenScroll = bar->value();
}

SlicedTask::Progress PreviewView::buildSlice()
{
    if (!isBuilding())
        return SlicedTask::Progress::Done;
    // The last step of a long document's build (closing its one edit, when Qt goes
    // over the whole document) takes most of a turn: the document is shown on the
    // next one.
    if (m_builder->isFinished()) {
        showPendingDocument();
        return SlicedTask::Progress::Done;
    }
    m_builder->buildSome(kSliceMs);
    return SlicedTask::Progress::Yield;
}

void PreviewView::finishBuild()
{
    if (!isBuilding())
        return;
    m_build.cancel();
    if (!m_builder->isFinished())
        m_builder->buildAll();
    showPendingDocument();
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
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    bool folded = false;
    if (std::find(m_folded.begin(), m_folded.end(), true) != m_folded.end()) {
        for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
             block = block.next()) {
            if (!PreviewDocumentBuilder::isShown(block)) {
                folded = true;
                break;
            }
        }
    }
    if (!folded)
        return PreviewDocumentBuilder::readableText(cursor.selection().toPlainText());
    // Folded text is not copied: the shown blocks' part of the selection, a line each.
    QStringList lines;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        if (!PreviewDocumentBuilder::isShown(block))
            continue;
        QTextCursor piece(document());
        piece.setPosition(std::max(start, block.position()));
        piece.setPosition(std::min(end, block.position() + block.length() - 1), QTextCursor::KeepAnchor);
        lines << piece.selection().toPlainText();
    }
    return PreviewDocumentBuilder::readableText(lines.join(QLatin1Char('\n')));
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
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRectF visible = QRectF(viewport()->rect()).translated(scroll);
    if (m_layout.isFarAhead(visible.top())) {
        // The reader jumped far below the layout (the scroll bar's length is an
        // estimate): the place stays empty until the layout gets there.
        m_layout.waitForJump(visible.bottom());
        return;
    }
    const auto [firstBlock, lastBlock] = visibleBlocks(visible);
    // The code of a long document gets its colours on a worker when it is first
    // painted (they arrive through PreviewCodeColours::coloured).
    m_codeColours.colour(document(), firstBlock, lastBlock);
    {
        QPainter painter(viewport());
        paintBoxes(painter, scroll, firstBlock, lastBlock);
    }
    QTextBrowser::paintEvent(event);
    QPainter painter(viewport());
    paintListMarkers(painter, scroll, firstBlock, lastBlock);
}

std::pair<int, int> PreviewView::visibleBlocks(const QRectF &visible) const
{
    // Only the visible part is measured, so painting never lays out the whole
    // document. Qt's hit test is no help here: a point between blocks (in a
    // table's padding, under a paragraph) makes it run on to the end of the
    // document, making a text layout for every block on the way, and answer with
    // the last block.
    const QTextDocument *doc = document();
    auto *layout = doc->documentLayout();
    const auto laidOut = [](const QTextBlock &block) { return block.layout()->lineCount() > 0; };
    // Qt lays out in order: among the blocks laid out, the first that reaches into
    // the visible part; or else the first block not laid out yet.
    int low = 0;
    int high = doc->blockCount() - 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QTextBlock block = doc->findBlockByNumber(middle);
        if (laidOut(block) && layout->blockBoundingRect(block).bottom() < visible.top())
            low = middle + 1;
        else
            high = middle;
    }
    // Then on while blocks begin above the bottom edge. Measuring a block lays the
    // document out up to it, a little past the end of the layout at a time; the
    // paint never asks for a place far below that (see isFarAhead).
    constexpr int kMostBlocks = 5000;
    QTextBlock first;
    QTextBlock last;
    int walked = 0;
    for (QTextBlock block = doc->findBlockByNumber(low); block.isValid() && walked < kMostBlocks;
         block = block.next(), ++walked) {
        if (!block.isVisible())
            continue;
        const QRectF rect = layout->blockBoundingRect(block);
        if (rect.bottom() < visible.top())
            continue;
        if (rect.top() > visible.bottom())
            break;
        if (!first.isValid())
            first = block;
        last = block;
    }
    if (!first.isValid())
        first = last = doc->findBlockByNumber(low);
    return {std::max(0, first.blockNumber() - 1), last.blockNumber() + 1};
}

void PreviewView::paintBoxes(QPainter &painter, const QPointF &scroll, int firstBlock, int lastBlock)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const auto &box : m_shownBoxes) {
        if (box.lastBlock < firstBlock || box.firstBlock > lastBlock)
            continue;
        const QRectF rect = boxRect(box);
        if (rect.isEmpty())
            continue;
        const bool code = box.kind == PreviewDocumentBuilder::BoxKind::Code;
        painter.setBrush(code ? m_style.codeBackground : m_style.quoteBackground);
        const qreal radius = code ? 6 : 4;
        painter.drawRoundedRect(rect.translated(-scroll), radius, radius);
        if (box.accent.isValid()) {
            // An alert's bar down the left edge, clipped to the box's rounding.
            QPainterPath shape;
            shape.addRoundedRect(rect.translated(-scroll), radius, radius);
            painter.save();
            painter.setClipPath(shape);
            painter.setBrush(box.accent);
            QRectF bar = rect.translated(-scroll);
            bar.setWidth(PreviewDocumentBuilder::kAlertBar);
            painter.drawRect(bar);
            painter.restore();
        }
    }
}

void PreviewView::paintListMarkers(QPainter &painter, const QPointF &scroll, int firstBlock, int lastBlock)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-scroll);
    auto *layout = document()->documentLayout();
    constexpr qreal kGap = 8; // between the marker and the item's text
    for (QTextBlock block = document()->findBlockByNumber(firstBlock);
         block.isValid() && block.blockNumber() <= lastBlock; block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const bool fold = format.hasProperty(PreviewDocumentBuilder::kFoldProperty);
        if ((!fold && !format.hasProperty(PreviewDocumentBuilder::kListMarkerProperty)) || !block.isVisible())
            continue;
        const QTextLayout *textLayout = block.layout();
        if (!textLayout || textLayout->lineCount() == 0)
            continue;
        const QRectF rect = layout->blockBoundingRect(block);
        const QTextLine line = textLayout->lineAt(0);
        if (fold) {
            paintFoldMarker(painter, block, rect, line);
            if (!format.hasProperty(PreviewDocumentBuilder::kListMarkerProperty))
                continue;
        }
        // A summary's text starts after its fold marker; the item's marker goes before both.
        const qreal right =
            rect.left() + line.x() - kGap - (fold ? PreviewDocumentBuilder::kFoldMarkerWidth : 0);
        const qreal middle = rect.top() + line.y() + line.height() / 2;
        const QString marker = format.stringProperty(PreviewDocumentBuilder::kListMarkerProperty);
        if (format.marker() != QTextBlockFormat::MarkerType::NoMarker) {
            // A task: its check box takes the bullet's place.
            QStyleOptionButton option;
            option.initFrom(this);
            option.rect = QRect(int(right - 14), int(middle - 7), 14, 14);
            option.state = QStyle::State_Enabled |
                           (format.marker() == QTextBlockFormat::MarkerType::Checked ? QStyle::State_On
                                                                                     : QStyle::State_Off);
            style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
            continue;
        }
        if (marker == u"disc" || marker == u"circle") {
            painter.setPen(marker == u"circle" ? QPen(m_style.text, 1) : QPen(Qt::NoPen));
            painter.setBrush(marker == u"circle" ? QBrush(Qt::NoBrush) : QBrush(m_style.text));
            painter.drawEllipse(QPointF(right - 3, middle), 2.75, 2.75);
        } else if (marker == u"square") {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_style.text);
            painter.drawRect(QRectF(right - 5.5, middle - 2.5, 5, 5));
        } else {
            const QFont font = block.charFormat().font();
            painter.setFont(font);
            painter.setPen(m_style.text);
            const qreal width = QFontMetricsF(font).horizontalAdvance(marker);
            painter.drawText(QPointF(right - width, rect.top() + line.y() + line.ascent()), marker);
        }
    }
}

void PreviewView::paintFoldMarker(QPainter &painter, const QTextBlock &block, const QRectF &rect,
                                  const QTextLine &line)
{
    // A small triangle in the room before the summary's text: pointing at the text
    // while folded, down while open.
    const int fold = block.blockFormat().intProperty(PreviewDocumentBuilder::kFoldProperty);
    const qreal left = rect.left() + line.x() - PreviewDocumentBuilder::kFoldMarkerWidth + 2;
    const qreal middle = rect.top() + line.y() + line.height() / 2;
    QPolygonF triangle;
    if (isFolded(fold))
        triangle << QPointF(left + 2, middle - 5) << QPointF(left + 10, middle)
                 << QPointF(left + 2, middle + 5);
    else
        triangle << QPointF(left, middle - 3) << QPointF(left + 10, middle - 3)
                 << QPointF(left + 5, middle + 4);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.text);
    painter.drawPolygon(triangle);
    painter.restore();
}

bool PreviewView::isFolded(int fold) const
{
    return fold >= 0 && size_t(fold) < m_folded.size() && m_folded[size_t(fold)];
}

void PreviewView::setFolded(int fold, bool folded)
{
    if (fold < 0 || fold >= foldCount() || isFolded(fold) == folded)
        return;
    if (m_folded.size() <= size_t(fold))
        m_folded.resize(size_t(fold) + 1, false);
    m_folded[size_t(fold)] = folded;
    applyFolds();
    // The marker changes even when the fold holds nothing.
    viewport()->update();
}

void PreviewView::revealBlock(const QTextBlock &block)
{
    if (!block.isValid() || block.isVisible())
        return;
    const int number = block.blockNumber();
    for (int i = 0; i < foldCount(); ++i) {
        const auto &fold = m_shownFolds[size_t(i)];
        if (number >= fold.firstBlock && number <= fold.lastBlock)
            setFolded(i, false);
    }
}

// Hides the blocks of folded folds and shows the others' again. Folds nest, so a
// block is hidden when any fold holding it is folded.
void PreviewView::applyFolds()
{
    // Only the blocks of folds change; walking every block between the first fold
    // and the last took a long turn on large documents.
    std::vector<std::pair<int, int>> ranges;
    int low = std::numeric_limits<int>::max();
    int high = -1;
    for (const auto &fold : m_shownFolds) {
        if (fold.firstBlock <= fold.lastBlock) {
            ranges.emplace_back(fold.firstBlock, fold.lastBlock);
            low = std::min(low, fold.firstBlock);
            high = std::max(high, fold.lastBlock);
        }
    }
    if (high < low)
        return;
    std::vector<bool> hidden(size_t(high - low + 1), false);
    for (int i = 0; i < foldCount(); ++i) {
        const auto &fold = m_shownFolds[size_t(i)];
        if (isFolded(i))
            std::fill(hidden.begin() + (fold.firstBlock - low), hidden.begin() + (fold.lastBlock - low + 1),
                      true);
    }
    std::sort(ranges.begin(), ranges.end());
    QTextDocument *doc = document();
    int from = -1;
    int to = -1;
    int done = -1; // the last block number set so far
    for (const auto &[first, last] : ranges) {
        int number = std::max(first, done + 1);
        QTextBlock block = doc->findBlockByNumber(number);
        for (; block.isValid() && number <= last; block = block.next(), ++number) {
            const bool visible = !hidden[size_t(number - low)];
            // Shown as its folds say once its gap closes.
            if (block.isVisible() == visible ||
                block.userState() == PreviewDocumentBuilder::kLaidOutLaterState)
                continue;
            block.setVisible(visible);
            if (from < 0 || block.position() < from)
                from = block.position();
            to = std::max(to, block.position() + block.length());
        }
        done = std::max(done, last);
    }
    if (from < 0)
        return;
    collapseFoldedTables(from, to);
    doc->markContentsDirty(from, to - from);
    m_layout.laidOutOnlyTo(from);
    viewport()->update();
    if (textCursor().hasSelection())
        emit selectionTextChanged(selectionText());
    emit foldsChanged();
}

void PreviewView::collapseFoldedTables(int from, int to)
{
    constexpr int kCollapsed = QTextFormat::UserProperty + 100;
    for (QTextFrame *frame : document()->rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table || table->lastPosition() < from || table->firstPosition() > to)
            continue;
        const bool hidden = !PreviewDocumentBuilder::isShown(document()->findBlock(table->firstPosition()));
        QTextTableFormat format = table->format();
        if (format.boolProperty(kCollapsed) == hidden)
            continue;
        format.setProperty(kCollapsed, hidden);
        format.setBottomMargin(hidden ? 0 : PreviewDocumentBuilder::kTableSpaceBelow);
        table->setFormat(format);
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                const qreal padding = hidden ? 0 : PreviewDocumentBuilder::kCellPaddingY;
                cellFormat.setTopPadding(padding);
                cellFormat.setBottomPadding(padding);
                cellFormat.setBottomBorder(hidden ? 0 : PreviewDocumentBuilder::kCellRule);
                cell.setFormat(cellFormat);
            }
        }
    }
}

bool PreviewView::toggleFoldAt(QPoint point)
{
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QPointF at = QPointF(point) + scroll;
    const int position = document()->documentLayout()->hitTest(at, Qt::FuzzyHit);
    const QTextBlock block = document()->findBlock(std::max(0, position));
    if (!block.isValid() || !block.isVisible() ||
        !block.blockFormat().hasProperty(PreviewDocumentBuilder::kFoldProperty))
        return false;
    const QRectF rect = blockRect(block);
    if (at.y() < rect.top() || at.y() > rect.bottom())
        return false;
    const int fold = block.blockFormat().intProperty(PreviewDocumentBuilder::kFoldProperty);
    if (fold >= foldCount())
        return false;
    setFolded(fold, !isFolded(fold));
    return true;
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
        if (!textLayout || !block.isVisible())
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
    // Qt lays the whole document out again whenever the old width differs, even
    // when the text keeps its width; a view shown again (after edit mode) reports
    // no old size at all. Only a new width for the text warrants it.
    const qreal pageWidth = document()->pageSize().width();
    if (pageWidth == viewport()->width() && event->oldSize().width() != event->size().width()) {
        QResizeEvent sameWidth(event->size(), QSize(event->size().width(), event->oldSize().height()));
        QTextBrowser::resizeEvent(&sameWidth);
    } else {
        QTextBrowser::resizeEvent(event);
    }
    if (document()->pageSize().width() != pageWidth)
        m_layout.restart();
    else
        m_layout.resumeIfNeeded();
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
    // A place jumped to and left again is no longer waited for; the paint of the
    // new one asks again if it is far.
    m_layout.forgetJump();
    m_layout.resumeIfNeeded();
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

void PreviewView::mouseMoveEvent(QMouseEvent *event)
{
    // Under the pointer, Qt looks for a link, which lays the document out to there.
    if (m_layout.isFarAhead(event->position().y() + verticalScrollBar()->value()))
        return;
    QTextBrowser::mouseMoveEvent(event);
}

void PreviewView::mousePressEvent(QMouseEvent *event)
{
    if (m_layout.isFarAhead(event->position().y() + verticalScrollBar()->value()))
        return;
    if (event->buttons() & Qt::RightButton)
        emit secondaryButtonPressed();
    m_pressAnchor = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    m_pressPos = event->position().toPoint();
    QTextBrowser::mousePressEvent(event);
}

void PreviewView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_layout.isFarAhead(event->position().y() + verticalScrollBar()->value()))
        return;
    const QString anchor = m_pressAnchor;
    m_pressAnchor.clear();
    QTextBrowser::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // A drag that selected text is not a tap.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() > 4 || textCursor().hasSelection())
        return;
    if (anchor.isEmpty())
        toggleFoldAt(event->position().toPoint());
    else if (anchorAt(event->position().toPoint()) == anchor)
        emit linkActivated(anchor);
}

void PreviewView::contextMenuEvent(QContextMenuEvent *event)
{
    emit contextMenuWanted(event->globalPos());
    event->accept();
}

} // namespace quillory
