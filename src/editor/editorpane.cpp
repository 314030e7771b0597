// The screen's source pane and its change tracking: caret, counts, the overwrite
// mode's correction, the debounce towards the preview, and installing documents.
#include "editor/markdowneditorscreenstate.h"

#include "app/appwindow.h"
#include "editor/codeeditor.h"
#include "editor/turnbudget.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTextBlock>
#include <QVBoxLayout>

namespace quillory {

namespace {

// The 1-pixel outline with rounded corners around the editor.
class EditorFrame : public QWidget
{
public:
    explicit EditorFrame(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The screen sets the scheme's outline colour as a property.
        const QColor outline = property("outlineColor").value<QColor>();
        p.setPen(QPen(outline.isValid() ? outline : QColor(Qt::gray), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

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

QWidget *MarkdownEditorScreenState::createEditorPane()
{
    auto *frame = new EditorFrame(this);
    frame->setObjectName(QStringLiteral("editorPane"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(2, 2, 2, 2);
    m_editor = new CodeEditor(isDark(), frame);
    layout->addWidget(m_editor);

    const QString welcome = QString::fromUtf8(kWelcomeText);
    m_editor->loadText(welcome);
    m_trackedText.reset(detached(welcome));

    QTextDocument *doc = m_editor->document();
    connect(doc, &QTextDocument::contentsChange, this, &MarkdownEditorScreenState::onEditorContentsChange);
    connect(doc, &QTextDocument::contentsChanged, this, &MarkdownEditorScreenState::notifyControllerChanged);
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this,
            &MarkdownEditorScreenState::notifyControllerChanged);
    connect(m_editor, &QPlainTextEdit::selectionChanged, this,
            &MarkdownEditorScreenState::notifyControllerChanged);
    connect(m_editor, &CodeEditor::loaded, this, &MarkdownEditorScreenState::notifyControllerChanged);

    m_controllerChangeDebounce = new QTimer(this);
    m_controllerChangeDebounce->setSingleShot(true);
    m_controllerChangeDebounce->setInterval(300);
    connect(m_controllerChangeDebounce, &QTimer::timeout, this, &MarkdownEditorScreenState::startPreviewCopy);
    return frame;
}

void MarkdownEditorScreenState::startPreviewCopy()
{
    // The preview gets its own copy, made a piece per turn of the event loop for a
    // large text; an edit meanwhile abandons it and the pause starts again.
    m_previewCopySource = editorText();
    m_previewCopy = QString(m_previewCopySource.size(), Qt::Uninitialized);
    m_previewCopied = 0;
    continuePreviewCopy();
}

void MarkdownEditorScreenState::continuePreviewCopy()
{
    if (m_previewCopySource.isNull() && m_previewCopy.isNull())
        return;
    const qint64 budget = TurnBudget::grant(kTextWorkBudgetNs);
    QElapsedTimer clock;
    clock.start();
    do {
        const qint64 n = std::min<qint64>(kTextStepUnits, m_previewCopySource.size() - m_previewCopied);
        std::copy_n(m_previewCopySource.constData() + m_previewCopied, n,
                    m_previewCopy.data() + m_previewCopied);
        m_previewCopied += n;
    } while (m_previewCopied < m_previewCopySource.size() && clock.nsecsElapsed() < budget);
    if (m_previewCopied < m_previewCopySource.size()) {
        QTimer::singleShot(0, this, &MarkdownEditorScreenState::continuePreviewCopy);
        return;
    }
    QString copy = std::move(m_previewCopy);
    abandonPreviewCopy();
    setMarkdownText(copy);
    refreshChrome();
}

void MarkdownEditorScreenState::abandonPreviewCopy()
{
    m_previewCopySource = QString();
    m_previewCopy = QString();
    m_previewCopied = 0;
}

void MarkdownEditorScreenState::scheduleTrackedTextWork()
{
    if (m_trackedTextWorkScheduled)
        return;
    m_trackedTextWorkScheduled = true;
    QTimer::singleShot(0, this, &MarkdownEditorScreenState::continueTrackedTextWork);
}

void MarkdownEditorScreenState::continueTrackedTextWork()
{
    m_trackedTextWorkScheduled = false;
    const qint64 budget = TurnBudget::grant(kTextWorkBudgetNs);
    QElapsedTimer clock;
    clock.start();
    do {
        if (m_trackedText.isCounting()) {
            // The status bar showed the words counted so far; now it shows them all.
            if (m_trackedText.continueCounting(kTextStepUnits))
                updateDocumentStats();
        } else if (m_trackedText.isCopying()) {
            m_trackedText.continuePrivateCopy(kTextStepUnits);
        } else {
            return;
        }
    } while (clock.nsecsElapsed() < budget);
    scheduleTrackedTextWork();
}

QString MarkdownEditorScreenState::editorText() const
{
    const_cast<MarkdownEditorScreenState *>(this)->commitTrackedText();
    return m_trackedText.text();
}

void MarkdownEditorScreenState::expectReplacement(const QList<qint64> &starts, qint64 length,
                                                  const QString &replacement)
{
    m_expectedStarts = starts;
    m_expectedLength = length;
    m_expectedReplacement = replacement;
}

QPlainTextEdit *MarkdownEditorScreenState::editorWidget() const
{
    return m_editor;
}

void MarkdownEditorScreenState::onEditorContentsChange(int position, int removed, int added)
{
    // Filling in a new document and recolouring are no edits.
    if (m_editor->isLoading() || m_editor->highlighter()->isApplyingFormats())
        return;
    // Let go of the text before it changes, so the change need not copy it.
    if (!m_previewCopySource.isNull()) {
        abandonPreviewCopy();
        m_controllerChangeDebounce->start();
    }
    m_trackedText.noteChange(position, removed, added);
}

void MarkdownEditorScreenState::commitTrackedText()
{
    if (!m_editor || m_editor->isLoading() || !m_trackedText.hasPendingChange())
        return;
    QTextDocument *doc = m_editor->document();
    if (const QList<qint64> starts = std::exchange(m_expectedStarts, {});
        !starts.isEmpty() &&
        m_trackedText.text().size() + starts.size() * (m_expectedReplacement.size() - m_expectedLength) ==
            doc->characterCount() - 1) {
        // What changed is known: follow it in place rather than read most of the
        // text back from the document. Not a typed character either, so the
        // overwrite mode leaves it alone.
        m_trackedText.replaceEach(starts, m_expectedLength, m_expectedReplacement);
        m_lastCommit = {true, -1};
        return;
    }
    const TextMirror::Commit commit =
        m_trackedText.commit(doc->characterCount() - 1, [doc](qint64 from, qint64 to) {
            QString s;
            if ((to - from) * 2 > doc->characterCount()) {
                // A change over most of the text (Replace All, undoing it): the raw
                // text comes out in one piece, many times faster than a selection's.
                s = doc->toRawText();
                s.truncate(to);
                s.remove(0, from);
            } else {
                QTextCursor c(doc);
                c.setPosition(int(from));
                c.setPosition(int(to), QTextCursor::KeepAnchor);
                s = c.selectedText();
            }
            s.replace(QChar::ParagraphSeparator, u'\n');
            return s;
        });
    if (commit.changed)
        m_lastCommit = commit;
}

void MarkdownEditorScreenState::notifyControllerChanged()
{
    if (!m_editor || m_editor->isLoading())
        return;
    const QTextCursor cursor = m_editor->textCursor();
    if (!m_trackedText.hasPendingChange() && cursor.anchor() == m_notifiedAnchor &&
        cursor.position() == m_notifiedPosition)
        return;
    m_notifiedAnchor = cursor.anchor();
    m_notifiedPosition = cursor.position();
    // The controller's listener, then the view's own callback while it is shown.
    onControllerChanged();
    if (!m_isPreviewMode)
        onTextFieldChanged();
    else
        m_lastCommit = {};
}

void MarkdownEditorScreenState::onControllerChanged()
{
    updateCursorPosition();
    updateDocumentStats();
    m_controllerChangeDebounce->start();
}

void MarkdownEditorScreenState::onTextFieldChanged()
{
    if (m_isAdjustingText)
        return;
    commitTrackedText();
    const TextMirror::Commit commit = std::exchange(m_lastCommit, {});
    const QTextCursor cursor = m_editor->textCursor();
    if (!m_insertMode && !cursor.hasSelection() &&
        m_trackedText.isOverwritableInsertion(commit, cursor.anchor())) {
        // Overwrite: the unit after the caret goes.
        const int o = cursor.anchor();
        m_isAdjustingText = true;
        QTextCursor edit(m_editor->document());
        edit.setPosition(o);
        edit.joinPreviousEditBlock();
        edit.deleteChar();
        edit.endEditBlock();
        QTextCursor caret = m_editor->textCursor();
        caret.setPosition(o);
        m_editor->setTextCursor(caret);
        m_isAdjustingText = false;
        commitTrackedText();
        m_lastCommit = {};
        onControllerChanged();
        return;
    }
    onControllerChanged();
}

void MarkdownEditorScreenState::updateDocumentStats()
{
    commitTrackedText();
    setDocumentStats({m_trackedText.words(), m_trackedText.text().size()});
}

void MarkdownEditorScreenState::updateCursorPosition()
{
    // The selection's base: the caret, or where a selection was started.
    const int base = m_editor->textCursor().anchor();
    const QTextBlock block = m_editor->document()->findBlock(base);
    if (!block.isValid() || m_trackedText.text().isEmpty()) {
        setCursorPosition({});
        return;
    }
    setCursorPosition({block.blockNumber() + 1, base - block.position() + 1});
}

qint64 MarkdownEditorScreenState::positionToOffset(TextPosition position) const
{
    QTextDocument *doc = m_editor->document();
    if (position.line <= 0)
        return position.column;
    const qint64 linesBefore = std::min<qint64>(position.line, doc->blockCount());
    // Every line before, with its line break.
    const qint64 start = linesBefore < doc->blockCount() ? doc->findBlockByNumber(int(linesBefore)).position()
                                                         : doc->characterCount();
    return start + position.column;
}

TextPosition MarkdownEditorScreenState::offsetToPosition(qint64 offset) const
{
    QTextDocument *doc = m_editor->document();
    if (offset < 0)
        return {0, offset};
    if (offset >= doc->characterCount()) {
        const QTextBlock last = doc->lastBlock();
        return {last.blockNumber(), last.length() - 1};
    }
    const QTextBlock block = doc->findBlock(int(offset));
    return {block.blockNumber(), offset - block.position()};
}

void MarkdownEditorScreenState::setCursorPosition(CursorPosition position)
{
    if (position == m_cursorPosition)
        return;
    m_cursorPosition = position;
    emit cursorPositionChanged(position);
}

void MarkdownEditorScreenState::setDocumentStats(DocumentStats stats)
{
    if (stats == m_documentStats)
        return;
    m_documentStats = stats;
    emit documentStatsChanged(stats);
}

void MarkdownEditorScreenState::setInsertMode(bool insertMode)
{
    if (insertMode == m_insertMode)
        return;
    m_insertMode = insertMode;
    emit insertModeChanged(insertMode);
}

void MarkdownEditorScreenState::setCapsLock(bool capsLock)
{
    if (capsLock == m_capsLock)
        return;
    m_capsLock = capsLock;
    emit capsLockChanged(capsLock);
}

QCoro::Task<> MarkdownEditorScreenState::updateState(QString text, std::optional<QString> file, bool newFile,
                                                     HistoryMode history,
                                                     std::optional<QString> savedBaseline)
{
    QPointer<MarkdownEditorScreenState> self(this);
    if (history == HistoryMode::Push)
        captureCurrentHistoryState();
    // The editor keeps line feeds only; a baseline in the file's own line breaks
    // would make an untouched CR LF document look edited.
    const QString normalized = textops::normalizeLineBreaks(text);
    const QString baseline = savedBaseline.value_or(normalized);

    clearPreviewSelection();
    clearPreviewFind();

    // Installing the text the editor already holds (a save, a reload of an
    // unchanged file) keeps the caret, the undo steps and the folds.
    commitTrackedText();
    if (m_editor->isLoading() || normalized != m_trackedText.text()) {
        // Counting the words of a large document at once would hold the window.
        m_trackedText.reset(normalized, TextMirror::Counting::InSlices);
        m_trackedText.continueCounting(kTextStepUnits);
        m_trackedText.beginPrivateCopy();
        scheduleTrackedTextWork();
        m_lastCommit = {};
        m_editor->loadText(normalized);
        m_notifiedAnchor = m_notifiedPosition = -1;
    }
    setMarkdownText(normalized);
    m_savedBaseline = baseline;
    m_fileService.currentFile = file;
    if (newFile)
        m_isPreviewMode = false;
    refreshChrome();
    onControllerChanged();

    applyHistoryUpdate(history, file, normalized, baseline);
    m_window->setWindowTitle(file ? QStringLiteral("Quillory - ") + *file : QStringLiteral("Quillory"));
    updateCursorPosition();
    updateDocumentStats();

    co_await refreshKnownFileStamp();
    if (!self)
        co_return;
    startFileMonitor();
}

QCoro::Task<> MarkdownEditorScreenState::openCommandLineFile(QString path)
{
    QPointer<MarkdownEditorScreenState> self(this);
    const Either<FileData> loaded = co_await m_fileService.loadFileFromPath(path);
    if (!self)
        co_return;
    co_await loaded.foldAsync([this](const QString &message) { return showError(message, this); },
                              [this](const FileData &document) {
                                  return updateState(document.text, document.file, false, HistoryMode::Reset);
                              });
}

} // namespace quillory
