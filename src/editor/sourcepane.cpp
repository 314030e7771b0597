// SPDX-License-Identifier: MIT
#include "editor/sourcepane.h"

#include "base/turnbudget.h"
#include "editor/codeeditor.h"
#include "editor/scrollanimator.h"

#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillory {

namespace {

// A deep copy: the preview keeps its own buffer, so the next edit does not have
// to copy a large document while the user types.
QString detached(const QString &text)
{
    return QString(text.constData(), text.size());
}

// Copying and counting go in steps of this many units (a fraction of a
// millisecond each) for as long as the turn's budget allows.
constexpr qint64 kTextStepUnits = 64 * 1024;
constexpr qint64 kTextWorkBudgetNs = 2'000'000;

} // namespace

SourcePane::SourcePane(const QString &initialText, bool isDark, QWidget *parent)
    : QWidget(parent)
    , m_editor(new CodeEditor(isDark, this))
    , m_previewDebounce(new QTimer(this))
    , m_scrollAnimator(new ScrollAnimator(this))
    , m_trackedTextWork(SlicedTask::Budget::shareOfTurn(kTextWorkBudgetNs),
                        {{}, [this] { return trackedTextStep(); }, {}})
    , m_previewCopyWork(
          SlicedTask::Budget::shareOfTurn(kTextWorkBudgetNs),
          {{}, [this] { return previewCopyStep(); }, [this](bool done) { previewCopySliceEnded(done); }})
{
    setObjectName(QStringLiteral("editorPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_editor);

    m_editor->loadText(initialText);
    m_trackedText.reset(detached(initialText));

    QTextDocument *doc = m_editor->document();
    connect(m_editor, &CodeEditor::textEdited, this, &SourcePane::onEditorContentsChange);
    connect(doc, &QTextDocument::contentsChanged, this, &SourcePane::onEditorChanged);
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, &SourcePane::onEditorChanged);
    connect(m_editor, &QPlainTextEdit::selectionChanged, this, &SourcePane::onEditorChanged);
    connect(m_editor, &CodeEditor::loaded, this, &SourcePane::onEditorChanged);

    m_previewDebounce->setSingleShot(true);
    m_previewDebounce->setInterval(kPreviewDebounceMs);
    connect(m_previewDebounce, &QTimer::timeout, this, &SourcePane::textSettled);
}

SourcePane::~SourcePane() = default;

void SourcePane::paintEvent(QPaintEvent *)
{
    // The 1-pixel outline with rounded corners around the editor.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_outline.isValid() ? m_outline : QColor(Qt::gray), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void SourcePane::setDark(bool isDark)
{
    m_editor->setDark(isDark);
}

void SourcePane::setChromeColors(const QColor &onSurface, const QColor &selection, const QColor &outline)
{
    m_editor->setChromeColors(onSurface, selection);
    m_outline = outline;
    update();
}

void SourcePane::setActive(bool active)
{
    m_active = active;
    m_editor->setFillPaused(!active);
}

void SourcePane::stopTimers()
{
    m_previewDebounce->stop();
    m_scrollAnimator->stop();
}

// ---- Following the text

QString SourcePane::textForPreview() const
{
    const QString current = text();
    if (m_trackedText.isCopying())
        return current;
    return detached(current);
}

void SourcePane::copyTextForPreview()
{
    // The preview gets its own copy, made a piece per turn of the event loop for a
    // large text; an edit meanwhile abandons it and the pause starts again.
    m_previewCopySource = text();
    m_previewCopyRevision = m_trackedText.revision();
    m_previewCopy = QString(m_previewCopySource.size(), Qt::Uninitialized);
    m_previewCopied = 0;
    m_previewCopyWork.runSlice(TurnBudget::grant(kTextWorkBudgetNs));
}

SlicedTask::Progress SourcePane::previewCopyStep()
{
    if (m_previewCopySource.isNull() && m_previewCopy.isNull())
        return SlicedTask::Progress::Done;
    const qint64 n = std::min<qint64>(kTextStepUnits, m_previewCopySource.size() - m_previewCopied);
    std::copy_n(m_previewCopySource.constData() + m_previewCopied, n, m_previewCopy.data() + m_previewCopied);
    m_previewCopied += n;
    return m_previewCopied < m_previewCopySource.size() ? SlicedTask::Progress::More
                                                        : SlicedTask::Progress::Done;
}

void SourcePane::previewCopySliceEnded(bool done)
{
    // Handed over after the slice, so that whoever takes it may start another copy.
    if (!done || (m_previewCopySource.isNull() && m_previewCopy.isNull()))
        return;
    QString copy = std::move(m_previewCopy);
    const quint64 revision = m_previewCopyRevision;
    abandonPreviewCopy();
    emit previewTextReady(copy, revision);
}

void SourcePane::abandonPreviewCopy()
{
    m_previewCopyWork.cancel();
    m_previewCopySource = QString();
    m_previewCopy = QString();
    m_previewCopied = 0;
}

void SourcePane::cancelPreviewCopy()
{
    m_previewDebounce->stop();
    abandonPreviewCopy();
}

SlicedTask::Progress SourcePane::trackedTextStep()
{
    if (m_trackedText.isCounting()) {
        // The status bar showed the words counted so far; now it shows them all.
        if (m_trackedText.continueCounting(kTextStepUnits))
            updateDocumentStats();
        return SlicedTask::Progress::More;
    }
    if (m_trackedText.isCopying()) {
        m_trackedText.continuePrivateCopy(kTextStepUnits);
        return SlicedTask::Progress::More;
    }
    return SlicedTask::Progress::Done;
}

void SourcePane::catchUp() const
{
    // Keys typed while a large text was filled in belong to the text asked for
    // (a save right after them writes them): finish the fill so they land now.
    if (m_editor->hasQueuedKeys())
        m_editor->finishLoading();
    const_cast<SourcePane *>(this)->commitTrackedText();
}

QString SourcePane::text() const
{
    catchUp();
    return m_trackedText.text();
}

quint64 SourcePane::revision() const
{
    catchUp();
    return m_trackedText.revision();
}

void SourcePane::expectReplacement(const QList<qint64> &starts, qint64 length, const QString &replacement)
{
    m_expectedStarts = starts;
    m_expectedLength = length;
    m_expectedReplacement = replacement;
}

void SourcePane::install(const QString &text)
{
    commitTrackedText();
    if (!m_editor->isLoading() && text == m_trackedText.text())
        return;
    // A copy for the preview of the text this one replaces is of no use now.
    abandonPreviewCopy();
    // Counting the words of a large document at once would hold the window.
    m_trackedText.reset(text, TextMirror::Counting::InSlices);
    m_trackedText.continueCounting(kTextStepUnits);
    m_trackedText.beginPrivateCopy();
    m_trackedTextWork.schedule();
    m_lastCommit = {};
    m_editor->loadText(text);
    m_handledAnchor = m_handledPosition = -1;
}

void SourcePane::onEditorContentsChange(qint64 position, qint64 removed, qint64 added)
{
    // Let go of the text before it changes, so the change need not copy it.
    if (!m_previewCopySource.isNull()) {
        abandonPreviewCopy();
        m_previewDebounce->start();
    }
    m_trackedText.noteChange(position, removed, added);
}

void SourcePane::commitTrackedText()
{
    if (m_editor->isLoading() || !m_trackedText.hasPendingChange())
        return;
    QTextDocument *doc = m_editor->document();
    const SoftBreaks &soft = m_editor->softBreaks();
    const qint64 liveLength = doc->characterCount() - 1 - soft.count();
    if (const QList<qint64> starts = std::exchange(m_expectedStarts, {});
        !starts.isEmpty() &&
        m_trackedText.text().size() + starts.size() * (m_expectedReplacement.size() - m_expectedLength) ==
            liveLength) {
        // What changed is known: follow it in place rather than read most of the
        // text back from the document. Not a typed character either, so the
        // overwrite mode leaves it alone.
        m_trackedText.replaceEach(starts, m_expectedLength, m_expectedReplacement);
        m_lastCommit = {true, -1};
        return;
    }
    const TextMirror::Commit commit = m_trackedText.commit(liveLength, [this, &soft](qint64 from, qint64 to) {
        return m_editor->textBetween(int(soft.toDocument(from)), int(soft.toDocument(to)));
    });
    if (commit.changed)
        m_lastCommit = commit;
}

void SourcePane::onEditorChanged()
{
    if (m_editor->isLoading())
        return;
    const QTextCursor cursor = m_editor->textCursor();
    if (!m_trackedText.hasPendingChange() && cursor.anchor() == m_handledAnchor &&
        cursor.position() == m_handledPosition)
        return;
    m_handledAnchor = cursor.anchor();
    m_handledPosition = cursor.position();
    // Counts, caret and pause always (in edit mode once the overwrite mode has
    // had its say, so a typed key counts once); the overwrite mode only where the
    // user types.
    if (m_active) {
        onTextFieldChanged();
    } else {
        noteEditorChange();
        m_lastCommit = {};
    }
}

void SourcePane::noteEditorChange()
{
    updateCursorPosition();
    updateDocumentStats();
    m_previewDebounce->start();
}

void SourcePane::onTextFieldChanged()
{
    if (m_isAdjustingText)
        return;
    commitTrackedText();
    const TextMirror::Commit commit = std::exchange(m_lastCommit, {});
    const QTextCursor cursor = m_editor->textCursor();
    const SoftBreaks &soft = m_editor->softBreaks();
    if (!m_insertMode && !cursor.hasSelection() &&
        m_trackedText.isOverwritableInsertion(commit, soft.toText(cursor.anchor()))) {
        // Overwrite: the unit after the caret goes (past a soft break, if one follows).
        const int o = cursor.anchor();
        m_isAdjustingText = true;
        QTextCursor edit(m_editor->document());
        edit.setPosition(int(soft.toDocument(soft.toText(o) + 1)) - 1);
        edit.joinPreviousEditBlock();
        edit.deleteChar();
        edit.endEditBlock();
        QTextCursor caret = m_editor->textCursor();
        caret.setPosition(o);
        m_editor->setTextCursor(caret);
        m_isAdjustingText = false;
        commitTrackedText();
        m_lastCommit = {};
    }
    noteEditorChange();
}

// ---- Status bar values

void SourcePane::updateDocumentStats()
{
    commitTrackedText();
    setDocumentStats({m_trackedText.words(), m_trackedText.text().size()});
}

void SourcePane::updateCursorPosition()
{
    // The selection's base: the caret, or where a selection was started.
    const int base = m_editor->textCursor().anchor();
    const QTextBlock block = m_editor->document()->findBlock(base);
    if (!block.isValid() || m_trackedText.text().isEmpty()) {
        setCursorPosition({});
        return;
    }
    const SoftBreaks &soft = m_editor->softBreaks();
    if (soft.isEmpty()) {
        setCursorPosition({block.blockNumber() + 1, base - block.position() + 1});
        return;
    }
    const qint64 lineStart = soft.toText(SoftBreaks::lineStart(block).position());
    setCursorPosition({soft.lineOf(block) + 1, soft.toText(base) - lineStart + 1});
}

bool SourcePane::hasSelection() const
{
    return m_editor->textCursor().hasSelection();
}

void SourcePane::setCursorPosition(CursorPosition position)
{
    if (position == m_cursorPosition)
        return;
    m_cursorPosition = position;
    emit cursorPositionChanged(position);
}

void SourcePane::setDocumentStats(DocumentStats stats)
{
    if (stats == m_documentStats)
        return;
    m_documentStats = stats;
    emit documentStatsChanged(stats);
}

void SourcePane::setInsertMode(bool insertMode)
{
    if (insertMode == m_insertMode)
        return;
    m_insertMode = insertMode;
    m_editor->setTypingOverwrites(!insertMode);
    emit insertModeChanged(insertMode);
}

void SourcePane::setCapsLock(bool capsLock)
{
    if (capsLock == m_capsLock)
        return;
    m_capsLock = capsLock;
    emit capsLockChanged(capsLock);
}

// ---- Go to line and paging

void SourcePane::goToLine(qint64 lineNumber)
{
    QTextDocument *doc = m_editor->document();
    const qint64 lines = m_editor->softBreaks().lineCount(doc);
    if (lineNumber < 1 || lineNumber > lines) {
        emit errorRaised(QStringLiteral("Line number out of range."));
        return;
    }
    QScrollBar *bar = m_editor->verticalScrollBar();
    const int scrolledTo = bar->value();
    QTextCursor caret(doc);
    caret.setPosition(m_editor->softBreaks().firstBlockOfLine(doc, lineNumber - 1).position());
    m_editor->setTextCursor(caret);
    // The view moves by the animation alone, not by the caret's jump.
    bar->setValue(scrolledTo);
    scrollToLineIndex(lineNumber - 1);
    m_editor->setFocus(Qt::OtherFocusReason);
    noteEditorChange();
    updateCursorPosition();
}

void SourcePane::scrollToLineIndex(qint64 lineIndex)
{
    if (!m_editor->isVisible())
        return;
    const QTextBlock block = m_editor->softBreaks().firstBlockOfLine(m_editor->document(), lineIndex);
    if (!block.isValid())
        return;
    QScrollBar *bar = m_editor->verticalScrollBar();
    m_scrollAnimator->scrollTo(bar, std::clamp(block.firstLineNumber(), bar->minimum(), bar->maximum()));
}

void SourcePane::scrollByPage(int direction)
{
    if (!m_editor->isVisible())
        return;
    const double viewportHeight = m_editor->viewport()->height();
    const qint64 linesPerPage = std::max<qint64>(1, std::llround(viewportHeight / kNominalLineHeight));
    QTextDocument *doc = m_editor->document();
    if (doc->blockCount() > 0) {
        // The caret keeps its column, as far as the line it lands on allows.
        const SoftBreaks &soft = m_editor->softBreaks();
        const int position = m_editor->textCursor().position();
        const QTextBlock from = doc->findBlock(position);
        const qint64 column = soft.toText(position) - soft.toText(SoftBreaks::lineStart(from).position());
        const qint64 line =
            std::clamp<qint64>(soft.lineOf(from) + direction * linesPerPage, 0, soft.lineCount(doc) - 1);
        const qint64 start = soft.toText(soft.firstBlockOfLine(doc, line).position());
        const QTextBlock next = soft.firstBlockOfLine(doc, line + 1);
        const qint64 end =
            next.isValid() ? soft.toText(next.position()) - 1 : soft.toText(doc->characterCount() - 1);
        QScrollBar *bar = m_editor->verticalScrollBar();
        const int scrolledTo = bar->value();
        QTextCursor caret(doc);
        caret.setPosition(int(soft.toDocument(start + std::clamp<qint64>(column, 0, end - start))));
        m_editor->setTextCursor(caret);
        bar->setValue(scrolledTo);
        updateCursorPosition();
    }
    // The view moves by one viewport height; the editor scrolls in lines.
    QScrollBar *bar = m_editor->verticalScrollBar();
    const int lineSpacing = std::max(1, m_editor->fontMetrics().lineSpacing());
    const int step = std::max(1, int(std::lround(viewportHeight / lineSpacing)));
    bar->setValue(std::clamp(bar->value() + direction * step, bar->minimum(), bar->maximum()));
}

void SourcePane::insertKeypadLineBreak()
{
    const QTextCursor current = m_editor->textCursor();
    const int low = std::min(current.anchor(), current.position());
    const int high = std::max(current.anchor(), current.position());
    QTextCursor edit(m_editor->document());
    edit.setPosition(low);
    edit.setPosition(high, QTextCursor::KeepAnchor);
    SoftBreaks::insertPlain(edit, u"\n");
    QTextCursor caret(m_editor->document());
    caret.setPosition(low + 1);
    m_editor->setTextCursor(caret);
    noteEditorChange();
}

} // namespace quillory
