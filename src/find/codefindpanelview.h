// SPDX-License-Identifier: MIT
#pragma once

#include "text/textfinder.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextDocument;

namespace quillory {

class ScrollAnimator;
class SoftBreaks;

// The find/replace panel shown below the source editor. It searches the editor's
// whole text ignoring letter case, walks the matches one at a time and replaces
// the current match or all of them, each replacement as one undo step.
//
// It goes by the text as saved: where the source editor holds a long line in
// pieces, matches and their offsets are those of the text, and reach across the
// pieces' edges; the editor's soft breaks map them to the document.
//
// Its state (the two fields and the match list) lives as long as the panel; the
// screen creates a new panel each time the panel is opened.
class CodeFindPanelView : public QWidget
{
    Q_OBJECT
public:
    // editor may be null (no source editor yet): the panel then finds nothing.
    CodeFindPanelView(QPlainTextEdit *editor, std::function<void()> onClose, QWidget *parent = nullptr);
    ~CodeFindPanelView() override;

    QLineEdit *findField() const { return m_findController; }
    QLineEdit *replaceField() const { return m_replaceController; }

    // The editor's owner may keep a copy of the editor's text anyway (lines joined
    // by line feeds). Given one, the panel reads the text from it rather than from
    // the document, and tells it beforehand what a Replace All changes, so the
    // owner can follow without reading the new text back from the document.
    struct TextShare
    {
        // The text as the editor holds it now; a null string when there is none.
        std::function<QString()> text;
        // The next change of the document replaces each run of `length` units at
        // `starts` (ascending offsets in that text) by `replacement`. An empty list
        // withdraws it.
        std::function<void(const QList<qint64> &starts, qint64 length, const QString &replacement)> expect;
    };
    void setTextShare(TextShare share) { m_textShare = std::move(share); }

    const QList<FindMatch> &matches() const { return m_matches; }
    int currentMatchIndex() const { return m_currentMatchIndex; }
    // "Match N of M", or "No matches found".
    QString statusText() const;
    // The vertical scroll position the last scroll animation is heading for, in the
    // editor scroll bar's units; -1 before any.
    int scrollTarget() const { return m_scrollTarget; }

protected:
    // Escape in the fields or on the buttons closes the panel, as Close does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void search();
    void nextMatch();
    void previousMatch();
    void replace();
    void replaceAll();
    void scrollToSelection();
    // The offset in the text of a column of a line.
    qsizetype positionToOffset(qsizetype line, qsizetype column) const;
    // Where the editor's lines are held in pieces; none for an editor that is not
    // the source editor.
    const SoftBreaks &softBreaks() const;

    // Selects the first of the freshly found matches, or none.
    void showSearchResult();
    // Rebuilds the match list for `query` from the editor's current text.
    void findMatches(const QString &query);
    // The editor's whole text, each line break one unit, soft breaks left out;
    // `shared` tells whether it is the owner's copy.
    QString editorText(bool *shared = nullptr) const;
    // Replaces every stored match, as one undo step. Returns the matches of the
    // searched text in the new text, found on the rewritten lines alone, or nothing
    // when the replacement holds a line break (the lines move).
    std::optional<QList<FindMatch>> replaceStoredMatches(const QString &replacement);
    // Whether the stored match still holds the searched text where it says.
    bool matchFits(const FindMatch &match) const;
    // The stored list no longer describes the text: finds the searched text again
    // and returns the index of the first match at or after (forward) or the last
    // match at or before (backward) where `stale` was; -1 when nothing is left.
    int refindAround(const FindMatch &stale, bool forward);
    // Selects match `target`, or the match found again for it when it went stale.
    void stepTo(int target, bool forward);
    void selectMatch(int index);
    // Puts the selection into the editor without the editor's own jump to it; the
    // scroll animation moves the view.
    void setEditorSelection(qsizetype from, qsizetype to);
    void keepFocus();
    void updateControls();
    void onContentsChange();

    QPointer<QPlainTextEdit> m_editor;
    std::function<void()> m_onClose;
    TextShare m_textShare;

    // The find and replace fields.
    QLineEdit *m_findController = nullptr;
    QLineEdit *m_replaceController = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_findButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_previousButton = nullptr;
    QPushButton *m_replaceButton = nullptr;
    QPushButton *m_replaceAllButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    ScrollAnimator *m_scroll;

    QList<FindMatch> m_matches;
    int m_currentMatchIndex = -1;
    int m_scrollTarget = -1;

    // What the match list was built from. Any change of the document since then
    // means a stored match is checked before it is used.
    QString m_searchedQuery;
    QPointer<QTextDocument> m_searchedDocument;
    QMetaObject::Connection m_documentConnection;
    bool m_textChangedSinceSearch = false;
};

} // namespace quillory
