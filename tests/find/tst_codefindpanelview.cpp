// SPDX-License-Identifier: MIT
#include "editor/codeeditor.h"
#include "find/codefindpanelslot.h"
#include "find/codefindpanelview.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <memory>

using namespace quillory;
using namespace Qt::StringLiterals;

namespace {

// An editor with the panel below it in a shown window, as the screen lays them out.
struct Fixture
{
    QWidget window;
    QPlainTextEdit *editor = nullptr;
    CodeEditor *codeEditor = nullptr;
    CodeFindPanelView *panel = nullptr;
    int closes = 0;

    // The text last handed to the panel, and what it becomes after Replace All by
    // what the panel tells.
    QString handedOut;
    QString expected;
    int expectations = 0;

    // shared: the panel is given a copy of the text as an owner of the editor keeps
    // one (lines joined by line feeds), and tells what Replace All changes in it.
    // pieces: the editor is the source editor, which holds a long line in pieces.
    explicit Fixture(const QString &text, bool shared = false, bool pieces = false)
    {
        auto *column = new QVBoxLayout(&window);
        if (pieces) {
            codeEditor = new CodeEditor(false, &window);
            codeEditor->loadText(text);
            codeEditor->finishLoading();
            editor = codeEditor;
        } else {
            editor = new QPlainTextEdit(&window);
            editor->setLineWrapMode(QPlainTextEdit::NoWrap);
            editor->setPlainText(text);
        }
        panel = new CodeFindPanelView(
            editor, [this] { ++closes; }, &window);
        if (shared) {
            panel->setTextShare(
                {[this] { return handedOut = this->text(); },
                 [this](const QList<qint64> &starts, qint64 length, const QString &replacement) {
                     if (starts.isEmpty())
                         return;
                     // What the owner's copy becomes when it follows.
                     expected = handedOut;
                     for (qsizetype i = starts.size() - 1; i >= 0; --i)
                         expected.replace(starts.at(i), length, replacement);
                     ++expectations;
                 }});
        }
        column->addWidget(editor, 1);
        column->addWidget(panel);
        window.resize(900, 400);
        window.show();
    }

    QPushButton *button(const char *name) const
    {
        return panel->findChild<QPushButton *>(QLatin1String(name));
    }
    QString status() const { return panel->findChild<QLabel *>(u"findStatus"_s)->text(); }
    QLineEdit *findField() const { return panel->findField(); }
    QLineEdit *replaceField() const { return panel->replaceField(); }

    // Types the query into the Find field and presses Enter there.
    void find(const QString &query)
    {
        findField()->clear();
        QTest::keyClicks(findField(), query);
        QTest::keyClick(findField(), Qt::Key_Return);
    }
    void setReplacement(const QString &text)
    {
        replaceField()->clear();
        QTest::keyClicks(replaceField(), text);
    }
    QPair<int, int> selection() const
    {
        const QTextCursor c = editor->textCursor();
        return {c.anchor(), c.position()};
    }
    // The text as saved: without the soft breaks of a source editor.
    QString text() const
    {
        return codeEditor ? codeEditor->textBetween(0, editor->document()->characterCount() - 1)
                          : editor->toPlainText();
    }
};

} // namespace

class TstCodeFindPanelView : public QObject
{
    Q_OBJECT
private slots:
    void initialState();
    void search_data();
    void search();
    void emptyQueryCollapsesSelection();
    void nextAndPreviousWrap();
    void oneMatchStays();
    void replaceWithQueryInside();
    void enterInReplaceFieldReplaces();
    void replaceWithoutCurrentMatchDoesNothing();
    void replaceAll_data();
    void replaceAll();
    void replaceAllFindsWhatASearchFinds_data();
    void replaceAllFindsWhatASearchFinds();
    void replaceAllSearchesTheFieldsQuery();
    void acrossPieces_data();
    void acrossPieces();
    void replaceAllLeavesTheCaretAsEachReplacementWould();
    void staleMatchIsRefoundBeforeNext();
    void staleMatchIsNotReplaced();
    void replaceAllAfterEditReplacesWhatIsThere();
    void matchBeyondShortenedTextIsDropped();
    void readOnlyEditorIsNotEdited();
    void scrollsMatchLineToTop();
    void keepsFocus();
    void closeButtonRunsOnClose();
    void labelsStayBesideTheFields();
    void slotDiscardsStateWhenHidden();
};

// The fields are named by labels beside them, which stay while the user types
// (placeholder text vanishes with the first letter).
void TstCodeFindPanelView::labelsStayBesideTheFields()
{
    Fixture f(u"alpha"_s);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const std::pair<QLineEdit *, QString> fields[] = {{f.findField(), u"Find"_s},
                                                      {f.replaceField(), u"Replace"_s}};
    for (const auto &[field, text] : fields) {
        QTest::keyClicks(field, u"typed"_s);
        QLabel *label = nullptr;
        for (auto *l : f.panel->findChildren<QLabel *>()) {
            if (l->buddy() == field)
                label = l;
        }
        QVERIFY2(label, qPrintable(text));
        QCOMPARE(label->text(), text);
        QVERIFY(label->isVisible());
        QVERIFY(field->placeholderText().isEmpty());
        QCOMPARE(field->accessibleName(), text);
        // Beside the field, on its row, before it.
        const QRect l = label->geometry();
        const QRect r = field->geometry();
        QVERIFY(l.right() < r.left());
        QVERIFY(l.center().y() >= r.top() && l.center().y() <= r.bottom());
    }
}

void TstCodeFindPanelView::initialState()
{
    Fixture f(u"abc"_s);
    QCOMPARE(f.status(), u"No matches found"_s);
    QVERIFY(f.findField()->text().isEmpty());
    QVERIFY(f.replaceField()->text().isEmpty());
    QVERIFY(f.button("findButton")->isEnabled());
    QVERIFY(f.button("closeButton")->isEnabled());
    QVERIFY(!f.button("nextButton")->isEnabled());
    QVERIFY(!f.button("previousButton")->isEnabled());
    QVERIFY(!f.button("replaceButton")->isEnabled());
    QVERIFY(!f.button("replaceAllButton")->isEnabled());
    QCOMPARE(f.button("replaceAllButton")->text(), u"Replace All"_s);
    // The Find field takes the focus once the panel has been drawn.
    f.window.activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.findField()));
}

void TstCodeFindPanelView::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");

    QTest::newRow("capitals") << u"Hello\nhello HELLO"_s << u"HELLO"_s << u"Match 1 of 3"_s << 0 << 5;
    QTest::newRow("lower query, mixed text") << u"xx\nHeLLo"_s << u"hello"_s << u"Match 1 of 1"_s << 3 << 8;
    QTest::newRow("literal full stop") << u"abc a.c"_s << u"a.c"_s << u"Match 1 of 1"_s << 4 << 7;
    QTest::newRow("overlapping letters") << u"aaaa"_s << u"aa"_s << u"Match 1 of 2"_s << 0 << 2;
    QTest::newRow("no match") << u"abc"_s << u"xyz"_s << u"No matches found"_s << 0 << 0;
}

void TstCodeFindPanelView::search()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, status);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);

    Fixture f(text);
    f.find(query);
    QCOMPARE(f.status(), status);
    const bool found = status != u"No matches found"_s;
    QCOMPARE(f.panel->currentMatchIndex(), found ? 0 : -1);
    QCOMPARE(f.button("nextButton")->isEnabled(), found);
    QCOMPARE(f.button("previousButton")->isEnabled(), found);
    QCOMPARE(f.button("replaceButton")->isEnabled(), found);
    QCOMPARE(f.button("replaceAllButton")->isEnabled(), found);
    if (found)
        QCOMPARE(f.selection(), qMakePair(selectionStart, selectionEnd));
}

void TstCodeFindPanelView::emptyQueryCollapsesSelection()
{
    Fixture f(u"one two three"_s);
    f.find(u"two"_s);
    QCOMPARE(f.status(), u"Match 1 of 1"_s);
    QTextCursor c = f.editor->textCursor();
    c.setPosition(8);
    c.setPosition(2, QTextCursor::KeepAnchor);
    f.editor->setTextCursor(c);

    f.findField()->clear();
    f.button("findButton")->click();
    QCOMPARE(f.status(), u"No matches found"_s);
    QVERIFY(f.panel->matches().isEmpty());
    QCOMPARE(f.panel->currentMatchIndex(), -1);
    // Collapsed onto its base (the anchor), not onto the caret end.
    QCOMPARE(f.selection(), qMakePair(8, 8));
    QVERIFY(!f.button("nextButton")->isEnabled());
}

void TstCodeFindPanelView::nextAndPreviousWrap()
{
    Fixture f(u"x1\nx2 x3"_s);
    f.find(u"X"_s);
    QCOMPARE(f.status(), u"Match 1 of 3"_s);
    QCOMPARE(f.selection(), qMakePair(0, 1));
    f.button("nextButton")->click();
    QCOMPARE(f.status(), u"Match 2 of 3"_s);
    QCOMPARE(f.selection(), qMakePair(3, 4));
    f.button("nextButton")->click();
    QCOMPARE(f.selection(), qMakePair(6, 7));
    f.button("nextButton")->click();
    QCOMPARE(f.status(), u"Match 1 of 3"_s);
    QCOMPARE(f.selection(), qMakePair(0, 1));
    f.button("previousButton")->click();
    QCOMPARE(f.status(), u"Match 3 of 3"_s);
    QCOMPARE(f.selection(), qMakePair(6, 7));
    f.button("previousButton")->click();
    QCOMPARE(f.status(), u"Match 2 of 3"_s);
}

void TstCodeFindPanelView::oneMatchStays()
{
    Fixture f(u"only one"_s);
    f.find(u"one"_s);
    f.button("nextButton")->click();
    QCOMPARE(f.status(), u"Match 1 of 1"_s);
    QCOMPARE(f.selection(), qMakePair(5, 8));
    f.button("previousButton")->click();
    QCOMPARE(f.status(), u"Match 1 of 1"_s);
    QCOMPARE(f.selection(), qMakePair(5, 8));
}

void TstCodeFindPanelView::replaceWithQueryInside()
{
    Fixture f(u"a b\na"_s);
    f.find(u"a"_s);
    f.button("nextButton")->click();
    QCOMPARE(f.status(), u"Match 2 of 2"_s);
    f.setReplacement(u"ab"_s);
    f.button("replaceButton")->click();
    QCOMPARE(f.text(), u"a b\nab"_s);
    // Searched again from the top: the first occurrence is current, and the
    // replaced occurrence still counts because it holds the query.
    QCOMPARE(f.status(), u"Match 1 of 2"_s);
    QCOMPARE(f.selection(), qMakePair(0, 1));
    f.button("replaceButton")->click();
    QCOMPARE(f.text(), u"ab b\nab"_s);
    QCOMPARE(f.status(), u"Match 1 of 2"_s);

    // Each replacement is one undo step.
    f.editor->undo();
    QCOMPARE(f.text(), u"a b\nab"_s);
    f.editor->undo();
    QCOMPARE(f.text(), u"a b\na"_s);
    QVERIFY(!f.editor->document()->isUndoAvailable());
}

void TstCodeFindPanelView::enterInReplaceFieldReplaces()
{
    Fixture f(u"cat cat"_s);
    f.find(u"cat"_s);
    f.setReplacement(u"dog"_s);
    QTest::keyClick(f.replaceField(), Qt::Key_Return);
    QCOMPARE(f.text(), u"dog cat"_s);
    QCOMPARE(f.status(), u"Match 1 of 1"_s);
    QCOMPARE(f.selection(), qMakePair(4, 7));
}

void TstCodeFindPanelView::replaceWithoutCurrentMatchDoesNothing()
{
    Fixture f(u"cat"_s);
    f.setReplacement(u"dog"_s);
    QTest::keyClick(f.replaceField(), Qt::Key_Return);
    QCOMPARE(f.text(), u"cat"_s);
    QVERIFY(!f.editor->document()->isUndoAvailable());
}

void TstCodeFindPanelView::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("statusAfter");

    QTest::newRow("empty replacement deletes")
        << u"x1x2x"_s << u"x"_s << QString() << u"12"_s << u"No matches found"_s;
    QTest::newRow("several per line, replacement holds the query")
        << u"aXa\nXX\nX"_s << u"x"_s << u"xX"_s << u"axXa\nxXxX\nxX"_s << u"Match 1 of 8"_s;
    QTest::newRow("longer and shorter") << u"Hello hello\nsay HELLO"_s << u"hello"_s << u"Hi"_s
                                        << u"Hi Hi\nsay Hi"_s << u"No matches found"_s;
    QTest::newRow("dotted capital I before the matches")
        << u"İİ foo\nİ foo"_s << u"FOO"_s << u"bar"_s << u"İİ bar\nİ bar"_s << u"No matches found"_s;
    QString many;
    for (int i = 0; i < 300; ++i)
        many += u"Word word wORD other\n"_s;
    QString manyReplaced = many;
    manyReplaced.replace(u"word"_s, u"term"_s, Qt::CaseInsensitive);
    QTest::newRow("many lines") << many << u"word"_s << u"term"_s << manyReplaced << u"No matches found"_s;
}

void TstCodeFindPanelView::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    QFETCH(QString, statusAfter);

    Fixture f(text);
    f.find(query);
    QVERIFY(f.button("replaceAllButton")->isEnabled());
    const QString statusBefore = f.status();
    f.setReplacement(replacement);
    f.button("replaceAllButton")->click();
    QCOMPARE(f.text(), expected);
    QCOMPARE(f.status(), statusAfter);

    // One undo step restores the whole text.
    f.editor->undo();
    QCOMPARE(f.text(), text);
    QVERIFY(!f.editor->document()->isUndoAvailable());
    // Nothing tells the panel about the undo: it shows the last search until the next.
    QCOMPARE(f.status(), statusAfter);
    f.button("findButton")->click();
    QCOMPARE(f.status(), statusBefore);
}

void TstCodeFindPanelView::replaceAllFindsWhatASearchFinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");

    QTest::newRow("replacement holds the query")
        << u"aXa\nXX\n\nX"_s << u"x"_s << u"xX"_s << u"axXa\nxXxX\n\nxX"_s;
    QTest::newRow("deleting joins new matches")
        << u"aabb\nab\nxaabbx"_s << u"ab"_s << QString() << u"ab\n\nxabx"_s;
    QTest::newRow("replacement completes a match with the next letters")
        << u"cab cab\ncab"_s << u"ca"_s << u"bc"_s << u"bcb bcb\nbcb"_s;
    QTest::newRow("lines without matches between, none at the end")
        << u"one\n\ntwo\nOne one\nthree\n"_s << u"one"_s << u"1"_s << u"1\n\ntwo\n1 1\nthree\n"_s;
    QTest::newRow("matches touching each other and the line ends")
        << u"abab\nabxab"_s << u"AB"_s << u"Ab"_s << u"AbAb\nAbxAb"_s;
    QTest::newRow("dotted capital I before the matches")
        << u"İİ foo İ FOO\nfoo"_s << u"foo"_s << u"foofoo"_s << u"İİ foofoo İ foofoo\nfoofoo"_s;
    QTest::newRow("letters outside the basic plane")
        << u"\U00010400x \U00010428X\n\U00010400"_s << u"\U00010428x"_s << u"\U00010400"_s
        << u"\U00010400 \U00010400\n\U00010400"_s;
    QTest::newRow("longer replacement on many lines")
        << QString(u"Word word\nnothing\n"_s).repeated(200) << u"word"_s << u"sentence"_s
        << QString(u"sentence sentence\nnothing\n"_s).repeated(200);
    QTest::newRow("replacement starts a new line")
        << u"a;b;c\nd;"_s << u";"_s << u";\n"_s << u"a;\nb;\nc\nd;\n"_s;
}

// The panel finds the matches in the new text itself rather than searching the
// whole text again: they must be exactly the ones a search finds, with or without
// a copy of the text from the editor's owner. The owner is told the new text.
void TstCodeFindPanelView::replaceAllFindsWhatASearchFinds()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);

    for (const bool shared : {false, true}) {
        Fixture f(text, shared);
        // Set, not typed: the test keyboard has no letters outside ASCII.
        f.findField()->setText(query);
        QTest::keyClick(f.findField(), Qt::Key_Return);
        // setText: the field is single-line for typing, but a paste may bring a line break.
        f.replaceField()->setText(replacement);
        f.button("replaceAllButton")->click();
        QCOMPARE(f.text(), expected);
        const QList<FindMatch> found = f.panel->matches();
        const QString status = f.status();
        const auto selection = f.selection();
        f.button("findButton")->click();
        QCOMPARE(found, f.panel->matches());
        QCOMPARE(status, f.status());
        QCOMPARE(selection, f.selection());
        // The owner is told what changes, and following it gives the new text; a
        // replacement that makes new lines is left for the owner to read back.
        const bool newLines = replacement.contains(u'\n');
        QCOMPARE(f.expectations, shared && !newLines ? 1 : 0);
        if (f.expectations)
            QCOMPARE(f.expected, expected);

        f.editor->undo();
        QCOMPARE(f.text(), text);
        QVERIFY(!f.editor->document()->isUndoAvailable());
    }
}

// The search that follows Replace All is the Find field's: when the field holds
// another query by now, that is what the panel shows.
void TstCodeFindPanelView::replaceAllSearchesTheFieldsQuery()
{
    for (const bool shared : {false, true}) {
        Fixture f(u"cat dog cat\ncat"_s, shared);
        f.find(u"cat"_s);
        f.findField()->setText(u"dog"_s);
        f.setReplacement(u"dog"_s);
        f.button("replaceAllButton")->click();
        QCOMPARE(f.text(), u"dog dog dog\ndog"_s);
        QCOMPARE(f.status(), u"Match 1 of 4"_s);
        QCOMPARE(f.selection(), qMakePair(0, 3));
    }
}

void TstCodeFindPanelView::acrossPieces_data()
{
    QTest::addColumn<bool>("acrossEdge");
    QTest::addColumn<bool>("shared");
    QTest::newRow("match across a piece edge") << true << false;
    QTest::newRow("match across a piece edge, text shared") << true << true;
    QTest::newRow("match within one piece") << false << false;
    QTest::newRow("match within one piece, text shared") << false << true;
}

// The source editor holds a long line in pieces, each piece a block after a soft
// break that is no character of the text. A search goes by the text: a match that
// lies across the edge of two pieces is one match like any other, and replacing it
// keeps the pieces.
void TstCodeFindPanelView::acrossPieces()
{
    QFETCH(bool, acrossEdge);
    QFETCH(bool, shared);
    // Pieces end after a space, so every piece edge parts a " w".
    const QString text = u"window "_s.repeated(6700);
    QCOMPARE(text.size(), 46'900);
    QString replaced = text;
    replaced.replace(u" w"_s, u" W"_s);
    Fixture f(text, shared, true);
    QTextDocument *doc = f.editor->document();
    const SoftBreaks &soft = f.codeEditor->softBreaks();
    const qsizetype pieces = soft.count();
    QCOMPARE(pieces, 5);
    QCOMPARE(doc->blockCount(), 6);
    const auto heldInPieces = [&] {
        if (soft.count() != pieces || doc->blockCount() != pieces + 1)
            return false;
        for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
            if (b.length() > SoftBreaks::kPieceChars * 2)
                return false;
        }
        return true;
    };

    f.find(u" W"_s);
    QCOMPARE(f.status(), u"Match 1 of 6699"_s);
    QCOMPARE(f.panel->matches().size(), 6699);
    // The match that lies across the first edge, or the one before it.
    QTextBlock second = doc->firstBlock().next();
    const qint64 edge = soft.toText(second.position());
    QCOMPARE(text.mid(edge - 1, 2), u" w"_s);
    const qint64 target = acrossEdge ? edge - 1 : edge - 8;
    const int index = int(target / 7);
    QCOMPARE(f.panel->matches().at(index).offset, target);
    for (int i = 0; i < index; ++i)
        f.button("nextButton")->click();
    QCOMPARE(f.status(), u"Match %1 of 6699"_s.arg(index + 1));
    // Selected in the editor: the soft break within it if it lies across, and no other.
    const QTextCursor selection = f.editor->textCursor();
    QCOMPARE(soft.toText(selection.selectionStart()), target);
    QCOMPARE(selection.selectionEnd() - selection.selectionStart(), acrossEdge ? 3 : 2);
    QCOMPARE(f.codeEditor->textBetween(selection.selectionStart(), selection.selectionEnd()), u" w"_s);

    f.setReplacement(u" W"_s);
    f.button("replaceButton")->click();
    QString once = text;
    once.replace(target, 2, u" W"_s);
    QCOMPARE(f.text(), once);
    QVERIFY(heldInPieces());
    // An owner of a copy of the text is told the change in the text.
    QCOMPARE(f.expectations, shared ? 1 : 0);
    if (shared)
        QCOMPARE(f.expected, once);
    QCOMPARE(f.status(), u"Match 1 of 6699"_s);
    f.editor->undo();
    QCOMPARE(f.text(), text);

    f.button("findButton")->click();
    f.button("replaceAllButton")->click();
    QCOMPARE(f.text(), replaced);
    QVERIFY(heldInPieces());
    // The replacement holds the query: found again, all of them.
    QCOMPARE(f.status(), u"Match 1 of 6699"_s);
    QCOMPARE(f.panel->matches(), TextFinder::findAll(replaced, u" w"_s));
    QCOMPARE(f.expectations, shared ? 2 : 0);
    if (shared)
        QCOMPARE(f.expected, replaced);

    f.editor->undo();
    QCOMPARE(f.text(), text);
    QVERIFY(!doc->isUndoAvailable());
    QVERIFY(heldInPieces());
}

// With nothing left to select after Replace All, the caret (or the selection) ends
// where replacing each match by itself would leave it: before a match it stays,
// after one it moves along, on one it goes behind the replacement.
void TstCodeFindPanelView::replaceAllLeavesTheCaretAsEachReplacementWould()
{
    const QString text = u"foo x foo foo y\nfoo\n\nz foo\n"_s;
    QList<FindMatch> matches = TextFinder::findAll(text, u"foo"_s);
    QRandomGenerator rng(7);
    for (int round = 0; round < 60; ++round) {
        const int anchor = int(rng.bounded(int(text.size()) + 1));
        const int position = round % 3 ? int(rng.bounded(int(text.size()) + 1)) : anchor;
        const QString replacement = round % 2 ? u"bar!"_s : QString();

        // Each match replaced by an edit of its own.
        QPlainTextEdit reference;
        reference.setPlainText(text);
        QTextCursor caret(reference.document());
        caret.setPosition(anchor);
        caret.setPosition(position, QTextCursor::KeepAnchor);
        reference.setTextCursor(caret);
        QTextCursor edit(reference.document());
        edit.beginEditBlock();
        for (qsizetype i = matches.size() - 1; i >= 0; --i) {
            edit.setPosition(int(matches.at(i).offset));
            edit.setPosition(int(matches.at(i).endOffset()), QTextCursor::KeepAnchor);
            edit.insertText(replacement);
        }
        edit.endEditBlock();

        for (const bool shared : {false, true}) {
            Fixture f(text, shared);
            f.find(u"foo"_s);
            QTextCursor c(f.editor->document());
            c.setPosition(anchor);
            c.setPosition(position, QTextCursor::KeepAnchor);
            f.editor->setTextCursor(c);
            f.replaceField()->setText(replacement);
            f.button("replaceAllButton")->click();
            QCOMPARE(f.status(), u"No matches found"_s);
            QCOMPARE(f.text(), reference.toPlainText());
            QCOMPARE(f.selection(),
                     qMakePair(reference.textCursor().anchor(), reference.textCursor().position()));
        }
    }
}

void TstCodeFindPanelView::staleMatchIsRefoundBeforeNext()
{
    Fixture f(u"foo one\nfoo two"_s);
    f.find(u"foo"_s);
    QCOMPARE(f.status(), u"Match 1 of 2"_s);
    // The user edits the editor: the second match moves along its line.
    QTextCursor c(f.editor->document()->findBlockByNumber(1));
    c.insertText(u"zz "_s);
    QCOMPARE(f.text(), u"foo one\nzz foo two"_s);
    f.button("nextButton")->click();
    QCOMPARE(f.status(), u"Match 2 of 2"_s);
    QCOMPARE(f.editor->textCursor().selectedText(), u"foo"_s);
    QCOMPARE(f.selection(), qMakePair(11, 14));
}

void TstCodeFindPanelView::staleMatchIsNotReplaced()
{
    Fixture f(u"foo foo"_s);
    f.find(u"foo"_s);
    QTextCursor c(f.editor->document());
    c.insertText(u"zz"_s);
    QCOMPARE(f.text(), u"zzfoo foo"_s);
    f.setReplacement(u"bar"_s);
    f.button("replaceButton")->click();
    // The stored range now holds "zzf": nothing is cut; the match is shown where it is.
    QCOMPARE(f.text(), u"zzfoo foo"_s);
    QCOMPARE(f.selection(), qMakePair(2, 5));
    f.button("replaceButton")->click();
    QCOMPARE(f.text(), u"zzbar foo"_s);
}

void TstCodeFindPanelView::replaceAllAfterEditReplacesWhatIsThere()
{
    Fixture f(u"foo foo\nfoo"_s);
    f.find(u"foo"_s);
    QTextCursor c(f.editor->document());
    c.insertText(u"x\n"_s);
    f.setReplacement(u"bar"_s);
    f.button("replaceAllButton")->click();
    QCOMPARE(f.text(), u"x\nbar bar\nbar"_s);
    f.editor->undo();
    QCOMPARE(f.text(), u"x\nfoo foo\nfoo"_s);
}

void TstCodeFindPanelView::matchBeyondShortenedTextIsDropped()
{
    Fixture f(u"abc\nabc\nabc"_s);
    f.find(u"abc"_s);
    f.editor->setPlainText(u"ab"_s);
    f.button("nextButton")->click();
    QCOMPARE(f.status(), u"No matches found"_s);
    QCOMPARE(f.panel->currentMatchIndex(), -1);
    f.button("previousButton")->click();
    f.button("replaceButton")->click();
    f.button("replaceAllButton")->click();
    QCOMPARE(f.text(), u"ab"_s);
}

void TstCodeFindPanelView::readOnlyEditorIsNotEdited()
{
    Fixture f(u"cat cat"_s);
    f.find(u"cat"_s);
    f.editor->setReadOnly(true);
    f.setReplacement(u"dog"_s);
    f.button("replaceButton")->click();
    f.button("replaceAllButton")->click();
    QCOMPARE(f.text(), u"cat cat"_s);
    f.editor->setReadOnly(false);
    f.button("replaceAllButton")->click();
    QCOMPARE(f.text(), u"dog dog"_s);
}

void TstCodeFindPanelView::scrollsMatchLineToTop()
{
    QStringList lines;
    for (int i = 0; i < 600; ++i)
        lines << u"line %1"_s.arg(i);
    lines[300] = u"needle here"_s;
    lines[590] = u"needle at the end"_s;
    Fixture f(lines.join(u'\n'));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QScrollBar *bar = f.editor->verticalScrollBar();
    QVERIFY(bar->maximum() > 300);
    QCOMPARE(bar->value(), 0);

    f.find(u"NEEDLE"_s);
    QCOMPARE(f.panel->scrollTarget(), 300);
    // Animated, not a jump: the view has not reached the line yet.
    QVERIFY(bar->value() < 300);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 300, 2000);

    // A line near the end goes as far as the document allows.
    f.button("nextButton")->click();
    QCOMPARE(f.panel->scrollTarget(), bar->maximum());
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bar->maximum(), 2000);
}

void TstCodeFindPanelView::keepsFocus()
{
    Fixture f(u"a a a"_s);
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.findField()->setFocus();
    f.find(u"a"_s);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.findField()));

    QPushButton *next = f.button("nextButton");
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Space);
    QCOMPARE(f.status(), u"Match 2 of 3"_s);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(next));
}

void TstCodeFindPanelView::closeButtonRunsOnClose()
{
    Fixture f(u"a"_s);
    f.button("closeButton")->click();
    QCOMPARE(f.closes, 1);
}

void TstCodeFindPanelView::slotDiscardsStateWhenHidden()
{
    QPlainTextEdit editor;
    editor.setPlainText(u"alpha beta alpha"_s);
    int created = 0;
    CodeFindPanelSlot slot([&](QWidget *parent) {
        ++created;
        return new CodeFindPanelView(&editor, {}, parent);
    });
    QVERIFY(!slot.panel());
    slot.setVisible(true);
    QCOMPARE(created, 1);
    QPointer<CodeFindPanelView> first = slot.panel();
    first->findField()->setText(u"alpha"_s);
    QTest::keyClick(first->findField(), Qt::Key_Return);
    QCOMPARE(first->statusText(), u"Match 1 of 2"_s);

    // A redraw while open keeps the panel and its search.
    slot.setVisible(true);
    QCOMPARE(created, 1);
    QCOMPARE(slot.panel(), first.data());
    QCOMPARE(first->findField()->text(), u"alpha"_s);

    // Hidden: the panel goes; shown again: a fresh one.
    slot.setVisible(false);
    QVERIFY(!slot.panel());
    QTRY_VERIFY(first.isNull());
    slot.setVisible(true);
    QCOMPARE(created, 2);
    QVERIFY(slot.panel()->findField()->text().isEmpty());
    QCOMPARE(slot.panel()->statusText(), u"No matches found"_s);
}

QTEST_MAIN(TstCodeFindPanelView)
#include "tst_codefindpanelview.moc"
