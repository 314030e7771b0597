// SPDX-License-Identifier: MIT
// Lines of megabytes held in the source editor as several blocks: what the user
// reads, types, copies and saves is the text itself, never the pieces.
#include "editor/codeeditor.h"
#include "editor/sourcepane.h"
#include "text/softbreaks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

using namespace quillory;
using namespace Qt::StringLiterals;

namespace {

enum class Edit {
    TypeAtPieceStart,
    BackspaceAtPieceStart,
    DeleteAtPieceEnd,
    EnterInPiece,
    EnterAtPieceStart,
    DeleteSelectionAcrossBreak,
    TypeOverSelectionAcrossBreak,
    PasteLinesAcrossBreak,
    OverwriteAtPieceEnd,
    TabInPiece,
};

} // namespace

Q_DECLARE_METATYPE(Edit)

class TstSoftBreaks : public QObject
{
    Q_OBJECT

    std::unique_ptr<SourcePane> m_pane;
    CodeEditor *editor() const { return m_pane->editor(); }
    QTextDocument *doc() const { return editor()->document(); }

    void open(const QString &text)
    {
        m_pane = std::make_unique<SourcePane>(QString(), false);
        m_pane->resize(700, 500);
        m_pane->show();
        m_pane->setActive(true);
        m_pane->install(text);
        editor()->finishLoading();
        editor()->highlighter()->finishNow();
        editor()->setFocus();
    }
    // The first block that continues a line.
    QTextBlock firstPiece() const
    {
        for (QTextBlock b = doc()->firstBlock(); b.isValid(); b = b.next()) {
            if (SoftBreaks::isContinuation(b))
                return b;
        }
        return {};
    }
    void putCaret(int position, int anchor = -1)
    {
        QTextCursor c(doc());
        c.setPosition(anchor < 0 ? position : anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        editor()->setTextCursor(c);
    }
    qint64 caretOffset() const { return editor()->softBreaks().toText(editor()->textCursor().position()); }

    static QString longLine(const QString &unit = u"word "_s, int times = 9000)
    {
        return unit.repeated(times);
    }

private slots:
    void cleanup() { m_pane.reset(); }

    void breakPoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("breaks");
        QTest::addColumn<bool>("afterSpaces");
        QTest::newRow("short lines") << u"word \n"_s.repeated(20'000) << 0 << false;
        QTest::newRow("just under the limit") << QString(SoftBreaks::kSplitLongerThan, u'a') << 0 << false;
        QTest::newRow("words") << longLine() << 5 << true;
        QTest::newRow("no spaces") << QString(40'000, u'A') << 4 << false;
        QTest::newRow("two long lines") << longLine() + u"\n"_s + QString(40'000, u'A') << 9 << false;
        QTest::newRow("emoji after a letter") << u"a"_s + u"😀"_s.repeated(20'000) << 4 << false;
    }
    void breakPoints()
    {
        QFETCH(QString, text);
        QFETCH(int, breaks);
        QFETCH(bool, afterSpaces);
        const QList<qsizetype> at = SoftBreaks::breakPoints(text);
        QCOMPARE(at.size(), breaks);
        qsizetype from = 0;
        for (const qsizetype b : at) {
            from = std::max(from, text.lastIndexOf(u'\n', b - 1) + 1);
            QVERIFY(b > from);
            QVERIFY(b - from <= SoftBreaks::kPieceChars + 1);
            QVERIFY(!text[b].isLowSurrogate());
            QVERIFY(text[b - 1] != u'\n');
            if (afterSpaces)
                QCOMPARE(text[b - 1], u' ');
            from = b;
        }
    }

    // A loaded long line is held in pieces, and read back whole: by the text the
    // editor saves, by a copy of all of it, by the line count and the line numbers.
    void longLineIsHeldInPiecesAndReadBackWhole()
    {
        const QString text = u"# Title\n"_s + longLine() + u"\nafter\n"_s + QString(40'000, u'A');
        open(text);
        const SoftBreaks &soft = editor()->softBreaks();
        QCOMPARE(soft.count(), 9);
        QCOMPARE(doc()->blockCount(), 4 + 9);
        QCOMPARE(soft.lineCount(doc()), 4);
        QCOMPARE(m_pane->text(), text);
        QCOMPARE(editor()->textBetween(0, doc()->characterCount() - 1), text);
        for (QTextBlock b = doc()->firstBlock(); b.isValid(); b = b.next())
            QVERIFY(b.length() <= SoftBreaks::kPieceChars * 2);
        QCOMPARE(m_pane->documentStats().characters, text.size());

        // The block after the long line is line 3; the caret there says so.
        const QTextBlock after = soft.firstBlockOfLine(doc(), 2);
        QCOMPARE(after.text(), u"after"_s);
        QCOMPARE(soft.lineOf(after), 2);
        QCOMPARE(soft.lineOf(SoftBreaks::lineStart(after.previous())), 1);
        // A line's range in the text, whatever pieces it is held in.
        QCOMPARE(soft.lineRange(doc(), 1), (SoftBreaks::Range{8, 8 + longLine().size()}));
        QCOMPARE(soft.lineRange(doc(), 3), (SoftBreaks::Range{text.size() - 40'000, text.size()}));
        QVERIFY(!soft.lineRange(doc(), 4));
        QCOMPARE(soft.textLength(doc()), text.size());
        putCaret(after.position() + 2);
        m_pane->updateCursorPosition();
        QCOMPARE(m_pane->cursorPosition(), (CursorPosition{3, 3}));
        // In a piece of the long line: the column counts from the line's start.
        const QTextBlock piece = firstPiece();
        putCaret(piece.position() + 1);
        m_pane->updateCursorPosition();
        QCOMPARE(m_pane->cursorPosition(), (CursorPosition{2, soft.toText(piece.position() + 1) - 8 + 1}));

        editor()->selectAll();
        editor()->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);

        // Go to line counts lines, not pieces.
        QSignalSpy errors(m_pane.get(), &SourcePane::errorRaised);
        m_pane->goToLine(3);
        QCOMPARE(editor()->textCursor().block().text(), u"after"_s);
        m_pane->goToLine(5);
        QCOMPARE(errors.size(), 1);
    }

    // Each edit near or across a soft break changes the text as it would in one
    // block, and undo and redo give back each text exactly.
    void editsAcrossSoftBreaks_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::newRow("type at a piece's start") << Edit::TypeAtPieceStart;
        QTest::newRow("backspace at a piece's start") << Edit::BackspaceAtPieceStart;
        QTest::newRow("delete at a piece's end") << Edit::DeleteAtPieceEnd;
        QTest::newRow("enter in a piece") << Edit::EnterInPiece;
        QTest::newRow("enter at a piece's start") << Edit::EnterAtPieceStart;
        QTest::newRow("delete a selection across") << Edit::DeleteSelectionAcrossBreak;
        QTest::newRow("type over a selection across") << Edit::TypeOverSelectionAcrossBreak;
        QTest::newRow("paste lines over a selection across") << Edit::PasteLinesAcrossBreak;
        QTest::newRow("overwrite at a piece's end") << Edit::OverwriteAtPieceEnd;
        QTest::newRow("tab in a piece") << Edit::TabInPiece;
    }
    void editsAcrossSoftBreaks()
    {
        QFETCH(Edit, edit);
        const QString original = u"first\n"_s + longLine(u"ab cd "_s, 6000) + u"\nlast"_s;
        open(original);
        const SoftBreaks &soft = editor()->softBreaks();
        const qsizetype pieces = soft.count();
        QVERIFY(pieces > 0);
        const QTextBlock piece = firstPiece();
        const int start = piece.position();  // just after the soft break
        const int end = start - 1;           // just before it
        const qint64 t = soft.toText(start); // the text offset of both
        QCOMPARE(soft.toText(end), t);
        QString expected = original;
        QWidget *w = editor();
        switch (edit) {
        case Edit::TypeAtPieceStart:
            putCaret(start);
            QTest::keyClick(w, Qt::Key_X);
            expected.insert(t, u'x');
            break;
        case Edit::BackspaceAtPieceStart:
            putCaret(start);
            QTest::keyClick(w, Qt::Key_Backspace);
            expected.remove(t - 1, 1);
            break;
        case Edit::DeleteAtPieceEnd:
            putCaret(end);
            QTest::keyClick(w, Qt::Key_Delete);
            expected.remove(t, 1);
            break;
        case Edit::EnterInPiece:
            putCaret(start + 3);
            QTest::keyClick(w, Qt::Key_Return);
            QTest::keyClick(w, Qt::Key_Y);
            expected.insert(t + 3, u"\ny"_s);
            QCOMPARE(soft.lineCount(doc()), 4);
            break;
        case Edit::EnterAtPieceStart:
            putCaret(start);
            QTest::keyClick(w, Qt::Key_Return);
            expected.insert(t, u'\n');
            break;
        case Edit::DeleteSelectionAcrossBreak:
            putCaret(start + 5, end - 5);
            QTest::keyClick(w, Qt::Key_Delete);
            expected.remove(t - 5, 10);
            break;
        case Edit::TypeOverSelectionAcrossBreak:
            putCaret(end - 5, start + 5);
            QTest::keyClick(w, Qt::Key_Z);
            expected.replace(t - 5, 10, u"z"_s);
            break;
        case Edit::PasteLinesAcrossBreak:
            QGuiApplication::clipboard()->setText(u"one\ntwo"_s);
            putCaret(start + 5, end - 5);
            editor()->paste();
            expected.replace(t - 5, 10, u"one\ntwo"_s);
            break;
        case Edit::OverwriteAtPieceEnd:
            m_pane->setInsertMode(false);
            putCaret(end);
            QTest::keyClick(w, Qt::Key_Q);
            expected.replace(t, 1, u"q"_s);
            break;
        case Edit::TabInPiece:
            putCaret(start + 2);
            QTest::keyClick(w, Qt::Key_Tab);
            expected.insert(t + 2, u"  "_s);
            break;
        }
        QCOMPARE(m_pane->text(), expected);
        QCOMPARE(m_pane->documentStats().characters, expected.size());
        QCOMPARE(editor()->textBetween(0, doc()->characterCount() - 1), expected);

        // Two steps for two: the line break, then the letter. A letter typed over
        // another is one.
        const bool twoSteps = edit == Edit::EnterInPiece;
        editor()->undo();
        if (twoSteps)
            editor()->undo();
        QCOMPARE(m_pane->text(), original);
        QCOMPARE(soft.count(), pieces);
        editor()->redo();
        if (twoSteps)
            editor()->redo();
        QCOMPARE(m_pane->text(), expected);
    }

    // Typing over the text: each letter is one undo step, straight back to the
    // text before it, and redo gives each text again. The caret is a text offset,
    // or beside the first soft break: -1 just before it, -2 just after it.
    void overwriteIsOneUndoStepALetter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("typed");
        const QString longText = u"first\n"_s + longLine(u"ab cd "_s, 6000) + u"\nlast"_s;
        QTest::newRow("inside a line") << u"xyz"_s << 0 << u"Q"_s;
        QTest::newRow("inside a line, two letters") << u"xyz\nw"_s << 1 << u"QR"_s;
        QTest::newRow("a letter as the one it replaces") << u"aab"_s << 1 << u"a"_s;
        QTest::newRow("into the line's end") << u"xy\nz"_s << 1 << u"QRS"_s;
        QTest::newRow("at the end of the text") << u"xy"_s << 2 << u"Q"_s;
        QTest::newRow("before a piece's edge") << longText << -1 << u"Q"_s;
        QTest::newRow("across a piece's edge") << longText << -1 << u"QR"_s;
        QTest::newRow("after a piece's edge") << longText << -2 << u"Q"_s;
    }
    void overwriteIsOneUndoStepALetter()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, typed);
        open(text);
        const SoftBreaks &soft = editor()->softBreaks();
        const qsizetype pieces = soft.count();
        int position = caret;
        if (caret < 0) {
            QVERIFY(pieces > 0);
            position = firstPiece().position() + (caret == -1 ? -1 : 0);
        }
        m_pane->setInsertMode(false);
        putCaret(position);
        QStringList texts{text};
        QString expected = text;
        qint64 at = soft.toText(position);
        for (const QChar c : typed) {
            // Over the next unit, but never over a line break or past the end.
            if (at < expected.size() && expected.at(at) != u'\n')
                expected[at] = c;
            else
                expected.insert(at, c);
            ++at;
            QTest::keyClick(editor(), c.toLatin1());
            QCOMPARE(m_pane->text(), expected);
            QCOMPARE(caretOffset(), at);
            texts << expected;
        }
        for (qsizetype i = typed.size(); i > 0; --i) {
            editor()->undo();
            QCOMPARE(m_pane->text(), texts.at(i - 1));
            QCOMPARE(editor()->textBetween(0, doc()->characterCount() - 1), texts.at(i - 1));
        }
        QVERIFY(!doc()->isUndoAvailable());
        QCOMPARE(soft.count(), pieces);
        for (qsizetype i = 1; i <= typed.size(); ++i) {
            editor()->redo();
            QCOMPARE(m_pane->text(), texts.at(i));
        }
        QCOMPARE(m_pane->documentStats().characters, expected.size());
    }

    // A range of the text replaced in the document keeps the soft breaks inside it:
    // each piece takes as much of the new text as it gave up, the last the rest.
    void replaceKeepsThePieces_data()
    {
        QTest::addColumn<int>("from");      // from the first soft break's text offset
        QTest::addColumn<int>("toEdge");    // the soft break `to` counts from (1 or 2)
        QTest::addColumn<int>("to");        // from that one's text offset
        QTest::addColumn<QString>("text");  // the replacement
        QTest::addColumn<int>("edgeAfter"); // where the first soft break stands after
        QTest::addColumn<int>("breaks");    // soft breaks inside the range
        QTest::newRow("within one piece") << -5 << 1 << -3 << u"XYZ"_s << 1 << 0;
        QTest::newRow("across, as long") << -2 << 1 << 2 << u"WXYZ"_s << 0 << 1;
        QTest::newRow("across, shorter") << -2 << 1 << 2 << u"Q"_s << -1 << 1;
        QTest::newRow("across, longer") << -2 << 1 << 2 << u"LONGER"_s << 0 << 1;
        QTest::newRow("across, removed") << -2 << 1 << 2 << QString() << -2 << 1;
        QTest::newRow("from the edge") << 0 << 1 << 2 << u"ZZZ"_s << 0 << 0;
        QTest::newRow("up to the edge") << -2 << 1 << 0 << u"ZZZ"_s << 1 << 0;
        QTest::newRow("a surrogate pair not parted") << -1 << 1 << 1 << u"😀x"_s << 1 << 1;
        QTest::newRow("across two edges") << -2 << 2 << 2 << u"ABCDEFG"_s << 0 << 2;
    }
    void replaceKeepsThePieces()
    {
        QFETCH(int, from);
        QFETCH(int, toEdge);
        QFETCH(int, to);
        QFETCH(QString, text);
        QFETCH(int, edgeAfter);
        QFETCH(int, breaks);
        const QString original = u"first\n"_s + longLine(u"ab cd "_s, 6000) + u"\nlast"_s;
        open(original);
        const SoftBreaks &soft = editor()->softBreaks();
        const qsizetype pieces = soft.count();
        const QTextBlock piece = firstPiece();
        const qint64 edge = soft.toText(piece.position());
        const qint64 start = edge + from;
        const qint64 end = (toEdge == 1 ? edge : soft.toText(piece.next().position())) + to;

        // The document range holds the soft breaks inside the text range, no others.
        const SoftBreaks::Range at = soft.toDocument(SoftBreaks::Range{start, end});
        QCOMPARE(soft.toText(at.from), start);
        QCOMPARE(soft.toText(at.to), end);
        QCOMPARE(soft.breaksWithin(at), breaks);
        QCOMPARE(editor()->textBetween(int(at.from), int(at.to)), original.mid(start, end - start));

        QTextCursor cursor(doc());
        cursor.beginEditBlock();
        soft.replace(cursor, {start, end}, text, QTextCharFormat());
        cursor.endEditBlock();
        QString expected = original;
        expected.replace(start, end - start, text);
        QCOMPARE(m_pane->text(), expected);
        QCOMPARE(editor()->textBetween(0, doc()->characterCount() - 1), expected);
        QCOMPARE(soft.count(), pieces);
        QCOMPARE(soft.toText(firstPiece().position()), edge + edgeAfter);
        // The new text is plain: a line break typed after it is a real one.
        for (QTextBlock b = doc()->firstBlock(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it)
                QVERIFY(!it.fragment().charFormat().hasProperty(SoftBreaks::kProperty));
        }

        editor()->undo();
        QCOMPARE(m_pane->text(), original);
        QCOMPARE(soft.count(), pieces);
        QCOMPARE(soft.toText(firstPiece().position()), edge);
    }

    // The gutter is as wide as the line numbers need, not the pieces.
    void gutterFitsTheLineNumbers()
    {
        open(QString(1'000'000, u'a'));
        QVERIFY(doc()->blockCount() > 100);
        CodeEditor oneLine(false);
        oneLine.loadText(u"a"_s);
        QCOMPARE(editor()->gutterWidth(), oneLine.gutterWidth());
    }

    // Page Down and Page Up move the caret by lines, a long line being one.
    void pagingMovesTheCaretByLines()
    {
        open(u"first\n"_s + longLine() + u"\nlast"_s);
        putCaret(2);
        m_pane->scrollByPage(1);
        QCOMPARE(m_pane->cursorPosition(), (CursorPosition{3, 3}));
        m_pane->scrollByPage(-1);
        QCOMPARE(m_pane->cursorPosition(), (CursorPosition{1, 3}));
    }

    // The caret passes a soft break in one key press, as it passes a wrap.
    void caretStepsOverSoftBreaks()
    {
        open(longLine());
        const QTextBlock piece = firstPiece();
        putCaret(piece.position() - 2);
        const qint64 t = caretOffset();
        QWidget *w = editor();
        for (int i = 1; i <= 4; ++i) {
            QTest::keyClick(w, Qt::Key_Right);
            QCOMPARE(caretOffset(), t + i);
        }
        for (int i = 3; i >= 0; --i) {
            QTest::keyClick(w, Qt::Key_Left);
            QCOMPARE(caretOffset(), t + i);
        }
        QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier);
        editor()->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), longLine().mid(t, 3));
    }

    // A piece that starts with what would open a fence or a heading at a line's
    // start is still the middle of its line: the lines after it keep their colours.
    void piecesAreNeitherFencesNorHeadings_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("fences") << u"~~~~ "_s;
        QTest::newRow("headings") << u"## "_s;
    }
    void piecesAreNeitherFencesNorHeadings()
    {
        QFETCH(QString, unit);
        open(u"start "_s + longLine(unit, 10'000) + u"\nafter\n# Heading\nbody"_s);
        QVERIFY(editor()->softBreaks().count() > 0);
        QVERIFY(firstPiece().text().startsWith(unit.first(2)));
        const QTextBlock after = editor()->softBreaks().firstBlockOfLine(doc(), 1);
        QCOMPARE(after.text(), u"after"_s);
        QVERIFY(!MarkdownHighlighter::isFenceState(after.userState()));
        for (QTextBlock b = doc()->firstBlock(); b != after; b = b.next())
            QVERIFY(!editor()->canFold(b));
        QVERIFY(editor()->canFold(after.next()));
    }
};

QTEST_MAIN(TstSoftBreaks)
#include "tst_softbreaks.moc"
