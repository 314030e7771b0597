// SPDX-License-Identifier: MIT
#pragma once

#include "base/slicedtask.h"

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>

namespace quillory {

// The colours of the Atom One Light and Atom One Dark highlighting themes, by token kind.
struct HighlightPalette
{
    QColor foreground;
    QColor background;
    QColor section; // headings
    QColor keyword; // table pipes, fence language
    QColor comment; // block quotes, HTML comments (italic)
    QColor string;  // code, link text
    QColor symbol;  // list and task markers, link targets, footnote references
    QColor attr;    // HTML attributes, horizontal rules
    QColor tag;     // HTML tag names

    static HighlightPalette atomOneLight();
    static HighlightPalette atomOneDark();
};

// Markdown colouring that never holds the window for long. Each line carries its
// block state (inside a fenced code block or not); an edit rehighlights the edited
// lines and then only as far as the state of the following lines changes. Large
// changes (a new document, a fence opened above thousands of lines) continue in
// short slices on later turns of the event loop, from the top of the change down.
class MarkdownHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    MarkdownHighlighter(QTextDocument *document, bool dark, QObject *parent);

    void setDark(bool dark);
    bool isDark() const { return m_dark; }

    // True while this highlighter is changing formats: the document then reports
    // format-only changes that are no edits.
    bool isApplyingFormats() const { return m_applying; }
    // Nothing is waiting to be highlighted.
    bool isIdle() const { return m_dirtyFrom < 0; }
    // Highlights everything still waiting, at once (tests and benchmarks).
    void finishNow();
    // The longest time one slice took since the last reset, in milliseconds.
    double longestSliceMs() const { return m_longestSliceNs / 1e6; }
    void resetLongestSlice() { m_longestSliceNs = 0; }

    // A line longer than this is not coloured: matching the patterns over it and
    // giving it formats (which makes Qt lay the whole line out again) took seconds
    // for a line of megabytes. It keeps the text colour; its block state is still
    // followed, from its start.
    static constexpr int kLongLineChars = 20'000;
    // So is a line held in pieces (see SoftBreaks); its pieces are laid out as they are.
    static bool isLongLine(const QTextBlock &block);
    static bool isInPieces(const QTextBlock &block);
    // Readies a long line, `text` being its text, for Qt's layout before its first
    // one: the line keeps its analysis across paints, and when nothing in it needs
    // shaping (textops::needsShaping), its characters are set one glyph each, which
    // lays a line of megabytes out in about half the time. True when its formats
    // changed.
    static bool fitLongLine(QTextBlock block, QStringView text);

    // Time budget of one slice.
    static constexpr qint64 kSliceBudgetNs = 4'000'000;

    // Block states.
    static constexpr int kNormal = 0;
    // In a fenced block: kFenceBase + 2 * fence length + (1 for "~", 0 for "`").
    static constexpr int kFenceBase = 16;
    static bool isFenceState(int state) { return state >= kFenceBase; }

protected:
    void highlightBlock(const QString &text) override;

private:
    void onContentsChange(int position, int removed, int added);
    void markDirty(int from, int to);
    void beginSlice();
    SlicedTask::Progress colourStep();
    void endSlice(bool done);
    void highlightLine(const QString &text);
    void highlightInline(const QString &text, int from, int to);
    int longLineState(const QTextBlock &block) const;
    void buildFormats();

    bool m_dark;
    HighlightPalette m_palette;
    QTextCharFormat m_root, m_heading, m_quote, m_code, m_marker, m_strong, m_emphasis, m_strike, m_link,
        m_linkText, m_pipe, m_rule, m_htmlTag, m_htmlComment, m_footnote;

    bool m_applying = false;
    int m_dirtyFrom = -1; // position of the first block still to highlight
    int m_forcedTo = -1;  // blocks before this position are highlighted even if their state holds
    SlicedTask m_colouring;
    QTextBlock m_block; // the block the slice goes on with
    int m_blocksThisSlice = 0;
    int m_bailedAt = -1;
    int m_lastBlockEnd = -1;
    qint64 m_longestSliceNs = 0;
    // A line whose new state waits until Qt has stopped before the long line below it.
    int m_deferredBlock = -1;
    int m_deferredState = kNormal;

    QRegularExpression m_inlinePattern;
};

} // namespace quillory
