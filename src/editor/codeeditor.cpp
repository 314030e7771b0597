// SPDX-License-Identifier: MIT
#include "editor/codeeditor.h"

#include "base/tracelog.h"
#include "text/textops.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <limits>

namespace quillory {

// Marks a folded line; it hides the lines up to its fold's end.
class FoldMark : public QTextBlockUserData
{
};

class CodeEditorGutter : public QWidget
{
public:
    explicit CodeEditorGutter(CodeEditor *editor) : QWidget(editor), m_editor(editor)
    {
        setCursor(Qt::ArrowCursor);
    }
    QSize sizeHint() const override { return {m_editor->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent *event) override { m_editor->paintGutter(event); }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_editor->gutterClicked(event->position().toPoint());
    }

private:
    CodeEditor *m_editor;
};

CodeEditor::CodeEditor(bool dark, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_highlighter(new MarkdownHighlighter(document(), dark, this))
    , m_gutter(new CodeEditorGutter(this))
    , m_fill(document(), m_softBreaks, [this] { filled(); })
{
    setObjectName(QStringLiteral("codeEditor"));
    QFont textFont = font();
    textFont.setPixelSize(16);
    setFont(textFont);
    document()->setDefaultFont(textFont);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    setTabStopDistance(QFontMetricsF(textFont).horizontalAdvance(QLatin1Char(' ')) * 2);
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        const SoftBreaks::TextChange change = m_softBreaks.noteChange(document(), position, removed, added);
        // The document reports a recolouring as a change of its contents, and the
        // fill puts in a text its owner already holds: neither is an edit.
        if (m_loading || m_highlighter->isApplyingFormats())
            return;
        emit textEdited(change.position, change.removed, change.added);
    });
    connect(this, &QPlainTextEdit::blockCountChanged, this, &CodeEditor::updateGutterWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::onUpdateRequest);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::revealCaret);
    setDark(dark);
    updateGutterWidth();
}

void CodeEditor::setDark(bool dark)
{
    m_highlighter->setDark(dark);
    const HighlightPalette p = dark ? HighlightPalette::atomOneDark() : HighlightPalette::atomOneLight();
    QPalette pal = palette();
    pal.setColor(QPalette::Base, p.background);
    setPalette(pal);
    m_gutterBackground = p.background;
    m_lineNumberColor = p.comment;
    m_gutter->update();
}

void CodeEditor::setChromeColors(const QColor &onSurface, const QColor &selection)
{
    QPalette pal = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, onSurface);
        pal.setColor(group, QPalette::Highlight, selection);
        pal.setColor(group, QPalette::HighlightedText, onSurface);
    }
    setPalette(pal);
}

// ---- Loading

void CodeEditor::loadText(const QString &text)
{
    if (!m_loading) {
        m_wasReadOnly = isReadOnly();
        m_wasCenterOnScroll = centerOnScroll();
    }
    m_loading = true;
    // Keys typed into the text this one replaces have nothing to go to.
    m_queuedKeys.clear();
    // Otherwise every piece filled in would lay out the last screenful of lines
    // again to find how far the scroll bar may go.
    setCenterOnScroll(true);
    // The gutter takes its final width now: each change of its width lays out
    // every line again, which at a hundred thousand lines holds the window.
    m_loadingLineCount =
        int(std::min<qint64>(textops::countLineFeeds(text) + 1, std::numeric_limits<int>::max()));
    setReadOnly(true);
    document()->setUndoRedoEnabled(false);
    setPlainText(QString());
    m_softBreaks.reset();
    updateGutterWidth();
    m_fill.start(text);
}

void CodeEditor::setFillPaused(bool paused)
{
    m_fill.setPaused(paused);
}

void CodeEditor::finishLoading()
{
    if (m_loading)
        m_fill.finish();
}

void CodeEditor::filled()
{
    m_loading = false;
    m_loadingLineCount = 0;
    document()->setUndoRedoEnabled(true);
    setReadOnly(m_wasReadOnly);
    setCenterOnScroll(m_wasCenterOnScroll);
    QTextCursor start(document());
    setTextCursor(start);
    verticalScrollBar()->setValue(0);
    tracelog::mark("editor-filled");
    emit loaded();
    replayQueuedKeys();
}

void CodeEditor::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText() || isReadOnly()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = source->text();
    const QList<qsizetype> breaks = SoftBreaks::breakPoints(text);
    if (breaks.isEmpty() && m_softBreaks.isEmpty()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Pasted lines of megabytes are held in pieces too; and once the document has
    // soft breaks, what is pasted must not take one's format.
    if (!breaks.isEmpty())
        m_softBreaks.expect();
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    SoftBreaks::insertPlain(cursor, text, breaks);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData *CodeEditor::createMimeDataFromSelection() const
{
    if (m_softBreaks.isEmpty())
        return QPlainTextEdit::createMimeDataFromSelection();
    const QTextCursor cursor = textCursor();
    auto *mime = new QMimeData;
    mime->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return mime;
}

// ---- Keys

void CodeEditor::keyPressEvent(QKeyEvent *event)
{
    if (m_loading) {
        // The text is still being filled in: the keys wait for it, in order, and
        // reach the document once it is whole.
        m_queuedKeys.push_back(std::unique_ptr<QKeyEvent>(event->clone()));
        event->accept();
        return;
    }
    const bool pageKey = event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    const bool keypadEnter = event->key() == Qt::Key_Enter && (event->modifiers() & Qt::KeypadModifier);
    if (pageKey || keypadEnter) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && mods == Qt::NoModifier) {
        indentSelection(event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) ? -1 : 1);
        event->accept();
        return;
    }
    if (!m_softBreaks.isEmpty() && !isReadOnly()) {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier) {
            // A typed line break is a real one, whatever block it is typed in.
            QTextCursor cursor = textCursor();
            cursor.insertBlock(cursor.blockFormat(), QTextCharFormat());
            setTextCursor(cursor);
            ensureCursorVisible();
            event->accept();
            return;
        }
        stepOverSoftBreak(event);
    }
    if (m_typingOverwrites && typesText(event) && !isReadOnly()) {
        // The letter goes in inside an edit block, so the removal of the unit it
        // overwrites can join it: without one, Qt keeps the two apart and the
        // first undo shows both units side by side, a text that never was.
        QTextCursor step = textCursor();
        step.beginEditBlock();
        QPlainTextEdit::keyPressEvent(event);
        step.endEditBlock();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool CodeEditor::typesText(const QKeyEvent *event)
{
    // What Qt's text control types: printable text without a command modifier.
    // (Ctrl+Z, say, must never run inside an edit block.)
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    return !text.isEmpty() && (text.front().isPrint() || text.front().isHighSurrogate());
}

void CodeEditor::stepOverSoftBreak(QKeyEvent *event)
{
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const bool atContinuationStart =
        cursor.position() == block.position() && SoftBreaks::isContinuation(block);
    const bool beforeContinuation = cursor.position() == block.position() + block.length() - 1 &&
                                    SoftBreaks::isContinuation(block.next());
    const bool isBackspace = event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
    int step = 0;
    QTextCursor::MoveMode mode = QTextCursor::MoveAnchor;
    if (atContinuationStart &&
        (event == QKeySequence::MoveToPreviousChar || event == QKeySequence::SelectPreviousChar ||
         (isBackspace && !cursor.hasSelection()))) {
        step = -1;
    } else if (beforeContinuation &&
               (event == QKeySequence::MoveToNextChar || event == QKeySequence::SelectNextChar ||
                (event == QKeySequence::Delete && !cursor.hasSelection()))) {
        step = 1;
    }
    if (step == 0)
        return;
    if (event == QKeySequence::SelectPreviousChar || event == QKeySequence::SelectNextChar)
        mode = QTextCursor::KeepAnchor;
    // Past the soft break first; the key then moves or deletes as it would in one block.
    cursor.setPosition(cursor.position() + step, mode);
    setTextCursor(cursor);
}

void CodeEditor::replayQueuedKeys()
{
    std::vector<std::unique_ptr<QKeyEvent>> keys = std::exchange(m_queuedKeys, {});
    for (const auto &key : keys) {
        // Sent as if typed now; a key the editor leaves (the keypad's Enter) goes
        // on to the screen as it would have.
        QCoreApplication::sendEvent(this, key.get());
    }
}

void CodeEditor::indentSelection(int direction)
{
    QTextCursor cursor = textCursor();
    const int start = std::min(cursor.anchor(), cursor.position());
    const int end = std::max(cursor.anchor(), cursor.position());
    QTextDocument *doc = document();
    // Indents go at the starts of lines, not of the blocks that continue one.
    const QTextBlock first = SoftBreaks::lineStart(doc->findBlock(start));
    QTextBlock last = doc->findBlock(end);
    // A selection that ends at the start of a line leaves that line alone.
    if (last != first && end == last.position() && !SoftBreaks::isContinuation(last))
        last = last.previous();
    if (direction > 0 && first == SoftBreaks::lineStart(last)) {
        // Within one line Tab types the indent, replacing any selection.
        cursor.insertText(QString(kIndent, u' '));
        setTextCursor(cursor);
        return;
    }
    QTextCursor edit(doc);
    edit.beginEditBlock();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        edit.setPosition(block.position());
        if (direction > 0 && !SoftBreaks::isContinuation(block)) {
            edit.insertText(QString(kIndent, u' '));
        } else if (direction < 0 && !SoftBreaks::isContinuation(block)) {
            const QString text = block.text();
            int spaces = 0;
            while (spaces < kIndent && spaces < text.size() && text.at(spaces) == u' ')
                ++spaces;
            if (spaces == 0 && !text.isEmpty() && text.at(0) == u'\t')
                spaces = 1;
            edit.setPosition(block.position() + spaces, QTextCursor::KeepAnchor);
            edit.removeSelectedText();
        }
        if (block == last)
            break;
    }
    edit.endEditBlock();
    // Several lines stay selected, whole, so Tab can be pressed again.
    if (first != last) {
        QTextCursor selection(doc);
        selection.setPosition(first.position());
        selection.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        setTextCursor(selection);
    }
}

// ---- Gutter

int CodeEditor::gutterWidth() const
{
    int digits = 1;
    // Lines, not blocks: a line held in pieces has one number.
    const int lines = int(m_softBreaks.lineCount(document()));
    for (int max = std::max({1, lines, m_loadingLineCount}); max >= 10; max /= 10)
        ++digits;
    digits = std::max(digits, 2);
    return 12 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + kFoldColumnWidth;
}

void CodeEditor::updateGutterWidth()
{
    setViewportMargins(gutterWidth(), 0, 0, 0);
    const QRect cr = contentsRect();
    m_gutter->setGeometry(QRect(cr.left(), cr.top(), gutterWidth(), cr.height()));
}

void CodeEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    updateGutterWidth();
}

void CodeEditor::onUpdateRequest(const QRect &rect, int dy)
{
    if (dy)
        m_gutter->scroll(0, dy);
    else
        m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
}

void CodeEditor::paintGutter(QPaintEvent *event)
{
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), m_gutterBackground);
    painter.setFont(font());
    const int numberWidth = m_gutter->width() - kFoldColumnWidth - 6;
    const int lineHeight = fontMetrics().height();
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.setPen(m_lineNumberColor);
            // A block that continues a line has no number of its own.
            if (m_softBreaks.isEmpty() || !SoftBreaks::isContinuation(block))
                painter.drawText(0, top, numberWidth, lineHeight, Qt::AlignRight | Qt::AlignVCenter,
                                 QString::number(m_softBreaks.lineOf(block) + 1));
            if (canFold(block)) {
                // A chevron: down when open, right when folded.
                const QPointF c(numberWidth + 6 + kFoldColumnWidth / 2.0, top + lineHeight / 2.0);
                QPolygonF arrow;
                if (isFolded(block))
                    arrow << c + QPointF(-2.5, -5) << c + QPointF(2.5, 0) << c + QPointF(-2.5, 5);
                else
                    arrow << c + QPointF(-5, -2.5) << c + QPointF(0, 2.5) << c + QPointF(5, -2.5);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(m_lineNumberColor, 1.5));
                painter.drawPolyline(arrow);
                painter.setRenderHint(QPainter::Antialiasing, false);
            }
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
    }
}

void CodeEditor::gutterClicked(QPoint position)
{
    if (position.x() < m_gutter->width() - kFoldColumnWidth)
        return;
    QTextBlock block = firstVisibleBlock();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    while (block.isValid()) {
        const qreal height = blockBoundingRect(block).height();
        if (block.isVisible() && position.y() >= top && position.y() < top + height) {
            if (canFold(block))
                toggleFold(block);
            return;
        }
        top += height;
        if (top > m_gutter->height())
            return;
        block = block.next();
    }
}

// ---- Folding

int CodeEditor::headingLevel(const QTextBlock &block) const
{
    // The middle of a line is no heading.
    if (!m_softBreaks.isEmpty() && SoftBreaks::isContinuation(block))
        return 0;
    if (MarkdownHighlighter::isFenceState(block.previous().userState()))
        return 0;
    // Up to three spaces, up to six '#', then a space, a tab or the end: the first
    // ten characters decide. Only those are read, so a line of megabytes is not
    // copied on every paint of the gutter.
    constexpr int kDeciding = 10;
    const QTextDocument *doc = block.document();
    const int length = std::min(block.length() - 1, kDeciding);
    const auto at = [&](int i) { return i < length ? doc->characterAt(block.position() + i) : QChar(); };
    int i = 0;
    while (i < 3 && at(i) == u' ')
        ++i;
    int level = 0;
    while (level < 7 && at(i + level) == u'#')
        ++level;
    if (level == 0 || level > 6)
        return 0;
    const QChar after = at(i + level);
    return after.isNull() || after == u' ' || after == u'\t' ? level : 0;
}

bool CodeEditor::opensFence(const QTextBlock &block) const
{
    return MarkdownHighlighter::isFenceState(block.userState()) &&
           !MarkdownHighlighter::isFenceState(block.previous().userState());
}

bool CodeEditor::canFold(const QTextBlock &block) const
{
    if (!block.isValid() || !block.next().isValid())
        return false;
    return headingLevel(block) > 0 || opensFence(block);
}

bool CodeEditor::isFolded(const QTextBlock &block) const
{
    return dynamic_cast<FoldMark *>(block.userData()) != nullptr;
}

QTextBlock CodeEditor::foldEnd(const QTextBlock &block) const
{
    QTextBlock last = block;
    if (const int level = headingLevel(block); level > 0) {
        for (QTextBlock b = block.next(); b.isValid(); b = b.next()) {
            const int l = headingLevel(b);
            if (l > 0 && l <= level)
                break;
            last = b;
        }
    } else if (opensFence(block)) {
        for (QTextBlock b = block.next(); b.isValid(); b = b.next()) {
            last = b;
            if (!MarkdownHighlighter::isFenceState(b.userState()))
                break;
        }
    }
    return last;
}

void CodeEditor::setFolded(const QTextBlock &block, bool folded)
{
    QTextBlock b = block;
    b.setUserData(folded ? new FoldMark : nullptr);
}

void CodeEditor::toggleFold(const QTextBlock &block)
{
    if (!canFold(block) && !isFolded(block))
        return;
    const bool fold = !isFolded(block);
    QTextBlock last = block;
    setFolded(block, fold);
    if (fold) {
        last = foldEnd(block);
        for (QTextBlock b = block.next(); b.isValid(); b = b.next()) {
            b.setVisible(false);
            if (b == last)
                break;
        }
    } else {
        // Everything the fold hid, whatever edits did to its extent since.
        for (QTextBlock b = block.next(); b.isValid() && !b.isVisible(); b = b.next()) {
            b.setVisible(true);
            if (isFolded(b))
                setFolded(b, false);
            last = b;
        }
    }
    document()->markContentsDirty(block.position(), last.position() + last.length() - block.position());
    if (fold && !textCursor().block().isVisible()) {
        QTextCursor c = textCursor();
        c.setPosition(block.position() + block.length() - 1);
        setTextCursor(c);
    }
    // The document's height changed; let the scroll bar know.
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    viewport()->update();
    m_gutter->update();
}

void CodeEditor::revealCaret()
{
    QTextBlock block = textCursor().block();
    while (block.isValid() && !block.isVisible()) {
        // The nearest visible line above is the folded one that hides the caret.
        QTextBlock header = block.previous();
        while (header.isValid() && !header.isVisible())
            header = header.previous();
        if (!header.isValid() || !isFolded(header))
            break;
        toggleFold(header);
    }
}

} // namespace quillory
