// Go to line, page keys, and the numeric keypad's line break.
#include "editor/markdowneditorscreenstate.h"

#include "editor/codeeditor.h"
#include "editor/gotolinedialog.h"

#include <QEasingCurve>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextBlock>

namespace quillory {

void MarkdownEditorScreenState::showGoToLineDialog()
{
    if (m_isPreviewMode)
        return;
    // The callbacks hold a guarded pointer, so a dialog that outlives this screen state calls
    // neither goToLine nor showMessageBar once the screen state is gone.
    QPointer<MarkdownEditorScreenState> self(this);
    auto *dialog = new GoToLineDialog({[self](qint64 line) {
                                           if (self)
                                               self->goToLine(line);
                                       },
                                       [self](const QString &message) {
                                           if (self)
                                               self->showMessageBar(message, 4000);
                                       },
                                       m_editor},
                                      this, m_scheme);
    dialog->present();
    // Typing goes into the number field, not into the document behind the dialog.
    dialog->field()->setFocus(Qt::OtherFocusReason);
}

void MarkdownEditorScreenState::goToLine(qint64 lineNumber)
{
    QTextDocument *doc = m_editor->document();
    const qint64 lines = doc->blockCount();
    // Line numbers are 1-based against the block count: with 10 blocks, 1 to 10 are accepted,
    // while 0 and 11 only show the error.
    if (lineNumber < 1 || lineNumber > lines) {
        showError(QStringLiteral("Line number out of range."), m_editor);
        return;
    }
    // The target is the start of the block's text, run through TextPosition and back so the caret
    // offset comes from the same conversion as elsewhere.
    const TextPosition target = offsetToPosition(doc->findBlockByNumber(int(lineNumber - 1)).position());
    QScrollBar *bar = m_editor->verticalScrollBar();
    // The scroll position is read before setTextCursor, which scrolls to show the caret; putting
    // it back lets the animation start from where the user was.
    const int scrolledTo = bar->value();
    QTextCursor caret(doc);
    caret.setPosition(int(positionToOffset(target)));
    m_editor->setTextCursor(caret);
    // The view moves by the animation alone, not by the caret's jump.
    bar->setValue(scrolledTo);
    scrollToLineIndex(lineNumber - 1);
    m_editor->setFocus(Qt::OtherFocusReason);
    onControllerChanged();
    updateCursorPosition();
}

// Does nothing for a hidden editor or a line index past the end, so a jump can leave the caret
// moved without scrolling.
void MarkdownEditorScreenState::scrollToLineIndex(qint64 lineIndex)
{
    if (!m_editor->isVisible())
        return;
    const QTextBlock block = m_editor->document()->findBlockByNumber(int(lineIndex));
    if (!block.isValid())
        return;
    QScrollBar *bar = m_editor->verticalScrollBar();
    // The animation is made once, on the first jump, and reused; stopping it first lets a second
    // jump start again from wherever the first one had got to.
    if (!m_scrollAnimation) {
        m_scrollAnimation = new QPropertyAnimation(bar, "value", this);
        QEasingCurve easeInOut(QEasingCurve::BezierSpline);
        easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        m_scrollAnimation->setEasingCurve(easeInOut);
        m_scrollAnimation->setDuration(300);
    }
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(bar->value());
    // The end value is the block's first visual line number, so the scroll bar is taken to count
    // lines; clamping keeps a jump near the end within the bar's range.
    m_scrollAnimation->setEndValue(std::clamp(block.firstLineNumber(), bar->minimum(), bar->maximum()));
    m_scrollAnimation->start();
}

void MarkdownEditorScreenState::scrollEditorByPage(int direction)
{
    if (!m_editor->isVisible())
        return;
    const double viewportHeight = m_editor->viewport()->height();
    // For example, a 600 px viewport with a 20 px line height moves the caret 30 lines; a tiny
    // viewport still moves it at least one.
    const qint64 linesPerPage = std::max<qint64>(1, std::llround(viewportHeight / m_lineHeight));
    QTextDocument *doc = m_editor->document();
    if (doc->blockCount() > 0) {
        const TextPosition extent = offsetToPosition(m_editor->textCursor().position());
        const qint64 line =
            std::clamp<qint64>(extent.line + direction * linesPerPage, 0, doc->blockCount() - 1);
        const QTextBlock block = doc->findBlockByNumber(int(line));
        // A block's length counts its line separator, so length - 1 is the line's end: a caret at
        // column 40 landing on a 12-character line goes to column 12.
        const qint64 column = std::clamp<qint64>(extent.column, 0, block.length() - 1);
        QScrollBar *bar = m_editor->verticalScrollBar();
        const int scrolledTo = bar->value();
        QTextCursor caret(doc);
        caret.setPosition(int(block.position() + column));
        m_editor->setTextCursor(caret);
        bar->setValue(scrolledTo);
        updateCursorPosition();
    }
    // The view moves by one viewport height; the editor scrolls in lines.
    QScrollBar *bar = m_editor->verticalScrollBar();
    // The view's step uses the font's line spacing rather than m_lineHeight, so it can differ from
    // the caret's move by a few lines.
    const int lineSpacing = std::max(1, m_editor->fontMetrics().lineSpacing());
    const int step = std::max(1, int(std::lround(viewportHeight / lineSpacing)));
    bar->setValue(std::clamp(bar->value() + direction * step, bar->minimum(), bar->maximum()));
}

void MarkdownEditorScreenState::scrollPreviewByPage(int direction)
{
    QScrollBar *bar = previewScrollBar();
    if (!bar)
        return;
    bar->setValue(std::clamp(bar->value() + direction * bar->pageStep(), bar->minimum(), bar->maximum()));
}

void MarkdownEditorScreenState::scrollPreviewBy(double delta)
{
    QScrollBar *bar = previewScrollBar();
    if (!bar)
        return;
    bar->setValue(std::clamp(bar->value() + int(std::lround(delta)), bar->minimum(), bar->maximum()));
}

// The selection is replaced through a separate cursor, ordered low to high whichever way it was
// made, and the caret then goes just after the new line break.
void MarkdownEditorScreenState::insertKeypadLineBreak()
{
    const QTextCursor current = m_editor->textCursor();
    const int low = std::min(current.anchor(), current.position());
    const int high = std::max(current.anchor(), current.position());
    QTextCursor edit(m_editor->document());
    edit.setPosition(low);
    edit.setPosition(high, QTextCursor::KeepAnchor);
    edit.insertText(QStringLiteral("\n"));
    QTextCursor caret(m_editor->document());
    caret.setPosition(int(positionToOffset(offsetToPosition(low + 1))));
    m_editor->setTextCursor(caret);
    onControllerChanged();
}

void MarkdownEditorScreenState::showMessageBar(const QString &message, int milliseconds)
{
    // The bar and its single-shot timer are made once; a new message restarts the timer, so it
    // stays up for the full time of the latest message.
    if (!m_messageBar) {
        m_messageBar = new QLabel(this);
        m_messageBar->setObjectName(QStringLiteral("messageBar"));
        m_messageBar->setContentsMargins(16, 12, 16, 12);
        m_messageBarTimer = new QTimer(this);
        m_messageBarTimer->setSingleShot(true);
        connect(m_messageBarTimer, &QTimer::timeout, m_messageBar, &QWidget::hide);
    }
    m_messageBar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; }")
                                    .arg(m_scheme.onSurface.name(), m_scheme.surface.name()));
    m_messageBar->setText(message);
    m_messageBar->adjustSize();
    // At least 320 px wide but 32 px narrower than the screen state, centred, 16 px above the
    // bottom: at 800 px wide with a 200 px label, it is 320 wide at x = 240.
    const int barWidth = std::min(QWidget::width() - 32, std::max(m_messageBar->width(), 320));
    m_messageBar->setGeometry((QWidget::width() - barWidth) / 2, height() - m_messageBar->height() - 16,
                              barWidth, m_messageBar->height());
    m_messageBar->show();
    m_messageBar->raise();
    m_messageBarTimer->start(milliseconds);
}

QString MarkdownEditorScreenState::messageBarText() const
{
    // An empty string means no message is showing, whether the bar was never made or its timer has
    // hidden it.
    return m_messageBar && !m_messageBar->isHidden() ? m_messageBar->text() : QString();
}

} // namespace quillory
