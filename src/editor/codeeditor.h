// SPDX-License-Identifier: MIT
#pragma once

#include "editor/markdownhighlighter.h"
#include "editor/textfill.h"
#include "text/softbreaks.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>

#include <memory>
#include <vector>

namespace quillory {

class CodeEditorGutter;

// The source pane's editor: Markdown colouring, a gutter with line numbers and a
// folding column, wrapping at the pane's width. Page keys and the numeric
// keypad's Enter are left to the screen, which gives them their own meaning.
class CodeEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CodeEditor(bool dark, QWidget *parent = nullptr);

    MarkdownHighlighter *highlighter() const { return m_highlighter; }
    void setDark(bool dark);
    // Colours for everything but the highlighted text.
    void setChromeColors(const QColor &onSurface, const QColor &selection);

    // Replaces the whole text. A large text is filled in over several turns of the
    // event loop so the window never stalls; keys typed meanwhile wait and reach
    // the document, in order, right after loaded(). Line breaks must already be
    // line feeds.
    void loadText(const QString &text);
    bool isLoading() const { return m_loading; }
    // Keys typed while the text was being filled in, not yet applied.
    bool hasQueuedKeys() const { return !m_queuedKeys.empty(); }
    // Fills in the rest of a pending load at once (tests and benchmarks).
    void finishLoading();
    // While paused, a large text waits to be filled in (isLoading() stays true)
    // until the pause ends or finishLoading() is called: an editor nobody sees
    // costs neither time nor memory.
    void setFillPaused(bool paused);

    // Folding: a heading folds its section up to the next heading of the same or a
    // higher level; the opening line of a fenced code block folds the block.
    bool canFold(const QTextBlock &block) const;
    bool isFolded(const QTextBlock &block) const;
    void toggleFold(const QTextBlock &block);
    // The last line a fold starting at `block` hides.
    QTextBlock foldEnd(const QTextBlock &block) const;

    // Where the document's lines of megabytes are held in several blocks.
    const SoftBreaks &softBreaks() const { return m_softBreaks; }
    // The text between two document positions: soft breaks left out, line feeds.
    QString textBetween(int from, int to) const { return m_softBreaks.text(document(), from, to); }

    // Typing over the text (insert mode off): each typed character is then an
    // undo step of its own, and the unit its owner removes in answer to it, from
    // within a handler of the document's change, joins that step (through
    // QTextCursor::joinPreviousEditBlock()). Undo so goes straight back to the
    // text before the key.
    void setTypingOverwrites(bool overwrites) { m_typingOverwrites = overwrites; }
    bool typingOverwrites() const { return m_typingOverwrites; }

    int gutterWidth() const;
    static constexpr int kFoldColumnWidth = 20;

signals:
    void loaded();
    // The text changed: at `position`, `removed` units replaced by `added`, as
    // offsets in the text (see SoftBreaks). Only real changes of the text: the
    // highlighter recolouring and a new document being filled in are left out, so
    // whoever follows the text need not know about either.
    void textEdited(qint64 position, qint64 removed, qint64 added);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class CodeEditorGutter;
    void paintGutter(QPaintEvent *event);
    void gutterClicked(QPoint position);
    void updateGutterWidth();
    void onUpdateRequest(const QRect &rect, int dy);
    void revealCaret();
    void setFolded(const QTextBlock &block, bool folded);
    int headingLevel(const QTextBlock &block) const;
    bool opensFence(const QTextBlock &block) const;
    void filled();
    void replayQueuedKeys();
    // Keys that would stop at or remove a soft break act as if it were not there.
    void stepOverSoftBreak(QKeyEvent *event);
    // Whether the key, given to the text control, types its text.
    static bool typesText(const QKeyEvent *event);
    // Tab and Shift+Tab: the indent typed, or added to or taken from every
    // selected line (direction +1 or -1).
    void indentSelection(int direction);

    // What Tab types: a two-space indent.
    static constexpr int kIndent = 2;

    MarkdownHighlighter *m_highlighter;
    CodeEditorGutter *m_gutter;
    QColor m_lineNumberColor;
    QColor m_gutterBackground;
    bool m_loading = false;
    SoftBreaks m_softBreaks;
    int m_loadingLineCount = 0;
    bool m_wasReadOnly = false;
    bool m_wasCenterOnScroll = false;
    bool m_typingOverwrites = false;
    std::vector<std::unique_ptr<QKeyEvent>> m_queuedKeys;
    TextFill m_fill;
};

} // namespace quillory
