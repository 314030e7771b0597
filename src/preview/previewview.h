// SPDX-License-Identifier: MIT
#pragma once

#include "base/slicedtask.h"
#include "preview/lazylayout.h"
#include "render/previewcodecolours.h"
#include "render/previewdocumentbuilder.h"
#include "render/previewstyle.h"

#include <QTextBrowser>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextLine;

namespace quillory {

class PreviewImages;

// The rendered view (the scroll view with its padding; the screen puts the outer
// margin around it): a read-only QTextBrowser whose document is built from the
// Markdown tree in slices, with rounded boxes behind code blocks and quotes and a
// highlight layer above the text that repaints on its own.
//
// Paragraph numbers are QTextBlock numbers of document(): every heading,
// paragraph, list item, table cell and code block in document order.
class PreviewView : public QTextBrowser
{
    Q_OBJECT
public:
    static constexpr int kMargin = 8;
    static constexpr int kPadding = 8;

    explicit PreviewView(QWidget *parent = nullptr);
    ~PreviewView() override;

    void setPreviewStyle(const PreviewStyle &style);
    const PreviewStyle &previewStyle() const { return m_style; }
    // Rebuilds the document from Markdown. The first slice is built at once, the
    // rest on later turns of the event loop; buildFinished() tells when it is whole.
    void setMarkdown(const QString &markdown, const std::optional<QString> &documentFile);
    bool isBuilding() const { return m_builder != nullptr; }
    // Builds whatever is left now.
    void finishBuild();
    // Another document comes in: the place kept from the text shown before is no
    // longer the reader's, whoever scrolls next decides.
    void forgetScrollPlace() { m_restoreScroll = -1; }

    // Highlight rectangles in document coordinates.
    void setHighlightRects(const QList<QRectF> &rects);
    const QList<QRectF> &highlightRects() const { return m_highlightRects; }

    // The selection as a reader would copy it; none without a selection.
    std::optional<QString> selectionText() const;

    // The boxes painted behind the shown document's code blocks and quotes.
    const std::vector<PreviewDocumentBuilder::Box> &shownBoxes() const { return m_shownBoxes; }
    // Boxes of a character range of a block, one per line fragment, in document
    // coordinates.
    QList<QRectF> rangeRects(const QTextBlock &block, int start, int end) const;
    QRectF blockRect(const QTextBlock &block) const;

    PreviewImages *images() const { return m_images; }

    // The "details" blocks of the shown document, in document order. A click on a
    // summary folds its block (the rest of the block hidden) and a second one opens
    // it again. Which blocks are folded is kept across rebuilds of the same file.
    int foldCount() const { return int(m_shownFolds.size()); }
    bool isFolded(int fold) const;
    void setFolded(int fold, bool folded);
    // Opens the folds that hide `block`.
    void revealBlock(const QTextBlock &block);

    // The document is laid out only as far as the reader may soon look: a few
    // screens below the place shown (and enough of it for the scroll bar to tell
    // the whole length), then the layout rests until the reader scrolls on. Runs
    // `then` once the layout has reached `position` (at once when it has), laying
    // out in short steps meanwhile; a later call replaces an earlier one waiting.
    void whenLaidOutTo(int position, std::function<void()> then)
    {
        m_layout.whenLaidOutTo(position, std::move(then));
    }
    // Lays the document out at once as far as the blocks from `first` to `last` and
    // a screen below them, so that they can be scrolled to on this turn. Far below
    // the layout, only they and a few screens around them are laid out: the rest
    // is passed over for now (hidden from the layout; find and copy still see it),
    // with room kept for it at the height it is estimated to take, and is shown
    // again a step at a time in the background while the place read stays where
    // it is on screen.
    void layOutAround(const QTextBlock &first, const QTextBlock &last);
    // Some of the document is still passed over (see layOutAround).
    bool hasLayoutGaps() const { return !m_gaps.empty(); }
    // Where the layout has got to (a character position); the whole document when
    // it is laid out to its end.
    int laidOutTo() const { return m_layout.laidOutTo(); }
    // The layout goes on in the background (it neither rests nor has reached the end).
    bool isLayingOut() const { return !m_layout.isResting() && !m_layout.isLaidOutToEnd(); }

signals:
    void linkActivated(const QString &href);
    void selectionTextChanged(const std::optional<QString> &text);
    // The secondary button went down over the view (before the view handles it).
    void secondaryButtonPressed();
    void contextMenuWanted(const QPoint &globalPos);
    void buildFinished();
    // The rendering of the current text goes on: `done` of `total` characters laid
    // out (total 0 while the document is still being built; the place waited for,
    // when someone waits for one).
    void renderProgress(qint64 done, qint64 total);
    // The current text is built and laid out as far as the reader needs (the layout
    // rests, or has reached the end).
    void renderFinished();
    // A fold opened or closed: the layout below it moved.
    void foldsChanged();
    // Text passed over by the layout was shown again: what follows it moved.
    void layoutMoved();
    void shown();
    // The palette the view inherits changed (the theme may have changed).
    void paletteMayHaveChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QTextDocument *newDocument();
    void showDocument(QTextDocument *doc);
    void showPendingDocument();
    // Large documents and trees are freed on other threads: freeing them takes long.
    void discardBuild();
    void discardDocument(QTextDocument *doc);
    void discardLater(PreviewDocumentBuilder::Nodes nodes);
    PreviewDocumentBuilder makeBuilder(QTextDocument *doc);
    SlicedTask::Progress buildSlice();
    void restoreScroll();
    void placeHighlightLayer();
    int imageWidthLimit() const;
    QRectF boxRect(const PreviewDocumentBuilder::Box &box) const;
    // Block numbers of the first and last block in the visible part of the document.
    std::pair<int, int> visibleBlocks(const QRectF &visible) const;
    void paintBoxes(QPainter &painter, const QPointF &scroll, int firstBlock, int lastBlock);
    void paintListMarkers(QPainter &painter, const QPointF &scroll, int firstBlock, int lastBlock);
    // After a layout step: reports how far the rendering is, or that it is done.
    void scheduleRenderCheck();
    void checkRender();
    void applyFolds();
    // Tables whose text is folded away take no room (their padding and rules go),
    // and get them back when it shows again.
    void collapseFoldedTables(int from, int to);
    // Folds or opens the "details" whose summary is at `point` (viewport
    // coordinates). False when no summary is there.
    bool toggleFoldAt(QPoint point);
    void paintFoldMarker(QPainter &painter, const QTextBlock &block, const QRectF &rect,
                         const QTextLine &line);

    // Blocks [first, end) (block numbers) the layout passes over for now; `room` is
    // added to the top margin of block `end`, whose own is `margin`.
    struct Gap
    {
        int first = 0;
        int end = 0;
        qreal room = 0;
        qreal margin = 0;
    };
    // Passes over all but the blocks [first, end) from the layout's end on, and
    // lays out the rest (what is not passed over) to the end.
    void openGaps(int first, int end);
    // Shows the blocks [from, to) of gap `index` again, laid out; what is left of
    // the gap keeps room for it.
    void closeGapPart(size_t index, int from, int to);
    // One step of showing the gaps again, from the top; false when there are none.
    bool closeSomeGap();
    void keepGap(const Gap &gap);
    void setGapRoom(const Gap &gap);
    // The gap holding block `number`, or -1.
    int gapOf(int number) const;
    bool isFoldedAway(int number) const;
    // The bottom of the last block shown before block `number`.
    qreal bottomBefore(int number) const;
    // The block at or before `block`, not below `lowest`, that is not in a table
    // (a table's blocks cannot hold a gap's room).
    QTextBlock topLevelBlock(QTextBlock block, int lowest) const;

    class HighlightLayer;

    PreviewStyle m_style;
    // The document being built while an earlier, partial one is shown, and its
    // builder; none when the shown document is whole.
    QTextDocument *m_pending = nullptr;
    std::unique_ptr<PreviewDocumentBuilder> m_builder;
    std::vector<PreviewDocumentBuilder::Box> m_shownBoxes;
    PreviewCodeColours m_codeColours; // of the shown document
    std::vector<PreviewDocumentBuilder::Fold> m_shownFolds;
    // Folded state by fold number; it may hold more than the shown document has
    // while a large document is still being built.
    std::vector<bool> m_folded;
    std::optional<QString> m_foldsFile;
    QThread m_discardThread;
    PreviewImages *m_images = nullptr;
    HighlightLayer *m_highlightLayer = nullptr;
    QList<QRectF> m_highlightRects;
    // The background build of m_pending, a slice a turn.
    SlicedTask m_build;
    QTimer m_restoreTimer;
    // The offset to keep across a rebuild, applied once the document is tall enough
    // unless someone else moved the view meanwhile (m_lastSeenScroll tells).
    int m_restoreScroll = -1;
    int m_lastSeenScroll = 0;
    QString m_pressAnchor;
    QPoint m_pressPos;
    // Laying out only ahead of the reader.
    LazyLayout m_layout;
    std::vector<Gap> m_gaps; // in document order
    QTimer m_gapTimer;
    // What the place read moved by while gaps closed, not yet scrolled (under a pixel).
    qreal m_gapCarry = 0;
    int m_gapStepChars = 16'000;
    bool m_renderCheckScheduled = false;
    bool m_rendering = false;
};

} // namespace quillory
