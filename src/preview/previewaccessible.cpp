// SPDX-License-Identifier: MIT
#include "preview/previewaccessible.h"

#include "preview/previewview.h"

#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

namespace quillory {

namespace {

// Only a PreviewView gets this interface; returning nullptr for anything else lets Qt fall back to
// its other factories and default interfaces.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<PreviewView *>(object))
        return new PreviewAccessible(view);
    return nullptr;
}

// The document's plain text, with the paragraph separators a reader expects as
// line feeds; offsets stay those of the document (one character each).
QString plainText(const QTextDocument *document)
{
    // Each replacement swaps one character for one, so offsets into this text match document
    // positions: "a" + paragraph separator + "b" becomes "a\nb", and offset 2 is still "b".
    QString text = document->toRawText();
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
        else if (c == QChar::Nbsp)
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

PreviewAccessible::PreviewAccessible(QTextBrowser *view) : QAccessibleWidget(view, QAccessible::Document)
{}

void PreviewAccessible::install()
{
    // The static local runs the lambda once, so repeated install() calls register the factory only
    // the first time.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

QTextBrowser *PreviewAccessible::view() const
{
    // The widget is the QTextBrowser passed to the constructor.
    return static_cast<QTextBrowser *>(widget());
}

QAccessible::State PreviewAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    // These flags make a screen reader treat the view as read-only, multi-line, selectable text
    // rather than as a label.
    s.readOnly = true;
    s.editable = false;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

void *PreviewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Handing out this object as the text interface routes text queries to the methods below;
    // other interface types go to the base class.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString PreviewAccessible::text(QAccessible::Text t) const
{
    // Only Value carries the document text; name, description and the rest come from the widget.
    if (t == QAccessible::Value)
        return plainText(view()->document());
    return QAccessibleWidget::text(t);
}

void PreviewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = view()->textCursor();
    // A text browser has one selection, so only index 0 can be non-empty; any other index reports
    // 0 to 0.
    if (selectionIndex == 0 && cursor.hasSelection()) {
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }
}

int PreviewAccessible::selectionCount() const
{
    return view()->textCursor().hasSelection() ? 1 : 0;
}

void PreviewAccessible::addSelection(int startOffset, int endOffset)
{
    // The single selection is replaced, not added to.
    setSelection(0, startOffset, endOffset);
}

void PreviewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = view()->textCursor();
    cursor.clearSelection();
    view()->setTextCursor(cursor);
}

void PreviewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    // Offsets are clamped to the text's length: a document holding "ab" has characterCount 3, so
    // last is 2.
    const int last = characterCount();
    QTextCursor cursor(view()->document());
    cursor.setPosition(qBound(0, startOffset, last));
    // The start becomes the anchor and the end the cursor, so start > end gives a backward
    // selection.
    cursor.setPosition(qBound(0, endOffset, last), QTextCursor::KeepAnchor);
    view()->setTextCursor(cursor);
}

int PreviewAccessible::cursorPosition() const
{
    return view()->textCursor().position();
}

void PreviewAccessible::setCursorPosition(int position)
{
    QTextCursor cursor = view()->textCursor();
    cursor.setPosition(qBound(0, position, characterCount()));
    view()->setTextCursor(cursor);
}

QString PreviewAccessible::text(int startOffset, int endOffset) const
{
    const QString all = plainText(view()->document());
    const int from = qBound(0, startOffset, int(all.size()));
    // Bounding `to` below by `from` turns a reversed range into an empty string: (5, 2) gives from
    // 5, to 5.
    const int to = qBound(from, endOffset, int(all.size()));
    return all.mid(from, to - from);
}

int PreviewAccessible::characterCount() const
{
    // The document counts a final paragraph separator that its text does not hold.
    return qMax(0, view()->document()->characterCount() - 1);
}

QRect PreviewAccessible::characterRect(int offset) const
{
    QTextCursor cursor(view()->document());
    cursor.setPosition(qBound(0, offset, characterCount()));
    // cursorRect is in viewport coordinates; accessibility wants screen coordinates.
    const QRect r = view()->cursorRect(cursor);
    return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int PreviewAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    // The global point is brought into the viewport before asking for the nearest cursor position.
    return view()->cursorForPosition(local).position();
}

void PreviewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    Q_UNUSED(endIndex);
    QTextCursor cursor(view()->document());
    cursor.setPosition(qBound(0, startIndex, characterCount()));
    const QRect r = view()->cursorRect(cursor);
    QScrollBar *bar = view()->verticalScrollBar();
    // r.top() is relative to the viewport's top, so adding it scrolls the start there: value 300
    // with top 120 becomes 420.
    bar->setValue(bar->value() + r.top());
}

QString PreviewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // No text attributes are reported: the whole text is one run.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    // Empty attributes with a run over all characters describe the text as uniform.
    return QString();
}

} // namespace quillory
