// SPDX-License-Identifier: MIT
#include "editor/markdownhighlighter.h"

#include "base/tracelog.h"
#include "text/softbreaks.h"
#include "text/textops.h"

#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace quillory {

HighlightPalette HighlightPalette::atomOneLight()
{
    return {QColor(0x383A42), QColor(0xFAFAFA), QColor(0xE45649), QColor(0xA626A4), QColor(0xA0A1A7),
            QColor(0x50A14F), QColor(0x4078F2), QColor(0x986801), QColor(0xE45649)};
}

HighlightPalette HighlightPalette::atomOneDark()
{
    return {QColor(0xABB2BF), QColor(0x282C34), QColor(0xE06C75), QColor(0xC678DD), QColor(0x5C6370),
            QColor(0x98C379), QColor(0x61AEEE), QColor(0xD19A66), QColor(0xE06C75)};
}

namespace {

const QRegularExpression &fenceOpen()
{
    static const QRegularExpression re(QStringLiteral("^ {0,3}(`{3,}(?!.*`)|~{3,})(.*)$"));
    return re;
}
const QRegularExpression &headingPattern()
{
    static const QRegularExpression re(QStringLiteral("^ {0,3}(#{1,6})(?:[ \\t]|$)"));
    return re;
}
const QRegularExpression &rulePattern()
{
    static const QRegularExpression re(
        QStringLiteral("^ {0,3}(?:(?:-[ \\t]*){3,}|(?:\\*[ \\t]*){3,}|(?:_[ \\t]*){3,}|=+[ \\t]*)$"));
    return re;
}
const QRegularExpression &listPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^([ \\t]*(?:>[ \\t]?)*)([-*+]|\\d{1,9}[.)])([ \\t]+)(\\[[ xX]\\](?=[ \\t]|$))?"));
    return re;
}
const QRegularExpression &quotePattern()
{
    static const QRegularExpression re(QStringLiteral("^ {0,3}>"));
    return re;
}
const QRegularExpression &footnoteDefinition()
{
    static const QRegularExpression re(QStringLiteral("^ {0,3}\\[\\^[^\\]]+\\]:"));
    return re;
}

} // namespace

MarkdownHighlighter::MarkdownHighlighter(QTextDocument *document, bool dark, QObject *parent)
    : QSyntaxHighlighter(parent)
    , m_dark(dark)
    , m_palette(dark ? HighlightPalette::atomOneDark() : HighlightPalette::atomOneLight())
    , m_colouring(
          SlicedTask::Budget::shareOfTurn(kSliceBudgetNs),
          {[this] { beginSlice(); }, [this] { return colourStep(); }, [this](bool done) { endSlice(done); }})
    , m_inlinePattern(
          QStringLiteral("(?<code>(`+)(?!`).*?(?<!`)\\g{-1}(?!`))"
                         "|(?<footnote>\\[\\^[^\\]\\s]+\\])"
                         "|(?<link>!?\\[(?<text>[^\\]]*)\\]\\((?<url>[^)\\s]*)(?:[ \\t]+\"[^\"]*\")?\\))"
                         "|(?<autolink><(?:https?|ftp|mailto):[^>\\s]+>|\\bhttps?://[^\\s<>()]+)"
                         "|(?<comment><!--.*?(?:-->|$))"
                         "|(?<tag></?[A-Za-z][A-Za-z0-9-]*(?:\\s[^<>]*)?/?>)"
                         "|(?<strong>\\*\\*(?=\\S).*?(?<=\\S)\\*\\*|\\b__(?=\\S).*?(?<=\\S)__\\b)"
                         "|(?<strike>~~(?=\\S).*?(?<=\\S)~~)"
                         "|(?<em>\\*(?=[^\\s*]).*?(?<=[^\\s*])\\*|\\b_(?=[^\\s_]).*?(?<=[^\\s_])_\\b)"))
{
    buildFormats();
    // Attach without QSyntaxHighlighter's own reaction to edits: it would colour a
    // whole new document in one go. Edits come through onContentsChange instead.
    setDocument(document);
    disconnect(document, &QTextDocument::contentsChange, this, nullptr);
    // setDocument() also queued a full rehighlight; an empty reformat cancels it.
    m_applying = true;
    QMetaObject::invokeMethod(this, "_q_reformatBlocks", Qt::DirectConnection, Q_ARG(int, 0), Q_ARG(int, 0),
                              Q_ARG(int, 0));
    m_applying = false;
    connect(document, &QTextDocument::contentsChange, this, &MarkdownHighlighter::onContentsChange);
    m_inlinePattern.optimize();
    markDirty(0, document->characterCount());
}

void MarkdownHighlighter::buildFormats()
{
    const HighlightPalette &p = m_palette;
    m_root = QTextCharFormat();
    m_root.setForeground(p.foreground);
    m_heading = m_root;
    m_heading.setForeground(p.section);
    m_heading.setFontWeight(QFont::Bold);
    m_quote = m_root;
    m_quote.setForeground(p.comment);
    m_quote.setFontItalic(true);
    m_code = m_root;
    m_code.setForeground(p.string);
    m_marker = m_root;
    m_marker.setForeground(p.symbol);
    m_strong = QTextCharFormat();
    m_strong.setFontWeight(QFont::Bold);
    m_emphasis = QTextCharFormat();
    m_emphasis.setFontItalic(true);
    m_strike = QTextCharFormat();
    m_strike.setFontStrikeOut(true);
    m_link = m_root;
    m_link.setForeground(p.symbol);
    m_link.setFontUnderline(true);
    m_linkText = m_root;
    m_linkText.setForeground(p.string);
    m_pipe = m_root;
    m_pipe.setForeground(p.keyword);
    m_rule = m_root;
    m_rule.setForeground(p.attr);
    m_htmlTag = m_root;
    m_htmlTag.setForeground(p.tag);
    m_htmlComment = m_quote;
    m_footnote = m_root;
    m_footnote.setForeground(p.symbol);
}

void MarkdownHighlighter::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_palette = dark ? HighlightPalette::atomOneDark() : HighlightPalette::atomOneLight();
    buildFormats();
    // Recolour everything, in slices like a new document.
    markDirty(0, document()->characterCount());
    m_colouring.schedule();
}

void MarkdownHighlighter::onContentsChange(int position, int removed, int added)
{
    if (m_applying)
        return;
    // Keep a pending forced range in step with the text that moved.
    if (m_forcedTo > position)
        m_forcedTo = std::max(position, m_forcedTo + added - removed);
    if (m_dirtyFrom > position)
        m_dirtyFrom = position;
    markDirty(position, position + added);
    // Posted now, the slice runs ahead of the repaint the edit posted, so the
    // edited line never shows stale colours.
    m_colouring.schedule();
}

void MarkdownHighlighter::markDirty(int from, int to)
{
    m_dirtyFrom = m_dirtyFrom < 0 ? from : std::min(m_dirtyFrom, from);
    m_forcedTo = std::max(m_forcedTo, to);
}

void MarkdownHighlighter::finishNow()
{
    while (!isIdle())
        m_colouring.runSlice(SlicedTask::kUnlimited);
}

void MarkdownHighlighter::beginSlice()
{
    m_blocksThisSlice = 0;
    m_bailedAt = -1;
    QTextDocument *doc = document();
    m_block = doc && m_dirtyFrom >= 0 ? doc->findBlock(m_dirtyFrom) : QTextBlock();
}

SlicedTask::Progress MarkdownHighlighter::colourStep()
{
    QTextDocument *doc = document();
    if (!doc || m_dirtyFrom < 0 || !m_block.isValid())
        return SlicedTask::Progress::Done;
    const QTextBlock block = m_block;
    m_lastBlockEnd = -1;
    m_deferredBlock = -1;
    if (isLongLine(block)) {
        // Qt would lay the whole line out before colouring it, and go through
        // every one of its characters: it is settled here instead.
        const int before = block.userState();
        const int state = longLineState(block);
        QTextBlock b = block;
        b.setUserState(state);
        // A piece of a line held in pieces is short enough to lay out as it is.
        if (!isInPieces(block) && fitLongLine(block, block.text())) {
            m_applying = true;
            doc->markContentsDirty(block.position(), block.length());
            m_applying = false;
        }
        ++m_blocksThisSlice;
        m_lastBlockEnd = block.position() + block.length();
        // A changed state changes the lines after it.
        if (state != before && block.next().isValid())
            m_forcedTo = std::max(m_forcedTo, block.next().position() + 1);
    } else {
        m_applying = true;
        rehighlightBlock(block);
        m_applying = false;
    }
    if (m_deferredBlock >= 0) {
        // The colouring stopped before a long line (see highlightBlock).
        QTextBlock deferred = doc->findBlock(m_deferredBlock);
        deferred.setUserState(m_deferredState);
    }
    if (m_bailedAt >= 0) {
        m_dirtyFrom = m_bailedAt;
        return SlicedTask::Progress::Yield;
    }
    // rehighlightBlock went on while the states of the following lines changed;
    // go on from where it stopped if the edited range reaches further.
    const QTextBlock next = doc->findBlock(std::max(m_lastBlockEnd, block.position() + block.length()));
    if (!next.isValid() || next.position() >= m_forcedTo || next.position() <= block.position())
        return SlicedTask::Progress::Done;
    m_block = next;
    m_dirtyFrom = next.position();
    return SlicedTask::Progress::More;
}

void MarkdownHighlighter::endSlice(bool done)
{
    m_block = QTextBlock();
    m_longestSliceNs = std::max(m_longestSliceNs, m_colouring.sliceElapsedNs());
    if (done && m_dirtyFrom >= 0) {
        m_dirtyFrom = -1;
        m_forcedTo = -1;
        tracelog::mark("editor-coloured");
    }
}

void MarkdownHighlighter::highlightBlock(const QString &text)
{
    const QTextBlock block = currentBlock();
    if (m_blocksThisSlice > 0 && m_colouring.sliceElapsedNs() > m_colouring.sliceBudgetNs()) {
        // Out of time: keep the old state so the cascade stops here, and resume
        // with this line in the next slice.
        setCurrentBlockState(block.userState());
        if (m_bailedAt < 0)
            m_bailedAt = block.position();
        return;
    }
    ++m_blocksThisSlice;
    m_lastBlockEnd = block.position() + block.length();
    // setCurrentBlockState() changes the block's own state at once.
    const int oldState = block.userState();
    highlightLine(text);
    const QTextBlock next = block.next();
    if (m_bailedAt < 0 && currentBlockState() != oldState && isLongLine(next)) {
        // A changed state would carry Qt on into the long line below, which it
        // would go through character by character: this line keeps its old state
        // for now, gets the new one afterwards, and the long line comes next.
        m_deferredBlock = block.position();
        m_deferredState = currentBlockState();
        setCurrentBlockState(oldState);
        m_bailedAt = next.position();
    }
}

bool MarkdownHighlighter::isLongLine(const QTextBlock &block)
{
    return block.isValid() && (block.length() > kLongLineChars + 1 || isInPieces(block));
}

bool MarkdownHighlighter::isInPieces(const QTextBlock &block)
{
    return SoftBreaks::isContinuation(block) || SoftBreaks::isContinuation(block.next());
}

bool MarkdownHighlighter::fitLongLine(QTextBlock block, QStringView text)
{
    QTextLayout *layout = block.layout();
    // Qt frees a line's analysis (scripts, line breaks, glyphs) after each layout and
    // paint and makes it again for the next: each blink of the caret went through
    // the whole of a long line. A long line keeps it.
    layout->setCacheEnabled(true);
    QTextCharFormat unshaped;
    unshaped.setFontStyleStrategy(QFont::PreferNoShaping);
    const bool wanted = !textops::needsShaping(text);
    const QList<QTextLayout::FormatRange> formats = layout->formats();
    // After an edit the range may end short of the line; the rest is shaped, which
    // looks the same. Setting it again would lay the whole line out once more.
    const bool unshapedNow = formats.size() == 1 && formats[0].start == 0 && formats[0].format == unshaped;
    if (wanted == unshapedNow && (wanted || formats.isEmpty()))
        return false;
    if (wanted)
        layout->setFormats({{0, int(text.size()), unshaped}});
    else
        layout->clearFormats();
    return true;
}

// The state after a long line, from its first characters only (the document is
// asked for them one by one: the line's text is never copied).
int MarkdownHighlighter::longLineState(const QTextBlock &block) const
{
    const QTextDocument *doc = document();
    const int start = block.position();
    const int previous = block.previous().isValid() ? block.previous().userState() : kNormal;
    if (isFenceState(previous) || SoftBreaks::isContinuation(block))
        return previous; // a closing fence is never this long; a piece goes on with its line
    int i = 0;
    while (i < 3 && doc->characterAt(start + i) == u' ')
        ++i;
    const QChar fenceChar = doc->characterAt(start + i);
    if (fenceChar != u'`' && fenceChar != u'~')
        return kNormal;
    int run = 0;
    while (run < 1000 && doc->characterAt(start + i + run) == fenceChar)
        ++run;
    return run >= 3 ? kFenceBase + 2 * run + (fenceChar == u'~' ? 1 : 0) : kNormal;
}

// Colours one line and sets its state.
void MarkdownHighlighter::highlightLine(const QString &text)
{
    const int length = int(text.size());
    const int previous = previousBlockState();
    if (isFenceState(previous)) {
        const int fenceLength = (previous - kFenceBase) / 2;
        const QChar fenceChar = (previous - kFenceBase) % 2 ? u'~' : u'`';
        if (length <= kLongLineChars)
            setFormat(0, length, m_code);
        // A closing fence: up to three spaces, at least as many fence characters, nothing else.
        int i = 0;
        while (i < length && i < 3 && text.at(i) == u' ')
            ++i;
        int run = 0;
        while (i + run < length && text.at(i + run) == fenceChar)
            ++run;
        if (run >= fenceLength && text.mid(i + run).trimmed().isEmpty()) {
            setCurrentBlockState(kNormal);
        } else {
            setCurrentBlockState(previous);
        }
        return;
    }

    setCurrentBlockState(kNormal);
    if (length > kLongLineChars) {
        // Only whether it opens a fence, from the line's start.
        int i = 0;
        while (i < 3 && i < length && text.at(i) == u' ')
            ++i;
        const QChar fenceChar = text.at(i);
        int run = 0;
        while (i + run < length && text.at(i + run) == fenceChar && (fenceChar == u'`' || fenceChar == u'~'))
            ++run;
        if (run >= 3 && (fenceChar == u'~' || !QStringView(text).mid(i + run).contains(u'`')))
            setCurrentBlockState(kFenceBase + 2 * run + (fenceChar == u'~' ? 1 : 0));
        return;
    }
    setFormat(0, length, m_root);
    if (length == 0)
        return;

    if (const auto m = fenceOpen().match(text); m.hasMatch()) {
        const QString fence = m.captured(1);
        setFormat(0, length, m_code);
        setFormat(int(m.capturedStart(2)), int(m.capturedLength(2)), m_pipe);
        setCurrentBlockState(kFenceBase + 2 * int(fence.size()) + (fence.at(0) == u'~' ? 1 : 0));
        return;
    }
    if (headingPattern().match(text).hasMatch()) {
        setFormat(0, length, m_heading);
        return;
    }
    if (rulePattern().match(text).hasMatch()) {
        setFormat(0, length, m_rule);
        return;
    }
    int inlineFrom = 0;
    if (quotePattern().match(text).hasMatch())
        setFormat(0, length, m_quote);
    if (const auto m = listPattern().match(text); m.hasMatch()) {
        setFormat(int(m.capturedStart(2)), int(m.capturedLength(2)), m_marker);
        if (m.capturedLength(4) > 0)
            setFormat(int(m.capturedStart(4)), int(m.capturedLength(4)), m_marker);
        inlineFrom = int(m.capturedEnd(0));
    } else if (const auto f = footnoteDefinition().match(text); f.hasMatch()) {
        setFormat(0, int(f.capturedLength(0)), m_footnote);
        inlineFrom = int(f.capturedEnd(0));
    }
    highlightInline(text, inlineFrom, length);
    // Table rows: colour the pipes.
    if (text.contains(u'|') && (text.trimmed().startsWith(u'|') || text.count(u'|') >= 2)) {
        for (int i = 0; i < length; ++i) {
            if (text.at(i) == u'|' && (i == 0 || text.at(i - 1) != u'\\'))
                setFormat(i, 1, m_pipe);
        }
    }
}

void MarkdownHighlighter::highlightInline(const QString &text, int from, int to)
{
    auto it = m_inlinePattern.globalMatch(text, from);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int start = int(m.capturedStart(0));
        const int len = int(m.capturedLength(0));
        if (start >= to)
            break;
        auto merge = [&](int s, int l, const QTextCharFormat &extra) {
            // Emphasis adds to what is there (a heading stays coloured when bold).
            for (int i = s; i < s + l; ++i) {
                QTextCharFormat f = format(i);
                f.merge(extra);
                setFormat(i, 1, f);
            }
        };
        if (m.capturedStart(u"code") >= 0) {
            setFormat(start, len, m_code);
        } else if (m.capturedStart(u"footnote") >= 0) {
            setFormat(start, len, m_footnote);
        } else if (m.capturedStart(u"link") >= 0) {
            setFormat(start, len, m_marker);
            setFormat(int(m.capturedStart(u"text")), int(m.capturedLength(u"text")), m_linkText);
            setFormat(int(m.capturedStart(u"url")), int(m.capturedLength(u"url")), m_link);
        } else if (m.capturedStart(u"autolink") >= 0) {
            setFormat(start, len, m_link);
        } else if (m.capturedStart(u"comment") >= 0) {
            setFormat(start, len, m_htmlComment);
        } else if (m.capturedStart(u"tag") >= 0) {
            setFormat(start, len, m_htmlTag);
        } else if (m.capturedStart(u"strong") >= 0) {
            merge(start, len, m_strong);
        } else if (m.capturedStart(u"strike") >= 0) {
            merge(start, len, m_strike);
        } else if (m.capturedStart(u"em") >= 0) {
            merge(start, len, m_emphasis);
        }
    }
}

} // namespace quillory
