// SPDX-License-Identifier: MIT
#include "find/codefindpanelview.h"

#include "editor/codeeditor.h"
#include "editor/scrollanimator.h"
#include "text/linematcher.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillory {

namespace {

constexpr int kGap = 8;

// Whether text inserted into the document makes new lines: any of these starts
// one, and the document holds it as a line break of its own.
bool startsLines(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) ||
               c == QChar(0xFDD1);
    });
}

QPushButton *makeButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

CodeFindPanelView::CodeFindPanelView(QPlainTextEdit *editor, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_editor(editor), m_onClose(std::move(onClose)), m_scroll(new ScrollAnimator(this))
{
    setObjectName(QStringLiteral("codeFindPanel"));

    m_findController = new QLineEdit(this);
    m_findController->setObjectName(QStringLiteral("findField"));
    m_findController->setAccessibleName(tr("Find"));
    m_replaceController = new QLineEdit(this);
    m_replaceController->setObjectName(QStringLiteral("replaceField"));
    m_replaceController->setAccessibleName(tr("Replace"));
    // Labels beside the fields, not placeholder text: they stay while the user types.
    auto *findLabel = new QLabel(tr("Find"), this);
    findLabel->setObjectName(QStringLiteral("findFieldLabel"));
    findLabel->setBuddy(m_findController);
    auto *replaceLabel = new QLabel(tr("Replace"), this);
    replaceLabel->setObjectName(QStringLiteral("replaceFieldLabel"));
    replaceLabel->setBuddy(m_replaceController);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("findStatus"));
    QFont statusFont = m_status->font();
    statusFont.setPixelSize(12);
    m_status->setFont(statusFont);

    m_findButton = makeButton(tr("Find"), "findButton", this);
    m_nextButton = makeButton(tr("Next"), "nextButton", this);
    m_previousButton = makeButton(tr("Previous"), "previousButton", this);
    m_replaceButton = makeButton(tr("Replace"), "replaceButton", this);
    m_replaceAllButton = makeButton(tr("Replace All"), "replaceAllButton", this);
    m_closeButton = makeButton(tr("Close"), "closeButton", this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kGap, kGap, kGap, kGap);
    column->setSpacing(kGap);
    auto *fields = new QHBoxLayout;
    fields->setSpacing(kGap);
    fields->addWidget(findLabel);
    fields->addWidget(m_findController, 1);
    fields->addWidget(replaceLabel);
    fields->addWidget(m_replaceController, 1);
    column->addLayout(fields);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(kGap);
    actions->addStretch(1);
    actions->addWidget(m_status);
    for (QPushButton *button :
         {m_findButton, m_nextButton, m_previousButton, m_replaceButton, m_replaceAllButton, m_closeButton})
        actions->addWidget(button);
    column->addLayout(actions);

    connect(m_findController, &QLineEdit::returnPressed, this, &CodeFindPanelView::search);
    connect(m_replaceController, &QLineEdit::returnPressed, this, &CodeFindPanelView::replace);
    connect(m_findButton, &QPushButton::clicked, this, &CodeFindPanelView::search);
    connect(m_nextButton, &QPushButton::clicked, this, &CodeFindPanelView::nextMatch);
    connect(m_previousButton, &QPushButton::clicked, this, &CodeFindPanelView::previousMatch);
    connect(m_replaceButton, &QPushButton::clicked, this, &CodeFindPanelView::replace);
    connect(m_replaceAllButton, &QPushButton::clicked, this, &CodeFindPanelView::replaceAll);
    connect(m_closeButton, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });

    updateControls();
    QTimer::singleShot(0, this, [this] { m_findController->setFocus(Qt::OtherFocusReason); });
}

CodeFindPanelView::~CodeFindPanelView()
{
    disconnect(m_documentConnection);
    m_scroll->stop();
}

void CodeFindPanelView::keyPressEvent(QKeyEvent *event)
{
    // The fields and buttons leave Escape unhandled, so it comes up here.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        if (m_onClose)
            m_onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString CodeFindPanelView::statusText() const
{
    if (m_matches.isEmpty())
        return tr("No matches found");
    return tr("Match %1 of %2").arg(m_currentMatchIndex + 1).arg(m_matches.size());
}

void CodeFindPanelView::updateControls()
{
    m_status->setText(statusText());
    const bool hasMatches = !m_matches.isEmpty();
    m_nextButton->setEnabled(hasMatches);
    m_previousButton->setEnabled(hasMatches);
    m_replaceButton->setEnabled(m_currentMatchIndex >= 0);
    m_replaceAllButton->setEnabled(hasMatches);
}

void CodeFindPanelView::keepFocus()
{
    // Moving the editor's selection must not pull the keyboard away from the field
    // or button the user is working in.
    if (QWidget *focused = QApplication::focusWidget())
        focused->setFocus(Qt::OtherFocusReason);
}

void CodeFindPanelView::search()
{
    const QString query = m_findController->text();
    if (query.isEmpty()) {
        m_matches.clear();
        m_currentMatchIndex = -1;
        m_searchedQuery.clear();
        if (m_editor) {
            const QTextCursor cursor = m_editor->textCursor();
            setEditorSelection(cursor.anchor(), cursor.anchor());
        }
        updateControls();
        return;
    }
    findMatches(query);
    showSearchResult();
}

void CodeFindPanelView::showSearchResult()
{
    if (m_matches.isEmpty())
        m_currentMatchIndex = -1;
    else
        selectMatch(0);
    updateControls();
    keepFocus();
}

void CodeFindPanelView::findMatches(const QString &query)
{
    m_searchedQuery = query;
    m_textChangedSinceSearch = false;
    QTextDocument *document = m_editor ? m_editor->document() : nullptr;
    if (document != m_searchedDocument) {
        disconnect(m_documentConnection);
        m_searchedDocument = document;
        if (document)
            m_documentConnection =
                connect(document, &QTextDocument::contentsChange, this, &CodeFindPanelView::onContentsChange);
    }
    m_matches = document ? TextFinder::findAll(editorText(), query) : QList<FindMatch>();
}

const SoftBreaks &CodeFindPanelView::softBreaks() const
{
    static const SoftBreaks none;
    const auto *codeEditor = qobject_cast<const CodeEditor *>(m_editor.data());
    return codeEditor ? codeEditor->softBreaks() : none;
}

QString CodeFindPanelView::editorText(bool *shared) const
{
    QTextDocument *document = m_editor->document();
    const SoftBreaks &soft = softBreaks();
    if (m_textShare.text) {
        if (QString text = m_textShare.text(); !text.isNull() && text.size() == soft.textLength(document)) {
            if (shared)
                *shared = true;
            return text;
        }
    }
    if (shared)
        *shared = false;
    // Without soft breaks the raw text is the text: it keeps every character as the
    // document holds it, block breaks as U+2029, so offsets are document positions.
    if (soft.isEmpty())
        return document->toRawText();
    return soft.text(document, 0, document->characterCount() - 1);
}

void CodeFindPanelView::onContentsChange()
{
    m_textChangedSinceSearch = true;
}

qsizetype CodeFindPanelView::positionToOffset(qsizetype line, qsizetype column) const
{
    if (!m_editor)
        return column;
    const QTextDocument *document = m_editor->document();
    const std::optional<SoftBreaks::Range> range = softBreaks().lineRange(document, line);
    if (!range)
        return softBreaks().textLength(document) + 1 + column;
    return range->from + column;
}

bool CodeFindPanelView::matchFits(const FindMatch &match) const
{
    if (!m_editor)
        return false;
    QTextDocument *document = m_editor->document();
    if (!m_textChangedSinceSearch && document == m_searchedDocument)
        return true;
    const SoftBreaks &soft = softBreaks();
    const std::optional<SoftBreaks::Range> line = soft.lineRange(document, match.line);
    if (!line || match.column < 0 || line->from + match.endColumn() > line->to)
        return false;
    const qint64 from = line->from + match.column;
    const SoftBreaks::Range at = soft.toDocument(SoftBreaks::Range{from, from + match.length});
    return TextFinder::equalsIgnoringCase(soft.text(document, at.from, at.to), m_searchedQuery);
}

int CodeFindPanelView::refindAround(const FindMatch &stale, bool forward)
{
    qsizetype position = 0;
    if (m_editor) {
        const QTextDocument *document = m_editor->document();
        const std::optional<SoftBreaks::Range> line = softBreaks().lineRange(document, stale.line);
        position = line ? line->from + std::clamp<qsizetype>(stale.column, 0, line->to - line->from)
                        : softBreaks().textLength(document);
    }
    findMatches(m_searchedQuery);
    if (m_matches.isEmpty())
        return -1;
    if (forward) {
        const auto it = std::lower_bound(m_matches.cbegin(), m_matches.cend(), position,
                                         [](const FindMatch &m, qsizetype pos) { return m.offset < pos; });
        return it == m_matches.cend() ? 0 : int(it - m_matches.cbegin());
    }
    const auto it = std::upper_bound(m_matches.cbegin(), m_matches.cend(), position,
                                     [](qsizetype pos, const FindMatch &m) { return pos < m.offset; });
    return it == m_matches.cbegin() ? int(m_matches.size() - 1) : int(it - m_matches.cbegin() - 1);
}

void CodeFindPanelView::setEditorSelection(qsizetype from, qsizetype to)
{
    if (!m_editor)
        return;
    QScrollBar *bar = m_editor->verticalScrollBar();
    const int keep = bar->value();
    QTextCursor cursor(m_editor->document());
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    bar->setValue(keep);
}

void CodeFindPanelView::selectMatch(int index)
{
    m_currentMatchIndex = index;
    const FindMatch &match = m_matches.at(index);
    const qsizetype from = positionToOffset(match.line, match.column);
    const SoftBreaks::Range at = softBreaks().toDocument(SoftBreaks::Range{from, from + match.length});
    setEditorSelection(at.from, at.to);
    scrollToSelection();
}

void CodeFindPanelView::scrollToSelection()
{
    if (!m_editor || m_currentMatchIndex < 0 || m_currentMatchIndex >= m_matches.size())
        return;
    const FindMatch &match = m_matches.at(m_currentMatchIndex);
    // The editor scrolls by whole lines: one step of its vertical bar is one visual
    // line. The match's line goes to the top of the view, as far as the document
    // allows; of a line held in pieces, the piece the match starts in.
    const QTextDocument *document = m_editor->document();
    const qsizetype from = positionToOffset(match.line, match.column);
    const QTextBlock block =
        document->findBlock(int(softBreaks().toDocument(SoftBreaks::Range{from, from + match.length}).from));
    const qsizetype visualLine = block.isValid() ? block.firstLineNumber() : match.line;
    QScrollBar *bar = m_editor->verticalScrollBar();
    m_scrollTarget = std::clamp(int(visualLine), bar->minimum(), bar->maximum());
    m_scroll->scrollTo(bar, m_scrollTarget);
}

void CodeFindPanelView::nextMatch()
{
    if (m_matches.isEmpty())
        return;
    stepTo(int((m_currentMatchIndex + 1) % m_matches.size()), true);
}

void CodeFindPanelView::previousMatch()
{
    if (m_matches.isEmpty())
        return;
    const int target = m_currentMatchIndex - 1;
    stepTo(target < 0 ? int(m_matches.size() - 1) : target, false);
}

void CodeFindPanelView::stepTo(int target, bool forward)
{
    // The text may have changed since the search: a match that no longer holds
    // its text is found again near where it was, in the direction of travel.
    if (!matchFits(m_matches.at(target))) {
        const FindMatch stale = m_matches.at(target);
        target = refindAround(stale, forward);
    }
    if (target >= 0)
        selectMatch(target);
    else
        m_currentMatchIndex = -1;
    updateControls();
    keepFocus();
}

void CodeFindPanelView::replace()
{
    // A read-only editor (one still filling in a large document) is not edited.
    if (m_currentMatchIndex < 0 || m_currentMatchIndex >= m_matches.size() || !m_editor ||
        m_editor->isReadOnly())
        return;
    const FindMatch match = m_matches.at(m_currentMatchIndex);
    if (!matchFits(match)) {
        // The text moved under the selection since the search: replace nothing the
        // user has not seen selected; show where the searched text is now instead.
        const int index = refindAround(match, true);
        if (index >= 0)
            selectMatch(index);
        else
            m_currentMatchIndex = -1;
        updateControls();
        keepFocus();
        return;
    }
    const qsizetype from = positionToOffset(match.line, match.column);
    const QString replacement = m_replaceController->text();
    // The owner of a copy of the text is told what changes, so it can follow
    // without reading the text back, and knows the change for no typing.
    bool shared = false;
    if (m_textShare.expect)
        editorText(&shared);
    const bool tellOwner = shared && !startsLines(replacement);
    if (tellOwner)
        m_textShare.expect({from}, match.length, replacement);
    const SoftBreaks &soft = softBreaks();
    const SoftBreaks::Range range{from, from + match.length};
    QTextCursor cursor(m_editor->document());
    // The format typing there would give, as inserting into the selection does.
    cursor.setPosition(int(soft.toDocument(range).from));
    const QTextCharFormat format = cursor.charFormat();
    cursor.beginEditBlock();
    soft.replace(cursor, range, replacement, format);
    cursor.endEditBlock();
    if (tellOwner)
        m_textShare.expect({}, 0, QString());
    search();
    keepFocus();
}

void CodeFindPanelView::replaceAll()
{
    if (m_matches.isEmpty() || !m_editor || m_editor->isReadOnly())
        return;
    // A list built before the text changed would cut the wrong characters; what is
    // replaced is the searched text where it stands now.
    if (m_textChangedSinceSearch || m_editor->document() != m_searchedDocument)
        findMatches(m_searchedQuery);
    std::optional<QList<FindMatch>> found;
    if (!m_matches.isEmpty())
        found = replaceStoredMatches(m_replaceController->text());
    // The search that follows would find again what the rewrite has just found,
    // unless the Find field holds another query by now.
    if (found && m_findController->text() == m_searchedQuery) {
        m_matches = std::move(*found);
        m_textChangedSinceSearch = false;
        showSearchResult();
    } else {
        search();
    }
    keepFocus();
}

std::optional<QList<FindMatch>> CodeFindPanelView::replaceStoredMatches(const QString &replacement)
{
    const QList<FindMatch> matches = m_matches;
    const qsizetype length = matches.constFirst().length;
    const qsizetype growth = replacement.size() - length;
    const bool keepsLines = !startsLines(replacement);
    bool shared = false;
    QString old = editorText(&shared);
    const SoftBreaks &soft = softBreaks();
    // The caret in the text, where the matches are.
    int caretAnchor = 0;
    int caretPosition = 0;
    {
        const QTextCursor caret = m_editor->textCursor();
        caretAnchor = int(soft.toText(caret.anchor()));
        caretPosition = int(soft.toText(caret.position()));
    }

    QTextCursor cursor(m_editor->document());
    // Inserted text takes the character format of the text it replaces; a plain
    // text editor's text has a single one, so it is looked up once, not per edit.
    {
        const FindMatch &tail = matches.constLast();
        cursor.setPosition(int(soft.toDocument(SoftBreaks::Range{tail.offset, tail.endOffset()}).to));
    }
    const QTextCharFormat format = cursor.charFormat();
    QString stretch;
    const auto replaceRange = [&](qsizetype start, qsizetype end, const QString &text) {
        soft.replace(cursor, SoftBreaks::Range{start, end}, text, format);
    };
    // Whether the text from a match's start to another's end lies in one piece of a
    // line held in pieces.
    const auto withinPiece = [&](const FindMatch &head, const FindMatch &tail) {
        return soft.breaksWithin(soft.toDocument(SoftBreaks::Range{head.offset, tail.endOffset()})) == 0;
    };
    // One edit block: one undo step, and the layout catches up once at the end.
    // Walking up from the last match keeps the earlier offsets valid. Each edit of
    // the document costs far more than building text, so all matches of a line go
    // in as a single edit of the stretch they cover; of a line held in pieces, all
    // matches of a piece, so the soft breaks stay where they stood. A match across
    // a piece's edge goes in by itself, shared between the pieces.
    cursor.beginEditBlock();
    qsizetype first = matches.size();
    for (qsizetype last = first - 1; last >= 0; last = first - 1) {
        first = last;
        while (first > 0 && matches.at(first - 1).line == matches.at(last).line &&
               withinPiece(matches.at(first - 1), matches.at(last)))
            --first;
        const FindMatch &head = matches.at(first);
        const FindMatch &tail = matches.at(last);
        const auto touches = [&](int offset) { return offset >= head.offset && offset <= tail.endOffset(); };
        if (touches(caretAnchor) || touches(caretPosition)) {
            // The caret goes where replacing each match by itself would leave it.
            for (qsizetype i = last; i >= first; --i)
                replaceRange(matches.at(i).offset, matches.at(i).endOffset(), replacement);
            continue;
        }
        stretch.resize(0);
        for (qsizetype i = first; i <= last; ++i) {
            if (i > first) {
                const qsizetype gapStart = matches.at(i - 1).endOffset();
                stretch.append(QStringView(old).sliced(gapStart, matches.at(i).offset - gapStart));
            }
            stretch.append(replacement);
        }
        replaceRange(head.offset, tail.endOffset(), stretch);
    }
    // Let go of the old text before the document reports the change: the owner of
    // a shared copy would otherwise have to copy it to follow the change.
    old = QString();
    const bool tellOwner = shared && keepsLines && m_textShare.expect;
    if (tellOwner) {
        QList<qint64> starts;
        starts.reserve(matches.size());
        for (const FindMatch &match : matches)
            starts.append(match.offset);
        m_textShare.expect(starts, length, replacement);
    }
    cursor.endEditBlock();
    if (tellOwner)
        m_textShare.expect({}, 0, QString());
    if (!keepsLines)
        return std::nullopt;

    // Matches never span lines, so only the rewritten lines can hold matches now,
    // and searching each of them again finds all there are.
    const QString text = editorText();
    QList<FindMatch> found;
    LineMatcher matcher(m_searchedQuery);
    for (first = 0; first < matches.size();) {
        const qsizetype lineIndex = matches.at(first).line;
        qsizetype last = first;
        while (last + 1 < matches.size() && matches.at(last + 1).line == lineIndex)
            ++last;
        // Every match before this one changed the length by `growth`.
        const FindMatch &head = matches.at(first);
        const qsizetype lineStart = head.offset - head.column + first * growth;
        qsizetype lineEnd = matches.at(last).endOffset() + (last + 1) * growth;
        while (lineEnd < text.size() && !TextFinder::isLineBreak(text.at(lineEnd)))
            ++lineEnd;
        matcher.appendMatches(QStringView(text).sliced(lineStart, lineEnd - lineStart), lineIndex, lineStart,
                              found);
        first = last + 1;
    }
    return found;
}

} // namespace quillory
