// SPDX-License-Identifier: MIT
#pragma once

#include "base/slicedtask.h"
#include "documents/documentstate.h"
#include "text/textmirror.h"
#include "text/textops.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QTimer;

namespace quillory {

class CodeEditor;
class ScrollAnimator;

// The source pane of edit mode: the code editor in its rounded outline, and what
// follows the editor's text as the user types: the tracked copy of the text (kept
// in step edit by edit; the one owner of the text as the program sees it, with its
// revision), the overwrite mode's correction, the caret position and counts for
// the status bar, the insert and caps-lock states, the pause after which the
// preview asks for the text and the copies it is handed, paging and go to line.
class SourcePane : public QWidget
{
    Q_OBJECT
public:
    // Pauses after the last change before the preview asks for the text.
    static constexpr int kPreviewDebounceMs = 300;

    SourcePane(const QString &initialText, bool isDark, QWidget *parent = nullptr);
    ~SourcePane() override;

    CodeEditor *editor() const { return m_editor; }
    void setDark(bool isDark);
    void setChromeColors(const QColor &onSurface, const QColor &selection, const QColor &outline);
    // Whether edit mode is on, as the screen (the mode's one owner) tells it, the
    // same way the preview is told: only then is an insertion typed text that the
    // overwrite mode corrects, and only then is a large text filled into the editor
    // (text() does not need it).
    void setActive(bool active);

    // The editor's whole text, lines joined by line feeds. Cheap: it shares the
    // copy the change tracking keeps (holding on to it makes the next edit copy).
    QString text() const;
    // The revision of text() (see TextMirror::revision()): it moves with every
    // change of the text and only then, so an unchanged text need not be compared.
    quint64 revision() const;
    // The next change of the editor's document replaces each run of `length` units
    // at `starts` (ascending offsets in text()) by `replacement`, as Replace All
    // does: the change tracking then follows it in its own copy instead of reading
    // the changed text back. An empty list withdraws it.
    void expectReplacement(const QList<qint64> &starts, qint64 length, const QString &replacement);
    // Puts a new document's text (line feeds only) into the editor. The text it
    // already holds (a save, a reload of an unchanged file) keeps the caret, the
    // undo steps and the folds.
    void install(const QString &text);
    // The text changed, or the caret moved: recounts the words, reads the caret
    // for the status bar again and starts the preview's pause afresh. Whoever
    // changes the text or caret outside the editor's own signals calls it.
    void noteEditorChange();
    // The text for the preview to keep, at once. Right after an install it is the
    // text as installed, shared: the tracked copy lets go of that buffer anyway
    // (its private copy). Otherwise a copy of its own, so the next edit in place
    // need not copy the whole text because the preview holds on to it.
    QString textForPreview() const;
    // The same, made a piece per turn of the event loop and handed over by
    // previewTextReady(); an edit meanwhile abandons it and the pause starts again.
    void copyTextForPreview();
    // The preview wants the text now: no pause, no copy in progress.
    void cancelPreviewCopy();
    // Teardown: nothing fires any more.
    void stopTimers();

    // Observable values of the status bar.
    CursorPosition cursorPosition() const { return m_cursorPosition; }
    DocumentStats documentStats() const { return m_documentStats; }
    bool insertMode() const { return m_insertMode; }
    void setInsertMode(bool insertMode);
    bool capsLock() const { return m_capsLock; }
    void setCapsLock(bool capsLock);
    void updateCursorPosition();
    void updateDocumentStats();
    bool hasSelection() const;

    // Puts the caret at the start of a line (from 1) and scrolls there; out of
    // range: errorRaised.
    void goToLine(qint64 lineNumber);
    void scrollToLineIndex(qint64 lineIndex);
    // Page Up / Page Down: the caret and the view move by one viewport height.
    void scrollByPage(int direction);
    // The keypad's Enter: a line feed in place of the selection.
    void insertKeypadLineBreak();

signals:
    void cursorPositionChanged(quillory::CursorPosition position);
    void documentStatsChanged(quillory::DocumentStats stats);
    void insertModeChanged(bool insertMode);
    void capsLockChanged(bool capsLock);
    // The text has not changed for kPreviewDebounceMs (nor the caret moved): the
    // time for the preview to ask for it.
    void textSettled();
    // The copy copyTextForPreview() made, of the text at `revision`.
    void previewTextReady(const QString &text, quint64 revision);
    void errorRaised(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setCursorPosition(CursorPosition position);
    void setDocumentStats(DocumentStats stats);
    // An edit of the editor's text (the editor leaves out its fill and its
    // recolouring): the tracked copy records where, to read it back on the next
    // commitTrackedText(), and a preview copy in progress starts over after the pause.
    void onEditorContentsChange(qint64 position, qint64 removed, qint64 added);
    // The editor's text, caret or selection changed, or a document was filled in.
    // Once per change (a repeat with the same text and caret is dropped): in edit
    // mode onTextFieldChanged(), elsewhere noteEditorChange().
    void onEditorChanged();
    // Edit mode's part of a change: with insert mode off, a typed character takes
    // the place of the one after the caret, in the same undo step; then
    // noteEditorChange() for the text as it now stands. Nothing while its own
    // correction edits.
    void onTextFieldChanged();
    // Brings the tracked copy of the text up to date with the editor.
    void commitTrackedText();
    // What text() and revision() answer is brought up to date first: keys queued
    // during a fill land, and the tracked copy takes the last edit.
    void catchUp() const;
    // The tracked text's private copy and word count, a piece per turn of the event loop.
    SlicedTask::Progress trackedTextStep();
    SlicedTask::Progress previewCopyStep();
    void previewCopySliceEnded(bool done);
    void abandonPreviewCopy();

    CodeEditor *m_editor;
    QTimer *m_previewDebounce;
    ScrollAnimator *m_scrollAnimator;
    QColor m_outline;
    // Told by setActive(); never worked out here.
    bool m_active = false;
    bool m_isAdjustingText = false;
    // The text as of the last change handled, kept in step edit by edit.
    TextMirror m_trackedText;
    // The mirror's counting and private copy of a new text, a piece at a time.
    SlicedTask m_trackedTextWork;
    TextMirror::Commit m_lastCommit;
    QList<qint64> m_expectedStarts;
    qint64 m_expectedLength = 0;
    QString m_expectedReplacement;
    QString m_previewCopySource;
    quint64 m_previewCopyRevision = 0;
    QString m_previewCopy;
    qint64 m_previewCopied = 0;
    SlicedTask m_previewCopyWork;
    // The caret as of the last change onEditorChanged() handled.
    int m_handledAnchor = -1;
    int m_handledPosition = -1;
    CursorPosition m_cursorPosition;
    DocumentStats m_documentStats;
    bool m_insertMode = true;
    bool m_capsLock = false;
};

} // namespace quillory
