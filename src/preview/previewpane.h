// SPDX-License-Identifier: MIT
#pragma once

#include "preview/previewfinder.h"
#include "theme/colorscheme.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollBar;
class QTextBlock;

namespace quillory {

class PreviewFindPanel;
class PreviewView;

// The rendered view of view mode with everything that belongs to it: the view
// itself (rebuilt when its text changed and it is shown), the selection and its
// context menu, anchors and scrolling, and find in the rendered view with its
// highlights. Links are not followed here: linkActivated hands them on.
//
// The text is not the pane's: it asks the text's owner (TextSource) for it when it
// is shown, when a document is installed and when the owner's pause after an edit
// ends, and keeps only the copy it renders. The owner's revision tells whether that
// copy is still current, so an unchanged text is neither copied nor compared.
class PreviewPane : public QWidget
{
    Q_OBJECT
public:
    // `currentFile` answers the shown document's file, for images and links
    // relative to it.
    PreviewPane(const ColorScheme &scheme, std::function<std::optional<QString>()> currentFile,
                QWidget *parent = nullptr);
    ~PreviewPane() override;

    PreviewView *view() const { return m_view; }
    // The find panel of view mode, placed by the screen below the document.
    PreviewFindPanel *createFindPanel(QWidget *parent);
    PreviewFindPanel *findPanel() const { return m_findPanel; }

    void setScheme(const ColorScheme &scheme);
    // Whether view mode is on, as the screen tells it: the view is rendered and
    // scrolled only then. Turned on, the pane asks for the current text at once.
    void setActive(bool active);

    // The owner of the text: the revision of its text now, a copy of the text for
    // the pane to keep at once, and the same made over several turns and handed
    // over through setSource() when it is done.
    struct TextSource
    {
        std::function<quint64()> revision;
        std::function<QString()> textNow;
        std::function<void()> copyLater;
    };
    void setTextSource(TextSource source);
    // Asks for the text, unless the one held is current: at once, or through
    // copyLater (the owner's pause after an edit has ended).
    void pullTextNow();
    void pullText();
    // The owner hands over its text at `revision`; one older than the text held is
    // dropped. Rendered at once while shown, otherwise when shown next.
    void setSource(const QString &markdown, quint64 revision);
    // The text rendered, and its revision.
    const QString &source() const { return m_source; }
    quint64 sourceRevision() const { return m_sourceRevision; }

    // The vertical scroll bar; nullptr outside view mode.
    QScrollBar *scrollBar() const;
    void scrollByPage(int direction);
    void scrollBy(double delta);
    void scrollToTop();
    // Back or forward to a document shown before: its old offset, following the
    // layout for a moment while it grows.
    void restoreScrollOffset(double offset);
    // A link's "#fragment": the heading with that slug, or its place in the source.
    void scrollToAnchor(QString anchor);

    // Selection.
    std::optional<QString> selectionText() const { return m_selectionText; }
    bool hasSelection() const { return m_hasSelection; }
    bool copySelection();
    void selectAll();
    void clearSelection();

    // Find in the rendered view. resetFind() starts afresh with an empty field.
    void resetFind();
    void clearFind();
    void runFind(const QString &query);
    void nextMatch();
    void previousMatch();
    int matchCount() const { return m_finder.count(); }
    int currentMatchIndex() const { return m_finder.currentIndex(); }
    const QList<QRectF> &highlightRects() const { return m_highlightRects; }

signals:
    void hasSelectionChanged(bool hasSelection);
    void highlightRectsChanged();
    void linkActivated(const QString &href);
    // The pane took a new text to render.
    void sourceChanged(const QString &markdown);
    // The find panel's Close.
    void findCloseRequested();
    // The rendering of a new text: how far it is, and that it is done.
    void renderProgress(qint64 done, qint64 total);
    void renderFinished();

private:
    void render();
    void setSelectionText(const std::optional<QString> &text);
    void setHighlightRects(const QList<QRectF> &rects);
    void showContextMenu(const QPoint &globalPos);
    void updateFindPanel();
    void revealCurrentMatch();
    void refreshFind();
    // The boxes of a match in document coordinates, one per line fragment, over
    // every block it covers.
    QList<QRectF> matchRects(const PreviewFinder::Match &match) const;
    QTextBlock paragraphAt(int index) const;
    // False when no heading line of the source has that anchor.
    bool scrollToAnchorProportional(const QString &slug);
    // Scrolls to a document offset without animation: from 0 to the document's end.
    void jumpTo(qreal offset);

    ColorScheme m_scheme;
    std::function<std::optional<QString>()> m_currentFile;
    PreviewView *m_view;
    PreviewFindPanel *m_findPanel = nullptr;
    TextSource m_textSource;
    QString m_source;
    // Of m_source; 0: nothing taken yet.
    quint64 m_sourceRevision = 0;
    bool m_active = false;
    // The view shows m_source as of its last build; rebuilt when shown again.
    bool m_stale = true;
    std::optional<QString> m_selectionText;
    bool m_hasSelection = false;
    std::optional<QString> m_contextMenuSelectionText;
    QList<QRectF> m_highlightRects;
    PreviewFinder m_finder;
    QString m_findQuery; // of the shown matches; empty: no find
};

} // namespace quillory
